// Stepping through a folder and through slide-show lists on small JPEGs in a
// temporary folder: the step table, pairs in one and in two folders, lists
// played, shortened and given alignment values, the slide-show timer and a
// web list through a stand-in download.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/file_lists.h"
#include "formats/slide_show_list.h"
#include "platform/message_box.h"
#include "shell/files/next_picture.h"
#include "shell/state/window_alignment.h"
#include "stereo/auto_alignment.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

TEST(FolderStep, StepsThroughPairsAndStereoFiles) {
  const std::vector<std::string> abcd{"A", "B", "C", "D"}, abc{"A", "B", "C"}, ab{"A", "B"};
  // index is the place of the right picture, or of the only one for stereo files. From 1, command
  // 2069 takes 2 and 3; 2070 goes back to -1, which wraps to 3, with its left neighbour 2. Command
  // 2074 makes the old right picture the left one. 2088 and 2089 step like 2069 and 2070. For
  // category 1 a step is one file and the left name stays empty.
  struct Case {
    const std::vector<std::string>* names;
    int index, command, category;
    const char *left, *right;
    int rest;
  } cases[] = {
      {&abcd, 1, 2069, 2, "C", "D", 3},  // on by a pair
      {&abcd, 3, 2069, 2, "A", "B", 1},  // wraps
      {&abcd, 1, 2070, 2, "C", "D", 3},  // back from the first pair: the last two in folder order
      {&abcd, 3, 2089, 2, "A", "B", 1},
      {&abcd, 1, 2074, 2, "B", "C", 2},  // one view on
      {&abcd, 1, 2088, 2, "C", "D", 3},
      {&abc, 1, 2069, 2, "C", "A", 0},   // odd count
      {&ab, 1, 2069, 2, "A", "B", 1},    // one pair shows itself again
      {&ab, 1, 2074, 2, "B", "A", 0},
      {&abcd, 7, 2069, 2, "A", "B", 1},  // an index past a shrunk folder
      {&abcd, 3, 2069, 1, "", "A", 0},   // stereo files
      {&abcd, 0, 2070, 1, "", "D", 3},
      {&abcd, 2, 2074, 1, "", "D", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << " from " << c.index << " category " << c.category);
    FolderStep step;
    ASSERT_TRUE(StepFolderList(*c.names, c.index, c.command, c.category, step));
    EXPECT_EQ(step.left, c.left);
    EXPECT_EQ(step.right, c.right);
    EXPECT_EQ(step.index, c.rest);
  }
  FolderStep none;
  // An empty folder gives false instead of a step, so the caller has no index to use.
  EXPECT_FALSE(StepFolderList({}, 0, 2069, 2, none));
  // One view on (2074) leaves the partner at 1, while a step back from 0 wraps to 3, the last of
  // 4.
  EXPECT_EQ(StepPartnerIndex(1, 4, 2074), 1);
  EXPECT_EQ(StepPartnerIndex(0, 4, 2070), 3);
}

