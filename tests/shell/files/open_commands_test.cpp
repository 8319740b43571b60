// Opening pairs headless: two JPEG files with the partner question, a pair in
// two folders, one stereo file (MPO, JPS, STJ), a single image, dropped files,
// failed loads, the question about modified pictures and the history.
#include <gtest/gtest.h>

#include "core/temp_folder.h"
#include "formats/das_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/settings.h"
#include "formats/side_by_side.h"
#include "formats/susie_plugin.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "shell/files/open_commands.h"
#include "shell/files/open_dialog_hooks.h"
#include "shell/base/frame_settings.h"
#include "shell/state/window_alignment.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

// Drives the open commands without a real window: each test scripts the user's answers in a
// TestFrame, sends a command number on the window's bus and then reads what the command left
// behind. Results land in state shared by the whole program (pairRecords(), frame(), shell(),
// viewState(), the settings store), so a test sets the fields it depends on first, and some put
// them back at the end. Send runs a command at once, while posted commands wait for DrainPosted;
// t.display lists the display commands that arrived, which tells a sent fit from a posted one.
// This first fixture writes a 120x80 left and a 100x60 right JPEG, and the later ones cover single
// files, start-up plug-ins and the save question.
struct OpenPair : ::testing::Test {
  std::string folder = test::FreshFolder("open_pair");
  std::string left = folder + "view_L.jpg", right = folder + "view_R.jpg";
  void SetUp() override {
    ASSERT_TRUE(test::WriteJpeg(left, test::GradientDib(120, 80, 1).get()));
    ASSERT_TRUE(test::WriteJpeg(right, test::GradientDib(100, 60, 2).get()));
  }
};

TEST_F(OpenPair, LeftFileWithItsPartnerLoadsThePairAndPostsTheFit) {
  TestFrame t;
  t.ui->names = {left};
  t.ui->answers = {platform::IDYES};
  t.window->bus().Send(2000);
  ASSERT_EQ(t.ui->shown.size(), 1u);
  EXPECT_EQ(t.ui->shown[0], "Charger '" + right + "' pour la paire d'images stéréo ?");
  EXPECT_EQ(t.ui->openDialogs[0].title, "Ouvrir l'image Gauche");
  EXPECT_EQ(t.ui->openDialogs[0].templateName, "OPNOPTIONW");
  // The right file is 100x60 on disk, so the 120 and 80 measured below can come only from
  // enlarging it to the left file's size. Measuring the left eye would prove nothing.
  PairRecords& pr = pairRecords();
  ASSERT_TRUE(pr.BothLoaded());
  // Both eyes padded to the larger size.
  EXPECT_EQ(GetDibWidth(pr.stereoPair.right->image.get()), 120);
  EXPECT_EQ(GetDibHeight(pr.stereoPair.right->image.get()), 80);
  EXPECT_EQ(t.window->menuName(), MenuName::Lentiva);
  EXPECT_EQ(frame().toolbarSet, 2);
  EXPECT_EQ(shell().displayMode, 0);
  // The base name is what the two file names share once the eye mark is gone: view_L.jpg and
  // view_R.jpg give view.jpg.
  EXPECT_EQ(frame().pairBaseName, "view.jpg");
  EXPECT_EQ(frame().recentFiles[0].left, left);
  EXPECT_EQ(frame().recentFiles[0].right, right);
  // Code 10 records an entry made of two separate files; the single image test further down gets
  // 25 in the same place.
  EXPECT_EQ(frame().recentFileLayouts[0], 10);
  std::string stored;
  // The store keeps two settings for each entry, the left file under the even number and the right
  // under the odd one, so entry 0 uses FileHistory0 and FileHistory1.
  ReadSettingString("FileHistory1", stored);
  EXPECT_EQ(stored, right);
  EXPECT_TRUE(t.display.empty()) << "the fit is posted, not sent";
  t.window->bus().DrainPosted();
  EXPECT_EQ(t.display, std::vector<int>{2003});
}

