// The start-up: the command-line forms, the partner names, the temporary
// folder counter and the start-up action the frame takes on the names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/settings_store.h"
#include "shell/files/pair_records.h"
#include "shell/frame/command_line.h"
#include "shell/frame/startup.h"
#include "shell/state/shell_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(StartUp, ToggleLeftRightSuffix) {
  struct Case {
    const char* in;
    int result;
    const char* out;
  } cases[] = {
      {"photoR.jpg", 2, "photoL.jpg"},   {"photo_r.jpg", 2, "photo_l.jpg"}, {"photo_L.jpg", 1, "photo_R.jpg"},
      {"photol.jp2", 1, "photor.jp2"},   {"photoL.jpeg", 0, "photoL.jpeg"}, {"photoLr.jpg", 2, "photoLl.jpg"},
      {"photo.jpg", 0, "photo.jpg"},     {"L.j", 1, "R.j"},                 {".jpg", 0, ".jpg"},
      {"noext", 0, "noext"},             {"", 0, ""},
      {"http://site/a/imgR.jpg", 2, "http://site/a/imgL.jpg"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(ToggleLeftRightSuffix(text), c.result) << c.in;
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(StartUp, NameFormOfTheCommandLine) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  } cases[] = {
      {"", {}},
      {"a.jpg", {"a.jpg"}},
      {"a.jpg b.jpg", {"a.jpg", "b.jpg"}},
      {"a.jpg b.jpg c.jpg", {"a.jpg", "c.jpg"}},
      {"\"my left.jpg\" \"my right.jpg\"", {"my left.jpg", "my right.jpg"}},
      {"\"one two.jpg\"", {"one two.jpg"}},
      {"\"a b\" \"c d\" \"e f\"", {"a b", "e f"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLineNames(c.line), c.names) << c.line;
  EXPECT_EQ(SplitCommandLineNames(std::string(400, 'x'))[0].size(), 259u);
}

// The program's arguments are names already apart: each is taken as it
// stands, a double quote or a blank in it too, as the file associations and
// Send To hand them; of more than two the last one is second, as on the line.
TEST(StartUp, ArgumentsAreTakenAsTheNamesTheyAre) {
  struct Case {
    std::vector<std::string> args;
    std::string right, second;
  } cases[] = {
      {{"/p/say \"cheese\"_L.jpg"}, "/p/say \"cheese\"_L.jpg", ""},
      {{"/p/\"a\" b.jpg", "/p/c \"d\".jpg"}, "/p/\"a\" b.jpg", "/p/c \"d\".jpg"},
      {{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}, "/p/a.jpg", "/p/c.jpg"},
      {{"/p/" + std::string(300, 'x')}, "/p/" + std::string(256, 'x'), ""},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    FrameState s;
    ResolveStartArguments(s, c.args, nullptr);
    EXPECT_EQ(s.commandLineSource, 0);
    EXPECT_EQ(s.rightFileName, c.right);
    EXPECT_EQ(s.secondFileName, c.second);
  }
  FrameState s;
  ResolveStartArguments(s, {"https://x.org/aR.jpg"}, [](const std::string&, const std::string&, bool) {});
  EXPECT_EQ(s.commandLineSource, 1);
}

// Such a name opens from the command line as any other.
TEST(StartUp, ANameWithADoubleQuoteOpensFromTheCommandLine) {
  const std::string path = test::FreshFolder("quoted_name") + "le \"pont\".jpg";
  ASSERT_TRUE(test::WriteJpeg(path, test::GradientDib(40, 30, 1).get()));
  test::TestFrame t;
  ResolveStartArguments(frame(), {path}, nullptr);
  frame().startLayout = 9;  // one picture
  RunStartupAction(*t.window);
  QApplication::processEvents();
  ASSERT_TRUE(pairRecords().stereoPair.left->loaded) << frame().rightFileName;
  EXPECT_EQ(pairRecords().stereoPair.left->path, path);
  EXPECT_TRUE(t.ui->shown.empty()) << t.ui->shown.front();
}

TEST(StartUp, AddressesAreRecognisedByTheirScheme) {
  EXPECT_TRUE(IsWebAddress("http://example.org/a_L.jpg"));
  EXPECT_TRUE(IsWebAddress("HTTPS://example.org/a.jpg"));
  EXPECT_FALSE(IsWebAddress("httpshot_L.jpg")) << "a local name starting with http";
  EXPECT_FALSE(IsWebAddress("http://"));
  EXPECT_TRUE(IsFileAddress("file:///tmp/a.jpg"));
  EXPECT_FALSE(IsFileAddress("filed_L.jpg"));
  EXPECT_EQ(FileAddressToPath("file:///tmp/my%20pair_L.jpg"), "/tmp/my pair_L.jpg");
}

TEST(StartUp, FileAddressOpensThePartnerWhenItExists) {
  std::string dir = test::FreshFolder("fileform");
  test::WriteFileBytes(dir + "scene_L.jpg", "x");
  FrameState s;
  ResolveStartNames(s, "file://" + dir + "scene_L.jpg", nullptr);
  EXPECT_EQ(s.commandLineSource, 2);
  EXPECT_EQ(s.rightFileName, dir + "scene_L.jpg");
  EXPECT_EQ(s.secondFileName, "");
  test::WriteFileBytes(dir + "scene_R.jpg", "x");
  ResolveStartNames(s, "file://" + dir + "scene_L.jpg", nullptr);
  EXPECT_EQ(s.secondFileName, dir + "scene_R.jpg");
}

// Names given relative to the working folder are kept absolute, so that the
// recent files and the alignment folder beside a picture work from anywhere.
TEST(StartUp, NamesFromTheCommandLineBecomeAbsolute) {
  const std::string dir = test::FreshFolder("relative_names");
  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  const std::string here = std::filesystem::current_path().string() + "/";
  FrameState s;
  ResolveStartArguments(s, {"left.jpg", "./sub/../right.jpg"}, nullptr);
  EXPECT_EQ(s.rightFileName, here + "left.jpg");
  EXPECT_EQ(s.secondFileName, here + "sub/../right.jpg");
  struct Case {
    const char* given;
    std::string expected;
  } cases[] = {
      {"/abs/a.jpg", "/abs/a.jpg"},
      {"IDM_FLVIEW", "IDM_FLVIEW"},
      {"show.txt", "show.txt"},  // a bare list is looked for beside the program
      {"lists/show.txt", here + "lists/show.txt"},
      {"multi.2nd", here + "multi.2nd"},
  };
  for (const Case& c : cases) {
    ResolveStartArguments(s, {c.given}, nullptr);
    EXPECT_EQ(s.rightFileName, c.expected) << c.given;
  }
  std::filesystem::current_path(before);
}

TEST(StartUp, WebAddressDownloadsThePictureAndItsPartner) {
  platform::StoreDeleteAll();
  SetRunTempFolderName("lva_tmp_web");
  std::vector<std::pair<std::string, std::string>> fetched;
  FrameState s;
  ResolveStartNames(s, "http://example.org/pics/tree_L.jpg",
                    [&](const std::string& url, const std::string& path, bool) { fetched.emplace_back(url, path); });
  EXPECT_EQ(s.commandLineSource, 1);
  EXPECT_EQ(s.downloadBaseUrl, "http://example.org/pics/");
  ASSERT_EQ(fetched.size(), 2u);
  EXPECT_EQ(fetched[1].first, "http://example.org/pics/tree_R.jpg");
  EXPECT_EQ(GetFileNamePart(fetched[0].second), "TMP.jpg");
  EXPECT_EQ(GetFileNamePart(fetched[1].second), "TMP1.jpg");
  EXPECT_EQ(s.rightFileName, fetched[0].second);
  EXPECT_EQ(s.secondFileName, fetched[1].second);

  // Into the download folder under the address's own name.
  std::string dir = test::FreshFolder("downloads");
  WriteSettingString("nMenuext", "1");
  WriteSettingString("Menuextdir", dir.substr(0, dir.size() - 1));
  fetched.clear();
  ResolveStartNames(s, "https://example.org/list.txt",
                    [&](const std::string& url, const std::string& path, bool) { fetched.emplace_back(url, path); });
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0].second, dir + "list.txt");
  platform::StoreDeleteAll();
}

