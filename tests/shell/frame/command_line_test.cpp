// The start-up: the command-line forms, the partner names, the temporary
// folder counter and the start-up action the frame takes on the names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/settings_store.h"
#include "platform/user_folders.h"
#include "shell/frame/batch_wizard_hook.h"
#include "shell/state/pair_records.h"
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
  EXPECT_EQ(SplitCommandLineNames(std::string(400, 'x'))[0], std::string(400, 'x')) << "a name is taken whole";
  EXPECT_EQ(SplitCommandLineNames("\"" + std::string(300, 'y') + "\" " + std::string(270, 'z')),
            (std::vector<std::string>{std::string(300, 'y'), std::string(270, 'z')}));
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
      {{"/p/" + std::string(300, 'x')}, "/p/" + std::string(300, 'x'), ""},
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

// A name longer than 259 bytes names its own file, not a shorter one.
TEST(StartUp, ALongNameOpensTheFileItNames) {
  const std::string dir = test::FreshFolder("long_name") + std::string(200, 'd') + "/";
  std::filesystem::create_directories(dir);
  const std::string path = dir + std::string(120, 'p') + "_L.jpg";
  ASSERT_GT(path.size(), 259u);
  ASSERT_TRUE(test::WriteJpeg(path, test::GradientDib(40, 30, 1).get()));
  test::WriteFileBytes(path.substr(0, 259), "another file");
  test::TestFrame t;
  ResolveStartNames(frame(), "\"" + path + "\"", nullptr);
  frame().startLayout = 9;
  RunStartupAction(*t.window);
  QApplication::processEvents();
  ASSERT_TRUE(pairRecords().stereoPair.left->loaded) << frame().rightFileName;
  EXPECT_EQ(pairRecords().stereoPair.left->path, path);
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
// alone. Each replaces the chosen file (the dialog asked), and only once it
// has arrived.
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
      EXPECT_TRUE(fetched[i].replace) << "the dialog asked before naming a file that is there";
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

  // The job file the first half of a split batch wrote into its run's folder.
  SetRunTempFolderName("lva_tmp_batch");
  std::string temp;
  CreateTempFolder(temp);
  ASSERT_FALSE(temp.empty());
  test::WriteFileBytes(temp + "multi.2nd", "[Data]\r\n");
  s.rightFileName = temp + "multi.2nd";
  a = PlanStartupAction(s);
  EXPECT_EQ(a.command, 2119);
  EXPECT_TRUE(a.post);
  EXPECT_EQ(s.multiJobMode, 2);
  EXPECT_EQ(s.multiLotFilePath, temp + "multi.2nd");
  RemoveTempFolder();
}