TEST_F(OpenPair, NoToThePartnerAsksForTheRightFileInTheLeftFolder) {
  TestFrame t;
  // Names are handed out one per dialog: the first answers the left dialog, the second the right
  // dialog that follows the No.
  t.ui->names = {left, right};
  t.ui->answers = {platform::IDNO};
  t.window->bus().Send(2000);
  ASSERT_EQ(t.ui->openDialogs.size(), 2u);
  EXPECT_EQ(t.ui->openDialogs[1].title, "Ouvrir l'image Droite");
  // The dialog gets its folder without the closing slash that the fixture's folder has, so the
  // test adds it before comparing.
  EXPECT_EQ(t.ui->openDialogs[1].folder + "/", folder);
  EXPECT_EQ(t.ui->title, "Image Gauche(view_L.jpg)");
  EXPECT_TRUE(pairRecords().BothLoaded());
  // Cancel in the second dialog ends the command with nothing loaded.
  TestFrame u;
  // Only one name is scripted here, so the second dialog finds none left and comes back as
  // cancelled.
  u.ui->names = {left};
  u.ui->answers = {platform::IDNO};
  u.window->bus().Send(2000);
  EXPECT_FALSE(pairRecords().BothLoaded());
}

TEST_F(OpenPair, APartnerInThePreviousRightFolderIsOffered) {
  std::string other = test::FreshFolder("open_pair_other");
  // The copy has the left file's own name: in another folder the partner is looked for under the
  // same name, not under an _R name.
  std::filesystem::copy_file(right, other + "view_L.jpg");
  TestFrame t;
  // The remembered folder is set without its closing slash; the question checked below must still
  // show a well-formed path.
  frame().rightFileFolder = other.substr(0, other.size() - 1);
  t.ui->names = {left};
  // Two questions come in a fixed order. No refuses view_R.jpg beside the left file, then Yes
  // takes view_L.jpg from the remembered right folder.
  t.ui->answers = {platform::IDNO, platform::IDYES};
  t.window->bus().Send(2000);
  ASSERT_EQ(t.ui->shown.size(), 2u);
  EXPECT_EQ(t.ui->shown[1], "Charger '" + other + "view_L.jpg' pour la paire d'images stéréo ?");
  EXPECT_EQ(frame().pairInTwoFolders, 1);
  EXPECT_TRUE(pairRecords().BothLoaded());
}

TEST_F(OpenPair, TwoFilesPickedAtOnceLoadAtOnceAndSwapExchangesTheEyes) {
  TestFrame t;
  // The scripted dialog returns both files from a single selection, so neither the partner
  // question nor a second dialog is due.
  t.ui->pairs = {{left, true, left, right}};
  frame().swapOnLoad = 1;
  t.window->bus().Send(2000);
  EXPECT_TRUE(t.ui->shown.empty());
  PairRecords& pr = pairRecords();
  ASSERT_TRUE(pr.BothLoaded());
  // After a swap the left eye points at the second slot record. Code that wants an eye must go
  // through stereoPair and not assume that slotRecordA is the left one.
  EXPECT_EQ(pr.stereoPair.left, &pr.slotRecordB);
  EXPECT_EQ(shell().eyesSwapped, 1);
  EXPECT_EQ(frame().swapOnLoad, 1) << "kept for the next pair when not from the command line";
}

TEST_F(OpenPair, FailedLoadLeavesNothingOpenAndClearsTheHistoryFlag) {
  std::string bad = folder + "broken.jpg";
  FILE* f = fopen(bad.c_str(), "wb");
  fputs("not a picture", f);
  fclose(f);
  TestFrame t;
  // The left file is a good JPEG and only the right one is broken, so the failure concerns just
  // one half of the pair.
  frame().recentFiles[1] = {left, bad};
  frame().recentFileLayouts[1] = 10;
  // The recent entries have consecutive command numbers starting at 2151, so 2152 reopens entry 1.
  t.window->bus().Send(2152);
  ASSERT_EQ(t.ui->shown.size(), 1u);
  EXPECT_EQ(t.ui->shown[0], "Impossible d'ouvrir l'image");
  // One bad file empties the whole pair: the first slot may keep neither its loaded flag nor an
  // image, or later commands would work on half a pair.
  EXPECT_FALSE(pairRecords().slotRecordA.loaded);
  EXPECT_FALSE(pairRecords().slotRecordA.image);
  // Reopening from the history must not leave this flag set when the load fails, because the frame
  // state outlives the command.
  EXPECT_EQ(frame().suppressHistoryUpdate, 0);
  EXPECT_EQ(t.window->menuName(), MenuName::Syoki) << "a failed load keeps the menu";
}