// An entry keeps its own name only as a plain picture or list name, as the
// start's address does; any other is the program's own file, with the
// entry's extension when that is a picture's or a list's.
TEST(FolderStep, WebEntriesAreFileNamesAndEncodedAddresses) {
  // The two questions differ. An entry names no file only if its last part is empty, "." or "..",
  // so "../../.bashrc" does name one, yet its name is not kept. The backslash entry loses even its
  // .jpg. An extension that is kept keeps its case, as in TMP.MPO.
  struct Case {
    const char* entry;
    bool namesAFile;
    const char* kept;  // WebEntryFileName
    const char* own;   // WebEntryOwnName with "TMP"
  } cases[] = {
      {"sub/a b.jpg", true, "a b.jpg", "TMP.jpg"},
      {"trip/frozenpond.MPO", true, "frozenpond.MPO", "TMP.MPO"},
      {"more.txt", true, "more.txt", "TMP.txt"},
      {"../../.bashrc", true, "", "TMP.URL"},
      {".bash_profile", true, "", "TMP.URL"},
      {"x.desktop", true, "", "TMP.URL"},
      {".config/autostart/x.desktop", true, "", "TMP.URL"},
      {"job.2nd", true, "", "TMP.URL"},
      {"sub\\a.jpg", true, "", "TMP.URL"},
      {"", false, "", "TMP.URL"},
      {".", false, "", "TMP.URL"},
      {"..", false, "", "TMP.URL"},
      {"sub/", false, "", "TMP.URL"},
      {"x/..", false, "", "TMP.URL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebEntryNamesAFile(c.entry), c.namesAFile) << c.entry;
    EXPECT_EQ(WebEntryFileName(c.entry), c.kept) << c.entry;
    EXPECT_EQ(WebEntryOwnName(c.entry, "TMP"), c.own) << c.entry;
  }
  // The slash stays a separator, while the space and "#" are encoded. A bare "#" would end the
  // path and start a fragment.
  EXPECT_EQ(WebEntryUrl("http://host/show/", "sub/a b#1.jpg"), "http://host/show/sub/a%20b%231.jpg");
}

// A frame on a folder of small JPEGs.
struct Stepping : ::testing::Test {
  // File names are appended to this directly, so it has to end with a separator.
  std::string folder = test::FreshFolder("step");
  std::unique_ptr<TestFrame> t;
  void SetUp() override {
    // The slide-show state and the hooks are shared by the whole test program, so both are reset
    // before the frame is built on them.
    slideShow() = SlideShowState{};
    nextPictureHooks() = NextPictureHooks{};
    t = std::make_unique<TestFrame>();
    // Counted in tenths of a second: 30 gives the timer period of 3000 ms that the tests below
    // expect.
    frame().SlideTime = 30;
  }
  void TearDown() override {
    // The download functions set by the tests capture the test's local variables by reference.
    // Those are gone by now, so the function must be dropped before anything else runs.
    SetUrlDownloadFunction(nullptr);
    t.reset();
    slideShow() = SlideShowState{};
  }
  // The growing seed gives each picture of a call its own content. ASSERT needs a function that
  // returns nothing, which is why the helper has no result.
  void Pictures(const std::string& dir, std::initializer_list<const char*> names) {
    int seed = 1;
    for (const char* n : names) ASSERT_TRUE(test::WriteJpeg(dir + n, test::GradientDib(40, 30, seed++).get()));
  }
  // Opens the pair through command 2072, as the program would, and runs the posted commands too.
  // Later checks then see a finished open.
  void OpenPair(const std::string& left, const std::string& right) {
    frame().leftFileName = left;
    frame().rightFileName = right;
    t->window->bus().Send(2072);
    t->window->bus().DrainPosted();
    ASSERT_TRUE(pairRecords().BothLoaded());
  }
  // Reads through the record of the loaded picture, so call this only while a pair is shown, not
  // after a step that emptied both eyes.
  std::string Left() const { return GetFileNamePart(pairRecords().stereoPair.left->path); }
  std::string Right() const { return GetFileNamePart(pairRecords().stereoPair.right->path); }
  void Send(int id) { t->window->bus().Send(id); }
  // Found by its object name. If the window's timer is renamed, this returns null and the tests
  // that use it crash.
  QTimer* Timer() const { return t->window->findChild<QTimer*>("slideShowTimer"); }
  // Runs the event loop until the slide-show timer has ticked once more, however
  // long a loaded machine takes to get there (the bound only keeps a broken
  // timer from hanging the run).
  bool NextTick() const {
    // The spy counts from its creation, so a tick that has already passed does not satisfy the
    // wait.
    QSignalSpy tick(Timer(), &QTimer::timeout);
    return tick.wait(120000);
  }
};

TEST_F(Stepping, NextPreviousAndOneViewThroughAFolder) {
  Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  Send(2069);
  EXPECT_EQ(Left() + Right(), "C.jpgD.jpg");
  // After a step the base name is that of the right picture.
  EXPECT_EQ(frame().pairBaseName, "D.jpg");
  Send(2069);
  EXPECT_EQ(Left() + Right(), "A.jpgB.jpg");
  Send(2070);
  EXPECT_EQ(Left() + Right(), "C.jpgD.jpg");
  // One view on from C and D makes D the left picture and wraps to A for the right.
  Send(2074);
  EXPECT_EQ(Left() + Right(), "D.jpgA.jpg");
  // The flag must be back at 0 after each step; while it is set, the slide-show timer only waits.
  EXPECT_EQ(slideShow().nextImageBusy, 0);
  // A picture that went away ends the step with both eyes empty, silently.
  std::filesystem::remove(folder + "B.jpg");
  frame().rightFileName.clear();  // no refresh: the list still names it
  // The right picture is A, index 0, so the step asks for B and C, and B has just been removed.
  Send(2069);
  EXPECT_FALSE(pairRecords().BothLoaded());
  EXPECT_TRUE(t->ui->shown.empty());
  EXPECT_EQ(slideShow().nextImageBusy, 0);
}

// After a failed open, Space or Backspace shows a pair of the old folder:
// the pair shown gets the pair's menu and toolbar.
TEST_F(Stepping, AStepAfterAFailedOpenInstallsThePairsMenu) {
  Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
  for (int step : {2069, 2070}) {
    OpenPair(folder + "A.jpg", folder + "B.jpg");
    // The left file does not exist, so the open below fails and the window falls back to its Syoki
    // menu.
    frame().leftFileName = folder + "gone.jpg";
    frame().rightFileName = folder + "B.jpg";
    Send(2072);
    ASSERT_FALSE(pairRecords().BothLoaded());
    ASSERT_EQ(t->window->menuName(), MenuName::Syoki);
    Send(step);
    t->window->bus().DrainPosted();
    ASSERT_TRUE(pairRecords().BothLoaded()) << step;
    EXPECT_EQ(t->window->menuName(), MenuName::Lentiva) << step;
    EXPECT_EQ(frame().toolbarSet, kStereoSet) << step;
  }
}

TEST_F(Stepping, AltSpaceStepsThenFindsTheOffsetOfTheNewPair) {
  Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  std::vector<std::string> offsetOf;
  // Takes the place of the real offset search and notes which pair is loaded when it is called.
  // That proves the order: the step must be complete before the search starts.
  t->window->bus().SetHandler(2090, [&](int, intptr_t) { offsetOf.push_back(Left() + Right()); });
  Send(2088);
  Send(2089);
  Send(2069);
  Send(2070);
  // Each on the pair just loaded, and only for these two.
  EXPECT_EQ(offsetOf, (std::vector<std::string>{"C.jpgD.jpg", "A.jpgB.jpg"}));
  EXPECT_EQ(slideShow().nextImageBusy, 0);
}

TEST_F(Stepping, APairInTwoFoldersStepsBothFolders) {
  const std::string right = test::FreshFolder("step_right");
  Pictures(folder, {"a1.jpg", "a2.jpg", "a3.jpg"});
  Pictures(right, {"b1.jpg", "b2.jpg", "b3.jpg"});
  OpenPair(folder + "a1.jpg", right + "b1.jpg");
  // With one eye in each folder a step moves by one picture on both sides, not by two as in a
  // single folder.
  Send(2069);
  EXPECT_EQ(Left() + Right(), "a2.jpgb2.jpg");
  EXPECT_EQ(frame().pairInTwoFolders, 1);
  // Two steps back from the second pair: the first leads to a1 and b1, the second wraps to the
  // last picture of each folder.
  Send(2070);
  Send(2070);
  EXPECT_EQ(Left() + Right(), "a3.jpgb3.jpg");
}

TEST_F(Stepping, CancelOrAFailedSaveKeepTheModifiedPair) {
  Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg"});
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  // The empty handler leaves imageModified at 1, which is how the step learns that the save did
  // not succeed.
  t->window->bus().SetHandler(2001, [](int, intptr_t) {});  // a save that fails
  frame().imageModified = 1;
  // One answer for each of the three steps. Cancel stops the step, Yes stops it because the save
  // fails, and only No gives up the changes and moves on to C.
  t->ui->answers = {platform::IDCANCEL, platform::IDYES, platform::IDNO};
  Send(2069);
  Send(2069);
  EXPECT_EQ(Left(), "A.jpg");
  EXPECT_EQ(frame().imageModified, 1);
  Send(2069);
  EXPECT_EQ(Left(), "C.jpg");
  EXPECT_EQ(t->ui->shown.size(), 3u);
  EXPECT_EQ(slideShow().nextImageBusy, 0);
}

TEST_F(Stepping, TheSlideShowStepsOnEachTickAndStops) {
  Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg", "G.jpg", "H.jpg"});
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  // A period of 100 ms keeps the test short.
  frame().SlideTime = 1;
  Send(2071);
  ASSERT_EQ(shell().slideShowRunning, 1);
  EXPECT_EQ(Timer()->interval(), 100);
  for (const char* shown : {"C.jpg", "E.jpg", "G.jpg"}) {
    ASSERT_TRUE(NextTick());
    EXPECT_EQ(Left(), shown) << "one step a tick";
  }
  // The same command starts and stops the show. Stopping only clears the flag; the timer runs on
  // until its next tick.
  Send(2071);
  EXPECT_EQ(shell().slideShowRunning, 0);
  t->ui->title = "shown text";
  ASSERT_TRUE(NextTick());
  EXPECT_FALSE(Timer()->isActive()) << "the tick after the stop ends the timer";
  EXPECT_NE(t->ui->title, "shown text") << "the title comes back";
  // While a step is at work a tick tries again after 100 ms.
  frame().SlideTime = 30;
  Send(2071);
  // Set by hand to imitate a step still in progress. The 1 ms start below brings the next tick at
  // once.
  slideShow().nextImageBusy = 1;
  Timer()->start(1);
  ASSERT_TRUE(NextTick());
  EXPECT_EQ(Timer()->interval(), 100);
  EXPECT_EQ(Left(), "G.jpg") << "no step while one is at work";
  slideShow().nextImageBusy = 0;
  ASSERT_TRUE(NextTick());
  EXPECT_EQ(Timer()->interval(), 3000) << "then the show's period";
  Send(2070);
  EXPECT_EQ(shell().slideShowRunning, 0);
}

struct Lists : Stepping {
  // The base class's members are initialised first, so folder is already there when this path is
  // built.
  std::string list = folder + "show.txt";
  void SetUp() override {
    Stepping::SetUp();
    Pictures(folder, {"A.jpg", "B.jpg", "C.jpg", "D.jpg", "E.jpg", "F.jpg"});
    // Playing a list then does not start the timer, and the tests step by hand without a tick in
    // between.
    frame().slideShowAutoStart = 0;
  }
  // Command 2160 plays the list named in slideShowListPath. A test that calls this again plays the
  // same list from its file anew.
  void Play() {
    frame().slideShowListPath = list;
    Send(2160);
  }
};

TEST_F(Lists, AListPlayedAfterAPairStartsAtItsFirstEntry) {
  // The fields after 21 are the interval, the swap, the horizontal and vertical offsets, the two
  // picture names and a title. The line with ";" is a remark and is not counted, hence three
  // entries.
  test::WriteFileBytes(list, "; three\r\n21,0,0,0,0,C.jpg,D.jpg,Deux bateaux,\r\n21,50,0,0,0,E.jpg,F.jpg,\r\n"
                             "21,0,0,0,0," + folder + "A.jpg,B.jpg,\r\n");
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  frame().slideShowAutoStart = 1;
  Play();
  EXPECT_EQ(frame().slideShowListMode, 1);
  EXPECT_EQ(shell().imageListCount, 3);
  // The open pair had its own place in the folder. The list must start at 0 and not carry that
  // place over.
  EXPECT_EQ(shell().imageListIndex, 0);
  EXPECT_EQ(Left() + Right(), "C.jpgD.jpg");
  EXPECT_EQ(t->ui->title, "Deux bateaux");
  EXPECT_EQ(shell().slideShowRunning, 1);
  // The first entry's interval is 0, so the general SlideTime of 30 applies.
  EXPECT_EQ(Timer()->interval(), 3000);
  // An entry's own interval of 50 sets the next period to 5 s.
  Timer()->start(1);
  EXPECT_TRUE(QTest::qWaitFor([this] { return Left() == "E.jpg"; }, 2000));
  EXPECT_EQ(Timer()->interval(), 5000);
  EXPECT_EQ(frame().slideShowEntryInterval, 50);
  // Stops the show first, so that no tick steps in between the two steps by hand.
  Send(2071);
  Send(2069);
  EXPECT_EQ(Left() + Right(), "A.jpgB.jpg") << "a relative second name, an absolute first one";
  Send(2069);
  EXPECT_EQ(Left(), "C.jpg");
}

TEST_F(Lists, RemovingShowsTheNextEntryAndTheLastOneStays) {
  test::WriteFileBytes(list, "21,0,0,0,0,A.jpg,B.jpg,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n21,0,0,0,0,E.jpg,F.jpg,\r\n");
  Play();
  Send(2069);
  ASSERT_EQ(Left(), "C.jpg");
  // Removes the shown entry from the list and from its file, then shows the entry that moves into
  // its place.
  Send(2179);
  EXPECT_EQ(Left(), "E.jpg");
  EXPECT_EQ(shell().imageListCount, 2);
  EXPECT_EQ(test::ReadFileBytes(list), "21,0,0,0,0,A.jpg,B.jpg,\r\n21,0,0,0,0,E.jpg,F.jpg,\r\n");
  // The first of these removes the entry of E and F, the second finds a single entry and leaves it
  // alone.
  Send(2179);
  Send(2179);
  EXPECT_EQ(shell().imageListCount, 1);
  EXPECT_EQ(test::ReadFileBytes(list), "21,0,0,0,0,A.jpg,B.jpg,\r\n") << "the only entry is kept";
}

TEST_F(Lists, TheEntrySwapAndTheUsersSwapCancelOut) {
  test::WriteFileBytes(list, "21,0,1,6,-2,A.jpg,B.jpg,\r\n21,0,0,6,-2,C.jpg,D.jpg,\r\n");
  // The entry's swap and the user's are added. For the first entry 1 + 1 is even, so A stays left;
  // for the second 0 + 1 is odd, so D comes left and both offsets change sign, 6 and -2 becoming
  // -6 and 2.
  frame().slideShowSwap = 1;
  Play();
  EXPECT_EQ(shell().eyesSwapped, 1);
  EXPECT_EQ(Left(), "A.jpg") << "odd sum only exchanges";
  EXPECT_EQ(currentAlignment().alignOffsetX, 6);
  Send(2069);
  EXPECT_EQ(Left(), "D.jpg");
  EXPECT_EQ(currentAlignment().alignOffsetX, -6);
  EXPECT_EQ(currentAlignment().alignOffsetY, 2);
  // Swapping by command exchanges the second pair once more, which restores its file order and the
  // sign of the offset.
  Send(2012);
  EXPECT_EQ(Left(), "C.jpg");
  EXPECT_EQ(currentAlignment().alignOffsetX, 6);
}

TEST_F(Lists, AppendingTheShownPairThenTheNextComesUp) {
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  // The answer to the file dialog has no extension; the program adds .txt.
  t->ui->names = {folder + "new list"};
  Send(2177);
  EXPECT_EQ(slideShow().editSlideShowListPath, folder + "new list.txt");
  // The appended entry takes SlideTime, 30, as its interval, writes both pictures with their full
  // paths and leaves the title empty.
  EXPECT_EQ(test::ReadFileBytes(folder + "new list.txt"),
            "21,30,0,0,0," + folder + "A.jpg," + folder + "B.jpg,,\r\n");
  EXPECT_EQ(t->ui->title, "File info. was writen in script file (" + folder + "new list.txt)");
  EXPECT_EQ(Left(), "C.jpg");
}

TEST_F(Lists, WritingTheAlignmentGoesToTheAlvFileTheListOrTheDasHeader) {
  test::WriteFileBytes(list, "21,0,0,0,0,A.jpg,B.jpg,x,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n");
  Play();
  currentAlignment().alignOffsetX = 4;
  currentAlignment().alignOffsetY = -3;
  // A computed alignment with its file: the file takes it.
  const std::string alv = AlignmentValueFilePathFor(folder + "A.jpg");
  std::filesystem::create_directories(GetDirectoryPart(alv));
  // The alignment file has to exist for the values to go there, so the test creates it with an
  // empty section.
  test::WriteFileBytes(alv, "[Data]\r\n");
  slideShow().alignmentComputed = 1;
  Send(2126);
  // The horizontal value is stored with the opposite sign, the vertical one under N_Position_V
  // with its own.
  EXPECT_EQ(ReadIniInt(alv, "Position_H"), -4);
  EXPECT_EQ(ReadIniInt(alv, "N_Position_V"), -3);
  // Writing to the alignment file does not step on, whereas writing to the list entry below does.
  EXPECT_EQ(Left(), "A.jpg");
  // Without one, the list entry.
  slideShow().alignmentComputed = 0;
  Send(2126);
  // Only the two offsets of the shown entry change; its title x and the other line stay byte for
  // byte. The window title reports both values with the opposite sign.
  EXPECT_EQ(test::ReadFileBytes(list), "21,0,0,4,-3,A.jpg,B.jpg,x,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n");
  EXPECT_EQ(Left(), "C.jpg");
  EXPECT_EQ(t->ui->title, "Les informations de position (X=-4,Y=3) ont été écrites [" + list + "].");
  // Without a list, a picture that is no DAS file stays as it was.
  OpenPair(folder + "A.jpg", folder + "B.jpg");
  const std::string before = test::ReadFileBytes(folder + "B.jpg");
  Send(2126);
  ASSERT_EQ(t->ui->shown.size(), 1u);
  EXPECT_EQ(t->ui->shown[0], LoadResString(2520) + "\n« " + folder + "B.jpg » n'est pas un fichier DAS.");
  EXPECT_EQ(test::ReadFileBytes(folder + "B.jpg"), before);
}

TEST_F(Lists, APlayedListsSoundGoesToTheUsersPlayerAndNothingElseStartsAProgram) {
  const std::string started = folder + "STARTED_BY_LIST";
  test::WriteFileBytes(folder + "music.wav", "RIFF");
  // Both sound lines name a program in the second field. That field must be ignored; only the
  // third, the sound file, may count.
  test::WriteFileBytes(list, "sound,touch," + started + ",\r\nsound,/bin/sh,music.wav,\r\n"
                             "21,0,0,0,0,A.jpg,B.jpg,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n");
  // The player receives the resolved path, which differs from the plain one if the temporary
  // folder lies behind a symbolic link.
  const std::string music = std::filesystem::canonical(folder + "music.wav").string();
  std::vector<std::vector<std::string>> runs;
  bool starts = true;
  // Records the arguments instead of starting a program. The variable starts decides whether the
  // start is reported as successful.
  nextPictureHooks().startProgram = [&](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    return starts;
  };
  // No player chosen: the list plays no sound at all.
  Play();
  // Sound lines are not entries, so only the two pairs count.
  EXPECT_EQ(shell().imageListCount, 2);
  EXPECT_TRUE(runs.empty());
  // With one, only the sound file, only in that player, once per play.
  frame().SlideSoundPlayer = "/opt/my player/play";
  Play();
  ASSERT_EQ(runs, (std::vector<std::vector<std::string>>{{"/opt/my player/play", music}}));
  // Choosing it for editing, stepping and removing (which counts it again) play nothing.
  t->ui->names = {list};
  Send(2178);
  Send(2069);
  Send(2179);
  EXPECT_EQ(shell().imageListCount, 1);
  EXPECT_EQ(runs.size(), 1u);
  // A player that does not start is said, once.
  test::WriteFileBytes(list, "sound,x,music.wav,\r\nsound,x,music.wav,\r\n21,0,0,0,0,A.jpg,B.jpg,\r\n");
  starts = false;
  Play();
  EXPECT_EQ(runs.size(), 2u);
  ASSERT_EQ(t->ui->shown.size(), 1u);
  EXPECT_EQ(t->ui->shown[0], "Impossible de démarrer le lecteur des sons du diaporama.");
  EXPECT_FALSE(std::filesystem::exists(started));
}

TEST_F(Lists, TheHostileListStartsNothingWhileTheChosenPlayerGetsItsSound) {
  // The real starter: the stand-in player writes its arguments down.
  const std::string started = folder + "STARTED_BY_LIST";
  const std::string player = folder + "player";
  // The script writes to a temporary name and then renames it, so the wait below cannot see a file
  // that is only half written.
  test::WriteFileBytes(player, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.argv\"\n");
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  // A name starting with "-" could be taken for an option. The full path passed to the player
  // starts with "/", which rules that out.
  test::WriteFileBytes(folder + "-song.ogg", "OggS");
  test::WriteFileBytes(list, "sound,touch," + started + ",\r\nsound,x,-song.ogg,\r\n21,0,0,0,0,A.jpg,B.jpg,\r\n");
  frame().SlideSoundPlayer = player;
  Play();
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(player + ".argv"); }, 60000));
  EXPECT_EQ(test::ReadFileBytes(player + ".argv"), std::filesystem::canonical(folder + "-song.ogg").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(started));
  // A player that is not there, or a folder in its place, is said.
  for (const std::string& missing : {folder + "no-such-player", folder}) {
    // Cleared in each turn, because the check below expects exactly one message for each player
    // that fails.
    t->ui->shown.clear();
    frame().SlideSoundPlayer = missing;
    Play();
    ASSERT_EQ(t->ui->shown.size(), 1u) << missing;
    EXPECT_EQ(t->ui->shown[0], "Impossible de démarrer le lecteur des sons du diaporama.");
  }
}