// With nMenuext 2 each picture's path shows in a save dialog first: Cancel on
// the first abandons the start's download, on the partner keeps the first
// alone. The first replaces the chosen file, and only once it has arrived;
// the partner resumes a file of its name.
TEST(StartUp, AWebStartIntoChosenFilesAsksForEachPath) {
  platform::StoreDeleteAll();
  const std::string dir = test::FreshFolder("chosen");
  WriteSettingString("nMenuext", "2");
  WriteSettingString("Menuextdir", dir.substr(0, dir.size() - 1));
  struct Fetch {
    std::string url, path;
    bool replace;
  };
  struct Case {
    std::vector<std::string> answers;  // "" is Cancel
    int downloadResult;
    std::vector<std::string> fetchedPaths;
    std::string right, second;
  } cases[] = {
      {{""}, 0, {}, "", ""},
      {{dir + "mine_L.jpg", dir + "mine_R.jpg"}, 0, {dir + "mine_L.jpg", dir + "mine_R.jpg"}, dir + "mine_L.jpg",
       dir + "mine_R.jpg"},
      {{dir + "x_L.jpg", ""}, 0, {dir + "x_L.jpg"}, dir + "x_L.jpg", ""},
      // The chosen file stayed as it was: it is not the address's picture.
      {{dir + "y_L.jpg"}, 1, {dir + "y_L.jpg"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front());
    FrameState s;
    std::vector<Fetch> fetched;
    std::vector<std::string> proposed;
    size_t next = 0;
    auto choose = [&](std::string& path) {
      proposed.push_back(path);
      const std::string answer = next < c.answers.size() ? c.answers[next++] : std::string();
      if (answer.empty()) return false;
      path = answer;
      return true;
    };
    auto download = [&](const std::string& url, const std::string& path, bool replace) {
      fetched.push_back({url, path, replace});
      s.downloadResult = c.downloadResult;
    };
    ResolveStartNames(s, "http://example.org/pics/tree_L.jpg", download, choose);
    ASSERT_GE(proposed.size(), 1u);
    EXPECT_EQ(proposed[0], dir + "tree_L.jpg");
    if (proposed.size() > 1) EXPECT_EQ(proposed[1], dir + "tree_R.jpg");
    ASSERT_EQ(fetched.size(), c.fetchedPaths.size());
    for (size_t i = 0; i < fetched.size(); ++i) {
      EXPECT_EQ(fetched[i].path, c.fetchedPaths[i]);
      EXPECT_EQ(fetched[i].replace, i == 0) << "only the first replaces";
    }
    if (fetched.size() > 1) EXPECT_EQ(fetched[1].url, "http://example.org/pics/tree_R.jpg");
    EXPECT_EQ(s.rightFileName, c.right);
    EXPECT_EQ(s.secondFileName, c.second);
  }
  platform::StoreDeleteAll();
}

TEST(StartUp, TemporaryFolderCounterRotates) {
  platform::StoreDeleteAll();
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp1") << "no counter stored";
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp2");
  WriteSettingString("TmpFolderNum", "5");
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp0");
  WriteSettingString("TmpFolderNum", "abc");
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp1");
  WriteSettingString("TmpFolderNum", "-7");
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp0");
  platform::StoreDeleteAll();
}

struct Action : ::testing::Test {
  std::string dir = test::FreshFolder("startaction");
  FrameState s;
  void SetUp() override {
    s.programFolder = dir.substr(0, dir.size() - 1);
    for (const char* name : {"b_L.jpg", "a_R.jpg", "show.txt", "multi.2nd", "one.jpg"})
      test::WriteFileBytes(dir + name, "x");
  }
};

TEST_F(Action, BrowserListsAndBatch) {
  s.rightFileName = "idm_flview";
  StartupAction a = PlanStartupAction(s);
  EXPECT_EQ(a.command, 2141);
  EXPECT_TRUE(a.post);

  s.rightFileName = "show.txt";  // no folder: next to the program
  a = PlanStartupAction(s);
  EXPECT_EQ(a.command, 2160);
  EXPECT_EQ(s.slideShowListPath, dir + "show.txt");

  s.rightFileName = dir + "multi.2nd";
  a = PlanStartupAction(s);
  EXPECT_EQ(a.command, 2119);
  EXPECT_TRUE(a.post);
  EXPECT_EQ(s.multiJobMode, 2);
  EXPECT_EQ(s.multiLotFilePath, dir + "multi.2nd");
}

TEST_F(Action, PairsSortIntoLeftAndRight) {
  for (auto [first, second] : {std::pair{"a_R.jpg", "b_L.jpg"}, {"b_L.jpg", "a_R.jpg"}}) {
    s.rightFileName = dir + first;
    s.secondFileName = dir + second;
    s.comsetswap = 1;
    s.startLayout = 3;
    StartupAction a = PlanStartupAction(s);
    EXPECT_EQ(a.command, 2072);
    EXPECT_FALSE(a.post) << "a load runs at once";
    EXPECT_EQ(s.leftFileName, dir + "a_R.jpg") << "the name that sorts first is the left image";
    EXPECT_EQ(s.rightFileName, dir + "b_L.jpg");
    EXPECT_EQ(s.swapOnLoad, 1);
    EXPECT_EQ(shell().inputStereoLayout, 3);
    EXPECT_EQ(s.openedFromCommandLine, 1);
  }
}

TEST_F(Action, SingleFilesAndFilesThatCannotBeRead) {
  s.rightFileName = dir + "one.jpg";
  s.startLayout = 9;  // single image
  StartupAction a = PlanStartupAction(s);
  EXPECT_EQ(a.command, 2058);
  EXPECT_EQ(s.singleImageMode, 1);
  EXPECT_EQ(s.menuSwitchPending, 1);

  s.startLayout = 10;  // separate files: the layout is asked
  EXPECT_TRUE(PlanStartupAction(s).askLayout);

  s.rightFileName = dir + "missing.jpg";
  EXPECT_EQ(PlanStartupAction(s).command, 0);
  s.rightFileName = "";
  EXPECT_EQ(PlanStartupAction(s).command, 0);
}

TEST_F(Action, WebStartsOpenOnlyPicturesAndLists) {
  test::WriteFileBytes(dir + "TMP.URL", "x");
  s.commandLineSource = 1;
  struct Case {
    const char* address;
    std::string local;
    int command;
  } cases[] = {
      {"http://x.org/multi.2nd", dir + "multi.2nd", 0},  // never a hidden batch job
      {"http://x.org/IDM_FLVIEW", "IDM_FLVIEW", 0},
      {"http://x.org/run.sh", dir + "TMP.URL", 0},
      {"http://x.org/a_L.jpg", dir + "TMP.URL", 2058},
      {"http://x.org/a_L.JPS?size=2", dir + "TMP.URL", 2058},
      {"http://x.org/show.txt", dir + "show.txt", 2160},
  };
  for (const Case& c : cases) {
    s.startAddress = c.address;
    s.rightFileName = c.local;
    s.secondFileName.clear();
    EXPECT_EQ(PlanStartupAction(s).command, c.command) << c.address;
  }
}

}  // namespace
}  // namespace lentiva