// A file the door would not open is named with the door's reason; a file
// that opened and is no picture keeps the plain message.
TEST_F(OpenPair, AFileTheDoorRefusesIsSaidWithItsReason) {
  // Opening a FIFO for reading normally blocks until a writer appears, so a load that did not
  // refuse it beforehand would hang the test instead of failing it.
  const std::string fifo = test::MakeFifo(folder + "fifo.jpg");
  ASSERT_EQ(fifo, folder + "fifo.jpg");
  const std::string broken = folder + "broken.jpg";
  test::WriteFileBytes(broken, "not a picture");
  // The first line of the message comes from the string resource, so the cases spell out only the
  // reason that follows it. The broken file expects this text alone.
  const std::string cannotOpen = LoadResString(2503);
  // One load that must fail: the names put in the frame state, whether they form a pair, and the
  // exact message expected.
  struct Case {
    const char* name;
    std::string left, right;
    bool pair;
    std::string shown;
  } cases[] = {
      {"one FIFO", "", fifo, false, cannotOpen + "\n« " + fifo + " » n'est pas un fichier ordinaire."},
      {"a pair with a missing left file", folder + "gone_L.jpg", right, true,
       cannotOpen + "\n« " + folder + "gone_L.jpg » : fichier ou dossier introuvable."},
      {"one broken file", "", broken, false, cannotOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFrame t;
    frame().leftFileName = c.left;
    frame().rightFileName = c.right;
    // Both commands take their names from the frame state and open no dialog: 2072 loads left and
    // right as a pair, 2058 loads the single file named in rightFileName.
    t.window->bus().Send(c.pair ? 2072 : 2058);
    ASSERT_EQ(t.ui->shown.size(), 1u);
    EXPECT_EQ(t.ui->shown[0], c.shown);
    EXPECT_FALSE(pairRecords().BothLoaded());
  }
}

TEST_F(OpenPair, AFailedLoadAfterAPairShowsTheEmptyFrame) {
  std::string bad = folder + "broken_L.jpg";
  FILE* f = fopen(bad.c_str(), "wb");
  fputs("not a picture", f);
  fclose(f);
  // Runs the same sequence for both load commands, since each has to clear the view after a
  // failure.
  for (bool pair : {true, false}) {
    TestFrame t(true);
    frame().rightFileName = left;
    frame().leftFileName = left;
    if (pair) {
      frame().rightFileName = right;
      t.window->bus().Send(2072);
    } else {
      t.window->bus().Send(2058);
    }
    t.window->bus().DrainPosted();
    // These four checks make sure a picture is really on show first. Without them the empty state
    // expected after the failure could simply be the state the frame started in.
    ASSERT_TRUE(pairRecords().BothLoaded());
    ASSERT_TRUE(viewState().viewLeftImage || viewState().viewComposedImage);
    ASSERT_NE(t.ui->title, "Lentiva");
    ASSERT_NE(t.window->menuName(), MenuName::Syoki);

    frame().leftFileName = bad;
    // For a pair only the left file is bad and the right one stays good; for a single file the bad
    // name has to be in rightFileName, the one 2058 loads.
    frame().rightFileName = pair ? right : bad;
    t.window->bus().Send(pair ? 2072 : 2058);
    EXPECT_EQ(t.ui->shown.back(), "Impossible d'ouvrir l'image");
    // The view images are separate from the pair records, so they are checked on their own: a
    // failed load that emptied only the records would leave the old picture on screen.
    EXPECT_FALSE(viewState().viewLeftImage);
    EXPECT_FALSE(viewState().viewRightImage);
    EXPECT_FALSE(viewState().viewComposedImage);
    EXPECT_EQ(t.ui->title, "Lentiva");
    for (const std::string& text : t.ui->status) EXPECT_EQ(text, "");
    EXPECT_EQ(t.window->menuName(), MenuName::Syoki);
    EXPECT_EQ(frame().toolbarSet, kStartSet);
    // The next good load installs its menu again.
    frame().leftFileName = left;
    frame().rightFileName = pair ? right : left;
    t.window->bus().Send(pair ? 2072 : 2058);
    EXPECT_TRUE(pairRecords().BothLoaded());
    // The failure put the Syoki menu back, so an open that believed its menu was still installed
    // would leave the wrong one here.
    EXPECT_EQ(t.window->menuName(), MenuName::Lentiva);
  }
}

TEST_F(OpenPair, ARecentEntryReopensWithoutMovingAndClearingEmptiesTheHistory) {
  TestFrame t;
  // A marker entry in first place: if reopening entry 2 moved it to the front, this path would be
  // pushed down and the check on entry 0 would fail.
  frame().recentFiles[0] = {"/a.jpg", ""};
  frame().recentFiles[2] = {left, right};
  frame().recentFileLayouts[2] = 10;
  // 2153 is 2151 + 2 and therefore reopens entry 2.
  t.window->bus().Send(2153);
  EXPECT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(frame().recentFiles[2].left, left);
  EXPECT_EQ(frame().recentFiles[0].left, "/a.jpg");
  t.ui->answers = {platform::IDYES};
  // Clearing the history asks first, which is why a Yes is scripted just before.
  t.window->bus().Send(2149);
  for (const RecentFile& r : frame().recentFiles) EXPECT_TRUE(r.left.empty() && r.right.empty());
  std::string codes;
  ReadSettingString("FileTypeHistory", codes);
  // One code for each of the five entries, each followed by a comma, the last one included.
  EXPECT_EQ(codes, "0,0,0,0,0,");
}

TEST_F(OpenPair, ModifiedPicturesAreKeptWhenTheSaveDoesNotHappen) {
  TestFrame t;
  int saves = 0;
  // The replaced handler only counts calls and leaves imageModified at 1, which is how the command
  // can tell that nothing was saved.
  t.window->bus().SetHandler(2001, [&](int, intptr_t) { ++saves; });  // a save that fails or is cancelled
  frame().imageModified = 1;
  frame().leftLoaded = frame().rightLoaded = 1;  // an edited pair is open
  frame().pairBaseName = "pair.jpg";
  frame().leftFileName = left;
  frame().rightFileName = right;
  t.ui->answers = {platform::IDYES};
  t.window->bus().Send(2072);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(t.ui->shown[0], "Enregistrer l'image modifiée [pair.jpg] ?");
  // Answering Yes is not enough to go on: the flag is still 1 after the save command, so the edits
  // stay and the new pair is not loaded.
  EXPECT_EQ(frame().imageModified, 1);
  EXPECT_FALSE(pairRecords().BothLoaded()) << "the command ended as for Cancel";
  // No gives up the edits: the flag drops to 0 and the same command now loads the pair.
  t.ui->answers = {platform::IDNO};
  t.window->bus().Send(2072);
  EXPECT_EQ(frame().imageModified, 0);
  EXPECT_TRUE(pairRecords().BothLoaded());
}

TEST_F(OpenPair, DroppedFilesOpenThePairInNameOrder) {
  TestFrame t;
  // The files are dropped right first; sorting by name puts view_L.jpg before view_R.jpg, whatever
  // order the drop delivers.
  t.window->openCommands().OpenDroppedFiles({right, left});
  EXPECT_EQ(frame().leftFileName, left);
  EXPECT_EQ(frame().rightFileName, right);
  // The names are already set before this call; the loaded pair and its fit are checked once the
  // queued commands have run.
  t.window->bus().DrainPosted();
  EXPECT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(t.display, std::vector<int>{2003});
  // One dropped file with the start layout "ask" asks for its layout.
  TestFrame u;
  // This 10 is a start layout and means "ask"; it is not the 10 that the history stores for a pair
  // of files.
  frame().startLayout = 10;
  u.window->openCommands().OpenDroppedFiles({test::Corpus("jpeg/hopper.jpg")});
  EXPECT_EQ(u.ui->dialogs, std::vector<std::string>{"FILETYPE"});
}

// Fixture for commands that open one file. The folder is made while the fixture is constructed, so
// it exists before SetUp runs.
struct OpenOne : ::testing::Test {
  // Containers are unpacked through this run's temporary folder, as after start-up.
  void SetUp() override { AdvanceTempFolderNumber(); }
  std::string folder = test::FreshFolder("open_one");
};

TEST_F(OpenOne, StereoFilesSplitIntoBothEyesAndSendTheFit) {
  // A side-by-side JPS, an STJ (half-width side by side), a DAS container and the corpus MPO.
  ASSERT_TRUE(test::WriteJpeg(folder + "pair.jps", test::GradientDib(160, 60, 3).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "half.jpg", test::GradientDib(80, 60, 4).get()));
  // The STJ is made from an 80x60 picture whose halves are 40 wide. The expected eye width of 80
  // shows that each half is stretched back to full width.
  ASSERT_TRUE(Write3DpicJpeg(folder + "pair.stj", folder + "half.jpg").ok());
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_l.jpg", test::GradientDib(80, 60, 5).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_r.jpg", test::GradientDib(80, 60, 6).get()));
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, folder + "pair.das", folder + "eye_l.jpg", folder + "eye_r.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  // An eye width of 0 means the size is not checked, as for the corpus MPO; the other three files
  // must all give 80x60 eyes.
  struct Case {
    std::string path;
    int eyeWidth, eyeHeight;
  } cases[] = {
      {folder + "pair.jps", 80, 60},
      {folder + "pair.stj", 80, 60},
      {folder + "pair.das", 80, 60},
      {test::Corpus("mpo/frozenpond.mpo"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TestFrame t;
    // Starts from 1 so that the 0 expected after the load shows that opening a stereo file leaves
    // single image mode.
    frame().singleImageMode = 1;  // coming from a single picture
    t.ui->names = {c.path};
    t.window->bus().Send(2019);
    EXPECT_EQ(t.ui->openDialogs[0].title, "Ouvrir une image Stéréo");
    PairRecords& pr = pairRecords();
    ASSERT_TRUE(pr.BothLoaded());
    if (c.eyeWidth) {
      EXPECT_EQ(GetDibWidth(pr.stereoPair.left->image.get()), c.eyeWidth);
      EXPECT_EQ(GetDibHeight(pr.stereoPair.right->image.get()), c.eyeHeight);
    }
    EXPECT_EQ(pr.stereoPair.left->title, std::filesystem::path(c.path).filename().string() + " - Gauche");
    EXPECT_EQ(frame().singleImageMode, 0);
    EXPECT_EQ(t.window->menuName(), MenuName::Lentiva);
    // The queue has not been run at this point, so the command must have been sent directly,
    // unlike the posted fit of a two-file pair.
    EXPECT_EQ(t.display, std::vector<int>{2003}) << "sent at once";
    EXPECT_EQ(frame().recentFiles[0].left, c.path);
    EXPECT_EQ(frame().recentFiles[0].right, "");
  }
}

// A recent file's stored layout code is read to the codes the history keeps:
// one it does not know opens the file side by side, in place of the pair that
// was shown, where it said the file could not be opened.
TEST_F(OpenOne, ARecentFileWithAnUnknownLayoutCodeOpensSideBySide) {
  const std::string jps = folder + "pair.jps";
  ASSERT_TRUE(test::WriteJpeg(jps, test::GradientDib(160, 60, 3).get()));
  // The text in the store and the code that must come out of it. The cases sit on the edges of the
  // accepted codes: 9, 10 and 25 are kept, 20 and 26 become 0, and so do a number too large for 32
  // bits and a letter.
  struct Case {
    std::string stored;
    int held;
  } cases[] = {{"42", 0},  {"-5", 0}, {"99999999999", 0}, {"20", 0}, {"26", 0}, {"x", 0},
               {"1", 1},   {"9", 9},  {"10", 10},         {"25", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    TestFrame t;
    WriteSettingString("FileHistory0", jps);
    WriteSettingString("FileHistory1", "");
    // Only three of the five codes are written. The two that are missing must read as 0, and a bad
    // first code must not disturb the 10 and 7 after it.
    WriteSettingString("FileTypeHistory", c.stored + ",10,7,");
    // The settings are read into a separate FrameState, so the running frame keeps its own history
    // until the entries are copied over below.
    FrameState started;
    StartEnvironment env;
    env.programFolder = folder + "program";
    LoadFrameSettings(started, env);
    EXPECT_EQ(started.recentFileLayouts, (std::array<int, 5>{c.held, 10, 7, 0, 0}));
    // The codes that are kept need no reopening here; the rest of the loop is for those that fell
    // back to 0.
    if (c.held != 0) continue;
    // A pair is shown when the entry is chosen.
    frame().rightFileName = jps;
    t.window->bus().Send(2058);
    ASSERT_TRUE(pairRecords().BothLoaded());
    frame().recentFiles = started.recentFiles;
    frame().recentFileLayouts = started.recentFileLayouts;
    t.window->bus().Send(2151);
    EXPECT_TRUE(t.ui->shown.empty()) << t.ui->shown.front();
    ASSERT_TRUE(pairRecords().BothLoaded());
    // The file is 160x60, so a side by side split gives two eyes of 80x60. A width of 160 would
    // mean the file was opened unsplit.
    EXPECT_EQ(GetDibWidth(pairRecords().stereoPair.left->image.get()), 80) << "side by side";
    EXPECT_EQ(GetDibHeight(pairRecords().stereoPair.left->image.get()), 60);
  }
  platform::StoreDeleteAll();
}

TEST_F(OpenOne, SwappingEyesOfAContainerWithExtremeOffsetsStaysWithinTheImage) {
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_l.jpg", test::GradientDib(40, 30, 5).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_r.jpg", test::GradientDib(40, 30, 6).get()));
  // INT32_MIN has no positive counterpart in 32 bits: negating -2147483648 would need 2147483648,
  // one more than the largest int. The swap has to cope with such offsets.
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, folder + "far.das", folder + "eye_l.jpg", folder + "eye_r.jpg", INT32_MIN,
                          INT32_MIN, JpegEncodeParams{}, NoProgress()),
            1);
  TestFrame t;
  frame().swapOnLoad = 1;
  t.ui->names = {folder + "far.das"};
  t.window->bus().Send(2019);
  ASSERT_TRUE(pairRecords().BothLoaded());
  EXPECT_EQ(shell().eyesSwapped, 1);
  // Both offsets end at the limit kMaxDibSide in size, with opposite signs on the two axes.
  EXPECT_EQ(currentAlignment().alignOffsetX, -kMaxDibSide);
  EXPECT_EQ(currentAlignment().alignOffsetY, kMaxDibSide);
  // The swap choice survives a load, so it is cleared here for whatever runs next in this process.
  frame().swapOnLoad = 0;
}