TEST_F(Lists, AnAlignmentFileThatCannotBeWrittenIsSaidAndStaysAsItWas) {
  test::WriteFileBytes(list, "21,0,0,0,0,A.jpg,B.jpg,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n");
  Play();
  currentAlignment().alignOffsetX = 4;
  currentAlignment().alignOffsetY = -3;
  const std::string alv = AlignmentValueFilePathFor(folder + "A.jpg");
  std::filesystem::create_directories(GetDirectoryPart(alv));
  const std::string before = "[Data]\r\nPosition_H=1\r\nN_Position_V=2\r\n";
  test::WriteFileBytes(alv, before);
  slideShow().alignmentComputed = 1;
  t->ui->title = "shown text";
  {
    // Files may not grow beyond 8 bytes while this object lives, so writing the values fails. The
    // block ends the limit before the checks read the files.
    test::FileSizeLimit full(8);
    ASSERT_TRUE(full.active());
    Send(2126);
  }
  ASSERT_EQ(t->ui->shown.size(), 1u);
  // Compares only the beginning of the message, up to the file name; what follows is left open.
  EXPECT_EQ(t->ui->shown[0].rfind("Impossible d'écrire les informations de position.\n« " + alv + " »", 0), 0u)
      << t->ui->shown[0];
  EXPECT_EQ(t->ui->title, "shown text") << "nothing says it was written";
  EXPECT_EQ(test::ReadFileBytes(alv), before);
  EXPECT_EQ(test::ReadFileBytes(list), "21,0,0,0,0,A.jpg,B.jpg,\r\n21,0,0,0,0,C.jpg,D.jpg,\r\n")
      << "nor does the list take it instead";
}