// A job file starts the second half of a split batch at once, with no
// question, only when the program wrote it: in its private temporary folder,
// this user's, not a link. Any other (one that the desktop takes for a JPEG
// and hands to the program as a picture, a link to it in the private folder, a
// browser's file: address) starts nothing and says why.
TEST(StartUp, OnlyTheProgramsOwnJobFileStartsAJob) {
  platform::StoreDeleteAll();
  std::vector<int> wizards;
  SetBatchWizardHook([&wizards](QWidget*, int command) { wizards.push_back(command); });
  const std::string home = platform::HomeFolder() + "/";
  const std::string downloads = home + "Downloads/";
  std::filesystem::create_directories(downloads);
  test::WriteJpeg(downloads + "a.jpg", test::GradientDib(40, 30, 1).get());
  const std::string job = std::string("\xFF\xD8\xFF\xE0", 4) + "\r\n[Data]\r\nOutputFileExt=1\r\nOutputFolder=" + home +
                          "job_out\r\nszProcessFolder=" + downloads + "\r\nnProcess=1\r\nnIAll=0\r\nfile0=a.jpg\r\n";
  test::WriteFileBytes(downloads + "holiday.2nd", job);
  SetRunTempFolderName("lva_tmp_jobs");
  std::string temp;
  CreateTempFolder(temp);
  ASSERT_FALSE(temp.empty());
  test::WriteFileBytes(temp + "multi.2nd", job);
  ASSERT_EQ(symlink((downloads + "holiday.2nd").c_str(), (temp + "link.2nd").c_str()), 0);
  struct Case {
    std::string given, named;
    bool starts;
  } cases[] = {
      {downloads + "holiday.2nd", downloads + "holiday.2nd", false},
      {temp + "link.2nd", temp + "link.2nd", false},
      {"file://" + downloads + "holiday.2nd", downloads + "holiday.2nd", false},
      {temp + "multi.2nd", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    test::TestFrame t;
    wizards.clear();
    ResolveStartArguments(frame(), {c.given}, nullptr);
    RunStartupAction(*t.window);
    QApplication::processEvents();
    t.window->bus().DrainPosted();
    EXPECT_EQ(wizards, c.starts ? std::vector<int>{2119} : std::vector<int>{});
    EXPECT_EQ(frame().multiJobMode, c.starts ? 2 : 0);
    if (c.starts) {
      EXPECT_TRUE(t.ui->shown.empty()) << t.ui->shown.front();
    } else {
      ASSERT_EQ(t.ui->shown.size(), 1u) << "refused with a word";
      EXPECT_NE(t.ui->shown[0].find(c.named), std::string::npos) << t.ui->shown[0];
      EXPECT_FALSE(pairRecords().stereoPair.left->loaded) << "nor opened as a picture";
    }
  }
  EXPECT_FALSE(std::filesystem::exists(home + "job_out"));
  SetBatchWizardHook(nullptr);
  RemoveTempFolder();
  platform::StoreDeleteAll();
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

// A web or browser start opens only pictures and lists, judged by the local
// name the start gave the file (from the address's path alone), and says why
// it opens nothing else.
TEST_F(Action, WebAndBrowserStartsOpenOnlyPicturesAndLists) {
  SetRunTempFolderName("lva_tmp_action");
  std::string temp;
  CreateTempFolder(temp);
  ASSERT_FALSE(temp.empty());
  for (const char* name : {"TMP.jpg", "TMP.URL", "x.ini", "IDM_FLVIEW"}) test::WriteFileBytes(temp + name, "x");
  test::WriteFileBytes(dir + "TMP.URL", "x");
  struct Case {
    int source;
    std::string local;
    int command;
  } cases[] = {
      {1, dir + "multi.2nd", 0},  // never a hidden batch job
      {1, "IDM_FLVIEW", 0},
      {1, temp + "IDM_FLVIEW", 0},
      {1, temp + "x.ini", 0},
      {1, dir + "TMP.URL", 0},     // not the program's own download
      {1, temp + "TMP.URL", 2058},  // its own, of no known type: every decoder tries
      {1, temp + "TMP.jpg", 2058},
      {1, dir + "show.txt", 2160},
      {2, dir + "multi.2nd", 0},   // a browser's file: link
      {2, dir + "one.jpg", 2058},
      {2, dir + "show.txt", 2160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local);
    s.commandLineSource = c.source;
    s.startAddress = "http://x.org/a.jpg";
    s.rightFileName = c.local;
    s.secondFileName.clear();
    s.multiJobMode = 0;
    StartupAction a = PlanStartupAction(s);
    EXPECT_EQ(a.command, c.command);
    EXPECT_EQ(s.multiJobMode, 0);
    if (c.command == 0) EXPECT_NE(a.refusal.find("n'est ni une image ni un diaporama"), std::string::npos) << a.refusal;
  }
  RemoveTempFolder();
}

// Only regular files are opened: a FIFO, a folder or a device named on the
// command line (first or second) opens nothing, at once, and says why.
TEST_F(Action, NamesThatAreNotRegularFilesAreRefusedWithAWord) {
  ASSERT_EQ(mkfifo((dir + "fifo_L.jpg").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "folder_R.jpg");
  struct Case {
    std::string first, second;
    std::string named;
  } cases[] = {
      {dir + "fifo_L.jpg", "", dir + "fifo_L.jpg"},
      {dir + "folder_R.jpg", "", dir + "folder_R.jpg"},
      {"/dev/zero", "", "/dev/zero"},
      {dir + "b_L.jpg", dir + "fifo_L.jpg", dir + "fifo_L.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    s.commandLineSource = 0;
    s.rightFileName = c.first;
    s.secondFileName = c.second;
    StartupAction a = PlanStartupAction(s);
    EXPECT_EQ(a.command, 0);
    EXPECT_NE(a.refusal.find(c.named), std::string::npos) << a.refusal;
    EXPECT_NE(a.refusal.find("n'est pas un fichier ordinaire"), std::string::npos) << a.refusal;
  }
  s.rightFileName = dir + "missing.jpg";
  s.secondFileName.clear();
  EXPECT_EQ(PlanStartupAction(s).refusal, "") << "a missing file opens nothing, as it always has";
}

// A web start's pair keeps the sides the address names: the partner of the
// right picture's address is the left eye, whatever the local names sort as.
TEST_F(Action, AWebPairKeepsTheSidesTheAddressNames) {
  for (const char* name : {"TMP.jpg", "TMP1.jpg"}) test::WriteFileBytes(dir + name, "x");
  struct Case {
    const char* address;
    std::string left, right;
  } cases[] = {
      {"http://x.org/p/tree_R.jpg", dir + "TMP1.jpg", dir + "TMP.jpg"},
      {"http://x.org/p/tree_L.jpg", dir + "TMP.jpg", dir + "TMP1.jpg"},
      {"http://x.org/p/tree_r.jpg#frag", dir + "TMP1.jpg", dir + "TMP.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    s.commandLineSource = 1;
    s.startAddress = c.address;
    s.rightFileName = dir + "TMP.jpg";
    s.secondFileName = dir + "TMP1.jpg";
    EXPECT_EQ(PlanStartupAction(s).command, 2072);
    EXPECT_EQ(s.leftFileName, c.left);
    EXPECT_EQ(s.rightFileName, c.right);
  }
}

// The name a web address gives its file: its path's last segment alone, and
// only a plain picture or list name.
TEST(StartUp, AnAddressNamesItsFileByItsPathAlone) {
  struct Case {
    const char* address;
    const char* name;   // AddressFileName
    const char* fixed;  // FixedDownloadName with "TMP"
  } cases[] = {
      {"http://h/x.jpg#/job.2nd", "x.jpg", "TMP.jpg"},
      {"http://h/x.jpg#/.bashrc", "x.jpg", "TMP.jpg"},
      {"http://h/x.jpg?name=/job.2nd", "x.jpg", "TMP.jpg"},
      {"http://h/a/tree_L.JPS?size=2", "tree_L.JPS", "TMP.JPS"},
      {"http://h/show.txt", "show.txt", "TMP.txt"},
      {"http://h/photo", "", "TMP.URL"},
      {"http://h/pic.php?id=3", "", "TMP.URL"},
      {"http://h/job.2nd", "", "TMP.URL"},
      {"http://h/settings.ini", "", "TMP.URL"},
      {"http://h/.jpg", "", "TMP.URL"},
      {"http://h/a%2F..%2Fb.jpg", "a%2F..%2Fb.jpg", "TMP.jpg"},  // kept as written: no folder step
      {"http://h/a\\b.jpg", "", "TMP.URL"},
      {"http://h", "", "TMP.URL"},
      {"http://h/", "", "TMP.URL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddressFileName(c.address), c.name) << c.address;
    EXPECT_EQ(FixedDownloadName(c.address, "TMP"), c.fixed) << c.address;
  }
  EXPECT_EQ(AddressFileName("http://h/" + std::string(252, 'n') + ".jpg"), "") << "longer than a folder holds";
  std::string partner;
  EXPECT_EQ(PartnerAddress("http://h/a_L.jpg#x_R.jpg", partner), 1);
  EXPECT_EQ(partner, "http://h/a_R.jpg");
}

template <size_t N>
std::string Raw(const char (&bytes)[N]) {
  return std::string(bytes, N - 1);
}

TEST(StartUp, TheBytesOfADownloadNameItsType) {
  const std::string dir = test::FreshFolder("sniffed");
  struct Case {
    const char* name;
    std::string bytes;
    const char* ext;
  } cases[] = {
      {"a", Raw("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDA"), "jpg"},
      {"b", Raw("\xFF\xD8\xFF\xE1\x00\x04" "ab" "\xFF\xE2\x00\x08MPF\0\0\0\xFF\xDA"), "mpo"},
      {"c", Raw("\x89PNG\r\n\x1A\n\0\0"), "png"},
      {"d", "GIF89a....", "gif"},
      {"e", "BM......", "bmp"},
      {"f", Raw("II*\0\x08\0"), "tif"},
      {"g", "[Data]\r\nDest=/tmp\r\n", ""},
      {"h", "", ""},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(dir + c.name, c.bytes);
    EXPECT_EQ(PictureExtensionOfBytes(dir + c.name), c.ext) << c.name;
  }
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(PictureExtensionOfBytes(dir + "fifo"), "") << "and it does not wait";
}

}  // namespace
}  // namespace lentiva