TEST_F(OpenOne, ASingleImageInstallsTheSingleImageMenuAndShowsItAtTheFit) {
  TestFrame t;
  t.ui->names = {test::Corpus("jpeg/hopper.jpg")};
  t.window->bus().Send(2182);
  EXPECT_EQ(t.ui->openDialogs[0].templateName, "");
  EXPECT_EQ(frame().singleImageMode, 1);
  EXPECT_EQ(t.window->menuName(), MenuName::LentivaSgl);
  EXPECT_EQ(frame().toolbarSet, 1);
  EXPECT_EQ(shell().displayMode, 25);
  // Only the left eye has an image, yet BothLoaded() is true. Code that needs the right image in
  // this mode must test the image itself.
  EXPECT_TRUE(pairRecords().stereoPair.left->image);
  EXPECT_FALSE(pairRecords().stereoPair.right->image);
  EXPECT_TRUE(pairRecords().BothLoaded()) << "both count as loaded";
  EXPECT_EQ(frame().recentFileLayouts[0], 25);
  t.window->bus().DrainPosted();
  EXPECT_EQ(t.display, std::vector<int>{2003});
  // A container's stored alignment is for its two eyes: opened alone, the
  // picture keeps offsets 0 and is shown whole. As a pair it takes them.
  for (bool single : {true, false}) {
    // 2058 obeys the mode found in the frame state, so one file serves both ways: the X offset
    // must be 0 when opened alone and different from 0 as a pair.
    frame().singleImageMode = single ? 1 : 0;
    frame().rightFileName = test::Corpus("mpo/sugarshack.mpo");
    t.window->bus().Send(2058);
    ASSERT_TRUE(pairRecords().BothLoaded());
    EXPECT_EQ(currentAlignment().alignOffsetX == 0, single) << single;
  }
  // The loop ended with the mode at 0, so single image mode is set again before the failing open.
  frame().singleImageMode = 1;
  // A file nothing reads: the message has the path as caption's text and the
  // door's reason, nothing stays open.
  t.ui->names = {folder + "missing.jpg"};
  t.window->bus().Send(2182);
  EXPECT_EQ(t.ui->shown.back(),
            "Impossible d'ouvrir l'image\n« " + folder + "missing.jpg » : fichier ou dossier introuvable.");
  EXPECT_FALSE(pairRecords().stereoPair.left->loaded);
}