TEST_F(Lists, AWebListFetchesEachEntryThroughTheDownload) {
  const std::string server = test::FreshFolder("step_server");
  Pictures(server, {"a b.jpg", "x.jpg"});
  std::vector<std::string> asked;
  // Stands in for the server: takes the last part of the address, decodes it (a%20b.jpg becomes "a
  // b.jpg") and copies that file. The error code keeps a failed copy from throwing, so it counts
  // as a failed download.
  SetUrlDownloadFunction([&](const std::string& url, const std::string& local, const std::atomic<bool>&) {
    asked.push_back(url);
    const std::string name = QUrl::fromPercentEncoding(QByteArray::fromStdString(url.substr(url.rfind('/') + 1)))
                                 .toStdString();
    std::error_code ec;
    return std::filesystem::copy_file(server + name, local, std::filesystem::copy_options::overwrite_existing, ec);
  });
  // Entries starting with 11 name a single file. The middle one, "../..", ends in a part that
  // names no file.
  test::WriteFileBytes(list, "sound,/bin/false,x,\r\n11,0,0,0,0,a b.jpg,\r\n11,0,0,0,0,../..,\r\n11,0,0,0,0,x.jpg,\r\n");
  SetRunTempFolderName("lva_tmp_web");
  frame().commandLineSource = 1;
  frame().downloadBaseUrl = "http://pictures.example/show/";
  Play();
  // Playing fetches the first entry alone; the others are asked for only when a step reaches them.
  ASSERT_EQ(asked, std::vector<std::string>{"http://pictures.example/show/a%20b.jpg"});
  EXPECT_TRUE(pairRecords().BothLoaded());
  Send(2069);
  EXPECT_FALSE(pairRecords().BothLoaded()) << "a name that is no file is refused";
  // The count stays at 1: the entry is refused before a download is tried.
  EXPECT_EQ(asked.size(), 1u);
  Send(2069);
  EXPECT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(asked.back(), "http://pictures.example/show/x.jpg");
  EXPECT_EQ(slideShow().nextImageBusy, 0);
}