TEST_F(OpenOne, ACommandLineOpenQueuesTheStartOptions) {
  TestFrame t;
  frame().rightFileName = test::Corpus("mpo/sugarshack.mpo");
  frame().openedFromCommandLine = 1;
  t.window->bus().Send(2058);
  EXPECT_TRUE(t.display.empty());
  t.window->bus().DrainPosted();
  // The start options take the place of the usual fit: only 1531 arrives, and only once the queue
  // runs.
  EXPECT_EQ(t.display, std::vector<int>{1531});
}

// The start-up loads the import plug-ins of the folder the setting
// "Susie32Plugin" names (by default the program's folder): their formats join
// both open filters, and a file of one opens through it.
struct StartupPlugins : ::testing::Test {
  // The four paths build on one another and members are initialised in the order they are
  // declared, so this order must stay.
  std::string folder = test::FreshFolder("startup_plugins");
  std::string plugins = folder + "plugins/";
  std::string plugin = plugins + "test_picture.spi";
  std::string picture = folder + "grey.tpi";
  void SetUp() override {
    std::filesystem::create_directory(plugins);
    std::filesystem::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", plugin);
    // The copy takes over the mode of the built file, which may be group-writable. The loader
    // refuses such a plug-in, so the mode is fixed explicitly.
    ASSERT_EQ(chmod(plugin.c_str(), 0755), 0);
    // The length 12 is given because the data contains a zero byte, where a string built from the
    // literal alone would end.
    test::WriteFileBytes(picture, std::string("TPI1\x03\x02\x00\x40\x80\xC0\xFF\x10", 12));
  }
  void TearDown() override {
    // The loaded plug-ins are held for the whole process and would otherwise add their formats to
    // the filters seen by later tests.
    UnloadSusiePlugins();
    platform::StoreDeleteAll();
  }
  // The settings load of a start with that setting (none when empty).
  static void Start(const std::string& setting, const std::string& programFolder) {
    // Empties the store first, so a folder named by an earlier call cannot reach this start.
    platform::StoreDeleteAll();
    if (!setting.empty()) WriteSettingString("Susie32Plugin", setting);
    SetRunTempFolderName("lva_tmp_plugins");
    // The loaded frame state is thrown away; the callers look at the plug-ins, which stay loaded
    // after this function returns.
    FrameState started;
    StartEnvironment env;
    env.programFolder = programFolder;
    LoadFrameSettings(started, env);
  }
};

const std::string kPictureFilterStart = "JPG/BMP/TIF/GIF/PNG/JP2 File (*.JPG *.jpg ";
// ";;" separates the entries of a Qt file filter. Plug-in formats come after the built-in ones and
// just before the entry for all files.
const std::string kPluginEntry = ";;Test picture (*.tpi);;All Files (*)";

TEST_F(StartupPlugins, TheSettingsFolderGivesItsFormatsToTheFiltersAndTheLoaders) {
  Start(plugins, folder + "program");
  ASSERT_EQ(susiePlugins().susiePluginCount(), 1);
  EXPECT_EQ(susiePlugins().susieFormatExtensions, std::vector<std::string>{"tpi"});
  for (const std::string& filter : {PictureFilter(), StereoFilter()}) {
    // Guards the subtraction on the next line: a filter shorter than the entry would wrap the
    // unsigned length round.
    ASSERT_GT(filter.size(), kPluginEntry.size());
    EXPECT_EQ(filter.substr(filter.size() - kPluginEntry.size()), kPluginEntry) << filter;
  }
  EXPECT_EQ(PreviewKindOf(picture, susiePlugins().susieFormatExtensions), 9) << "the open dialog's preview";

  TestFrame t;
  t.ui->names = {picture};
  t.window->bus().Send(2182);
  ASSERT_EQ(t.ui->openDialogs.size(), 1u);
  EXPECT_EQ(t.ui->openDialogs[0].filter, StereoFilter());
  const ImageSlot& left = *pairRecords().stereoPair.left;
  ASSERT_TRUE(left.loaded);
  EXPECT_EQ(left.sourceType, ImageSourceType::SusiePlugin);
  EXPECT_EQ(GetDibWidth(left.image.get()), 3);
  EXPECT_EQ(GetDibHeight(left.image.get()), 2);
  EXPECT_TRUE(t.ui->shown.empty());
}