TEST_F(Lists, AChosenDownloadFileIsReplacedOnlyByAWholeDownload) {
  const std::string server = test::FreshFolder("step_server_choose");
  Pictures(server, {"x.jpg"});
  const std::string chosen = folder + "mine.jpg";
  test::WriteFileBytes(chosen, "my own bytes");
  bool fails = true;
  std::vector<std::string> into;
  // Writes part of a picture before it fails, as a broken connection would. Had the download gone
  // straight into the chosen file, its old content would be lost.
  SetUrlDownloadFunction([&](const std::string&, const std::string& local, const std::atomic<bool>&) {
    into.push_back(local);
    test::WriteFileBytes(local, "half a picture");
    if (fails) return false;
    test::WriteFileBytes(local, test::ReadFileBytes(server + "x.jpg"));
    return true;
  });
  test::WriteFileBytes(list, "11,0,0,0,0,x.jpg,\r\n");
  SetRunTempFolderName("lva_tmp_choose");
  frame().commandLineSource = 1;
  frame().downloadBaseUrl = "http://pictures.example/show/";
  // With this setting the program asks for the file that is to receive the download; the answer
  // comes from ui->names.
  frame().nMenuext = 2;
  t->ui->names = {chosen};
  Play();
  EXPECT_FALSE(pairRecords().BothLoaded());
  EXPECT_EQ(test::ReadFileBytes(chosen), "my own bytes") << "a failed download leaves the chosen file";
  ASSERT_EQ(into.size(), 1u);
  // The download goes to a file of its own, and the chosen one is touched only after it succeeds.
  EXPECT_NE(into[0], chosen);
  fails = false;
  t->ui->names = {chosen};
  // The list has one entry, so the step comes back to it and downloads it again.
  Send(2069);
  EXPECT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(test::ReadFileBytes(chosen), test::ReadFileBytes(server + "x.jpg"));
  ASSERT_EQ(into.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(into[1])) << "moved into place";
  EXPECT_TRUE(t->ui->shown.empty());
}

}  // namespace
}  // namespace lentiva