TEST_F(StartupPlugins, WithoutTheSettingThePluginsOfTheProgramFolderLoad) {
  Start("", plugins.substr(0, plugins.size() - 1));
  EXPECT_EQ(susiePlugins().susiePluginCount(), 1);
  EXPECT_EQ(PictureFilter().substr(PictureFilter().size() - kPluginEntry.size()), kPluginEntry);
}

// A plug-in is code run in the program: none from a folder that depends on
// where the program was started, none that someone else may have changed.
TEST_F(StartupPlugins, RelativeFoldersAndPluginsOthersMayWriteLoadNothing) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // The working folder holds a real plugins folder with a loadable plug-in, so a count of 0 means
  // the relative path was refused, not that nothing was found.
  Start("plugins/", "/no/program");
  EXPECT_EQ(susiePlugins().susiePluginCount(), 0);
  // Now the plug-in lies in the working folder itself, where an empty or "./" path would find it.
  std::filesystem::current_path(plugins);
  Start("", "");
  EXPECT_EQ(susiePlugins().susiePluginCount(), 0) << "no folder is not the working folder";
  Start("./", "/no/program");
  EXPECT_EQ(susiePlugins().susiePluginCount(), 0);
  // The working folder belongs to the whole process, so it is put back before other tests run.
  std::filesystem::current_path(before);

  // 0775 differs from the 0755 set up earlier only in the group's write bit, which alone is enough
  // for a refusal.
  ASSERT_EQ(chmod(plugin.c_str(), 0775), 0);
  Start(plugins, "/no/program");
  EXPECT_EQ(susiePlugins().susiePluginCount(), 0) << "a group-writable plug-in";
  // Only the built-in entries are offered.
  for (const std::string& filter : {PictureFilter(), StereoFilter()}) {
    // Everything from the first separator on must be the entry for all files, which leaves no room
    // for a plug-in entry between the two.
    const size_t entries = filter.find(";;");
    ASSERT_NE(entries, std::string::npos);
    EXPECT_EQ(filter.substr(entries), ";;All Files (*)") << filter;
  }
  EXPECT_EQ(PictureFilter().substr(0, kPictureFilterStart.size()), kPictureFilterStart);
  TestFrame t;
  t.ui->names = {picture};
  t.window->bus().Send(2182);
  EXPECT_FALSE(pairRecords().stereoPair.left->loaded);
}

// The one question opening and stepping ask before the changed pair goes.
TEST(SaveChangedPairQuestion, EachAnswerKeepsOrLetsThePairGo) {
  // One answer and its outcome: goes is the function's result, asked and saved say whether the
  // question appeared and the save command was sent, and modifiedAfter is the flag left behind.
  struct Case {
    int modified, answer;
    bool saveSucceeds;
    bool goes, asked, saved;
    int modifiedAfter;
  } cases[] = {
      {0, platform::IDYES, true, true, false, false, 0},
      {1, platform::IDNO, true, true, true, false, 0},
      {1, platform::IDCANCEL, true, false, true, false, 1},
      {1, platform::IDYES, true, true, true, true, 0},
      {1, platform::IDYES, false, false, true, true, 1},  // a cancelled or failed save keeps the edits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modified << " " << c.answer << " " << c.saveSucceeds);
    test::ScriptedUi ui;
    ui.answers = {c.answer};
    frame().imageModified = c.modified;
    frame().pairBaseName = "vue";
    std::vector<int> sent;
    // The callback receives the save command and returns nothing, so the function can learn of a
    // successful save only from imageModified being 0 afterwards.
    const bool goes = AskToSaveChangedPair(ui, [&](int id) {
      sent.push_back(id);
      if (c.saveSucceeds) frame().imageModified = 0;
    });
    EXPECT_EQ(goes, c.goes);
    EXPECT_EQ(ui.shown.size(), c.asked ? 1u : 0u);
    if (c.asked) EXPECT_NE(ui.shown[0].find("vue"), std::string::npos);
    EXPECT_EQ(sent, c.saved ? std::vector<int>{2001} : std::vector<int>{});
    EXPECT_EQ(frame().imageModified, c.modifiedAfter);
  }
  // Both fields are shared with the other tests and are put back to their idle values.
  frame().imageModified = 0;
  frame().pairBaseName.clear();
}

}  // namespace
}  // namespace lentiva
