/*
 * Tests the commands that align a stereo pair (2234) or turn it into a depth map (2266). Pictures
 * with a known turn and shift go into the global pair records, a command runs, and the tests
 * compare the alignment values, images, undo places and messages with what the shift predicts.
 * Some tests run AutoAlignCommands on a fake host that records the ids it sends; those named
 * ThroughTheFrame send ids over a real frame's command bus. Shell state, alignment values and pair
 * records are global, so the fixture resets them around each test.
 */
#include "shell/align/auto_align_commands.h"
#include "shell/align/progress_box.h"
#include "shell/align/align_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include <QKeyEvent>
#include <QTimer>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>

#include "core/temp_folder.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/frame/key_router.h"
#include "shell/base/undo_push.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/display_mode.h"
#include "stereo/control_point_fit.h"
#include "stereo/dialogs/align_result_dialog.h"
#include "stereo/vision_library.h"
#include "platform/file_door.h"
#include "core/settings.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

class AutoAlignCommandsTest : public ::testing::Test {
 protected:
  // The shell state is saved before the aligner fields are changed, so TearDown puts back what was
  // there before the test. The alignment values are cleared by a separate assignment, and a test
  // that needs old offsets sets them after this.
  void SetUp() override {
    AdvanceTempFolderNumber();
    saved_ = shell();
    currentAlignment() = {};
    shell().aligner.featureMatcherKind = 0, shell().aligner.APSpeed = 0, shell().aligner.nReport = 0, shell().aligner.nBarrel = 5100;
    shell().aligner.nNotuserot = 0, shell().aligner.stereoWindowMode = 0, shell().aligner.nAutopara = 0;
    host_.ui = &ui_;
    // Records each id and imitates the part of 2200 these tests depend on. With correctionApplied_
    // set, the image moves to undoImage and a duplicate takes its place, so both places own an
    // image of their own. With it cleared, 2200 leaves images and undo places alone, as when
    // offsets alone are applied.
    services_.onSend = [this](int id, intptr_t) {
      sent_.push_back(id);
      // 2200 with a correction takes an undo step: the images before it go to the undo places.
      if (id == 2200 && correctionApplied_)
        for (ImageSlot* slot : {&pairRecords().slotRecordA, &pairRecords().slotRecordB}) {
          slot->undoImage = std::move(slot->image);
          slot->image = DuplicateDib(slot->undoImage.get());
        }
    };
    host_.pushUndo = [this] { ++undoPushes_; };
    // Runs the work directly on the calling thread, so Run has its result on return and no event
    // loop is needed. Tests about threads or a pair changed meanwhile replace this function.
    host_.runWithProgress = [](const std::function<int(ProgressStop&)>& work) { return work(NoProgress()); };
    host_.showResults = false;
  }
  // The images are released before ResetPair, and the shell state goes back as a whole, so the
  // next test meets neither pictures nor settings of this one.
  void TearDown() override {
    shell() = saved_;
    currentAlignment() = {};
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
    pairRecords().ResetPair();
  }
  // Takes ownership of both images: the caller's pointers are empty afterwards, so a test that
  // needs the originals must duplicate them first. The left path is what the alignment file's name
  // follows from; the default empty path gives the pair no file. Tests on a real frame must also
  // set frame().leftLoaded and rightLoaded, which this does not do.
  void Load(DibPtr left, DibPtr right, const std::string& leftPath = "") {
    PairRecords& r = pairRecords();
    r.ResetPair();
    r.slotRecordA.image = std::move(left), r.slotRecordA.loaded = 1, r.slotRecordA.path = leftPath;
    r.slotRecordB.image = std::move(right), r.slotRecordB.loaded = 1;
  }
  ShellState saved_;
  test::ScriptedUi ui_;
  test::FakeFrameServices services_;
  AutoAlignHost host_{services_};
  std::vector<int> sent_;
  int undoPushes_ = 0;
  bool correctionApplied_ = true;
};

TEST_F(AutoAlignCommandsTest, AlignsThePairAndAppliesTheValues) {
  DibPtr l = test::TexturedEye(320, 240, 8);
  // The right eye is the left one turned by 0.5, at scale 1.0, and shifted by 6 across and 5 down
  // the picture. The alignment must undo this: the vertical offset comes out near -5, and the
  // difference of the two rotations near 5, since rotation values count tenths.
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r));
  currentAlignment().alignOffsetX = 99;
  AutoAlignCommands commands(host_);
  commands.Run(2234);
  EXPECT_EQ(sent_, std::vector<int>{2200});
  EXPECT_NEAR(currentAlignment().alignOffsetY, -5, 1);
  EXPECT_NEAR(currentAlignment().alignRotationL - currentAlignment().alignRotationR, 5, 1);
  // The offsets from before the command belong to the undo step. The old 99 is kept as 99 for the
  // left eye and with the opposite sign, -99, for the right one.
  EXPECT_EQ(pairRecords().slotRecordA.undoOffsetX, 99);
  EXPECT_EQ(pairRecords().slotRecordB.undoOffsetX, -99);
  EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(AutoAlignCommandsTest, TooFewMatchesRestoreTheOffsets) {
  // Eyes of a single colour offer no texture to match, so the alignment ends in its error. The
  // lambda builds a new image at each call because Load takes ownership of both.
  auto flat = [] { return test::FilledEye(64, 48, [](int, int) { return test::Px{50, 50, 50}; }); };
  Load(flat(), flat());
  currentAlignment().alignOffsetX = 7, currentAlignment().alignOffsetY = -3;
  AutoAlignCommands(host_).Run(2234);
  ASSERT_EQ(ui_.shown, std::vector<std::string>{"Auto adjustment error!"});
  // A failed run must not send 2200, which would apply values that were not found.
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(currentAlignment().alignOffsetX, 7);
  EXPECT_EQ(currentAlignment().alignOffsetY, -3);
}

TEST_F(AutoAlignCommandsTest, AStoredFileIsOfferedForReuse) {
  // The file holds offsets only: 2200 takes no undo step, and the step of
  // the edit before keeps its own offsets.
  const std::string dir = test::FreshFolder("align_cmd");
  const std::string left = dir + "a_l.jpg";
  test::WriteFileBytes(left, "x");
  std::filesystem::create_directories(dir + "alignment");
  // The file's place follows from the left picture: a_l.jpg looks for alignment/a_l.alv in the
  // same folder. Its N_Position_V=4 must arrive as a vertical offset of 4, which the two unrelated
  // textures could not give by being matched.
  test::WriteFileBytes(dir + "alignment/a_l.alv", "[Data]\r\nAlignmentValueFile=1\r\nN_Position_V=4\r\n");
  Load(test::TexturedEye(64, 48, 1), test::TexturedEye(64, 48, 2), left);
  // An undo step left by an earlier edit, with its own offset of 12. Had the command stored the
  // current offset there, the check below would find 5.
  pairRecords().slotRecordA.undoImage = test::TexturedEye(64, 48, 3);
  pairRecords().slotRecordA.undoOffsetX = 12;
  correctionApplied_ = false;
  currentAlignment().alignOffsetX = 5;
  ui_.answers = {platform::IDYES};
  AutoAlignCommands(host_).Run(2234);
  EXPECT_EQ(pairRecords().slotRecordA.undoOffsetX, 12);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"Voulez-vous utiliser les fichiers de rapport ?"});
  EXPECT_EQ(currentAlignment().alignOffsetY, 4);
  EXPECT_EQ(sent_, std::vector<int>{2200});
}

TEST_F(AutoAlignCommandsTest, DepthMapReplacesTheRightEye) {
  DibPtr l = test::TexturedEye(96, 64, 3);
  // The right eye is shifted by -6 without a turn, which gives the depth map a plain horizontal
  // difference to work on.
  DibPtr r = test::Transformed(l.get(), 0, 1.0, -6, 0);
  Load(std::move(l), std::move(r));
  // With offsets 6 and 2 the common area of the 96 x 64 eyes is 96 - 6 = 90 wide and 64 - 2 = 62
  // high. Both eyes are cut to that width, and the offsets go to 0 because they are now contained
  // in the images.
  currentAlignment().alignOffsetX = 6, currentAlignment().alignOffsetY = 2;
  AutoAlignCommands(host_).Run(2266);
  EXPECT_EQ(undoPushes_, 1);
  const PackedDib* depth = pairRecords().stereoPair.right->image.get();
  ASSERT_TRUE(depth);
  // The eyes are the common area of the old offsets, shown without them.
  EXPECT_EQ(GetDibWidth(depth), 90);
  EXPECT_EQ(GetDibHeight(depth), 62);
  EXPECT_EQ(GetDibWidth(pairRecords().stereoPair.left->image.get()), 90);
  EXPECT_EQ(currentAlignment().alignOffsetX, 0);
  EXPECT_EQ(currentAlignment().alignOffsetY, 0);
  // One point well inside the 90 x 62 map is sampled; equal red, green and blue show that it is
  // grey and no longer the coloured eye.
  const test::Px p = test::At(depth, 50, 30);
  EXPECT_TRUE(p.r == p.g && p.g == p.b) << "grey";
}

// Alt+A on the frame as the menu sends it: the alignment runs behind its
// progress dialog, the results dialog opens, 2200 bakes the turn into the eyes
// as one undo step, and the offsets are the move's.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameAlignsAppliesAndUndoes) {
  test::TestFrame f;
  shell().aligner.featureMatcherKind = 0, shell().aligner.APSpeed = 0, shell().aligner.nReport = 0, shell().aligner.nBarrel = 5100;
  shell().aligner.nNotuserot = 0, shell().aligner.stereoWindowMode = 0, shell().aligner.nAutopara = 0;
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  // The copies are made before Load takes the images away; they are the reference for the
  // comparison before and after Undo.
  const DibPtr leftBefore = DuplicateDib(l.get()), rightBefore = DuplicateDib(r.get());
  Load(std::move(l), std::move(r));
  frame().leftLoaded = frame().rightLoaded = 1;
  f.window->bus().Send(2234);
  EXPECT_TRUE(f.ui->shown.empty()) << f.ui->shown.front();
  EXPECT_NEAR(currentAlignment().alignOffsetY, -5, 1);
  EXPECT_NEAR(currentAlignment().alignOffsetX, 6, 2);
  ASSERT_TRUE(alignResultDialog());
  // Compares pixels row by row over width * 3 bytes, so padding at the end of a row does not
  // count. This presumes three bytes per pixel. A missing image or a different size counts as not
  // the same, which also keeps memcmp inside both rows.
  auto same = [](const PackedDib* a, const PackedDib* b) {
    if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
    for (int y = 0; y < GetDibHeight(a); ++y)
      if (std::memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
    return true;
  };
  PairRecords& pr = pairRecords();
  // The turn may be shared between the eyes or put into one of them, so it is enough that one eye
  // differs. After Undo, both must be equal to their copies.
  EXPECT_FALSE(same(pr.stereoPair.left->image.get(), leftBefore.get()) &&
               same(pr.stereoPair.right->image.get(), rightBefore.get()))
      << "the turn is baked into the eyes";
  f.window->bus().Send(cmd::kUndo);
  EXPECT_TRUE(same(pr.stereoPair.left->image.get(), leftBefore.get()));
  EXPECT_TRUE(same(pr.stereoPair.right->image.get(), rightBefore.get()));
  // The dialog opened by the command is still there after Undo. The test deletes it so that it
  // does not stay open into the next test.
  delete alignResultDialog();
}

// Y after Alt+A writes the offsets as they are then into the pair's alignment
// file (not into a DAS header, which a JPEG pair has not).
TEST_F(AutoAlignCommandsTest, ThroughTheFrameYWritesTheAlignmentFileAfterAltA) {
  test::TestFrame f;
  shell().aligner.featureMatcherKind = 0, shell().aligner.APSpeed = 0, shell().aligner.nReport = 0, shell().aligner.nBarrel = 5100;
  shell().aligner.nNotuserot = 1, shell().aligner.stereoWindowMode = 0, shell().aligner.nAutopara = 0;
  const std::string dir = test::FreshFolder("align_then_y");
  const std::string alv = dir + "alignment/tree_l.alv";
  std::filesystem::create_directories(dir + "alignment");
  // The file exists beforehand but holds no positions, so those found at the end were written by
  // the commands. Because it exists, the command first asks about reuse, which the IDNO below
  // answers.
  test::WriteFileBytes(alv, "[Data]\r\nAlignmentValueFile=1\r\n");
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r), dir + "tree_l.jpg");
  frame().leftLoaded = frame().rightLoaded = 1;
  f.ui->answers = {platform::IDNO};  // align anew rather than reuse the file
  f.window->bus().Send(2234);
  ASSERT_EQ(f.ui->shown, std::vector<std::string>{"Voulez-vous utiliser les fichiers de rapport ?"});
  f.window->bus().Send(2081);  // one pixel further right by hand
  // The values are read after the step by hand and before Y. If Y wrote the offsets Alt+A had
  // found, the file would differ from these by that step.
  const int x = currentAlignment().alignOffsetX, y = currentAlignment().alignOffsetY;
  f.window->bus().Send(2126);
  // The one message is still the question about reuse, so Y itself showed nothing.
  EXPECT_EQ(f.ui->shown.size(), 1u) << f.ui->shown.back();
  const std::string written = test::ReadFileBytes(alv);
  // The horizontal position is stored with its sign turned, the vertical one as it is: offsets of
  // 7 and -5 give Position_H=-7 and N_Position_V=-5.
  EXPECT_NE(written.find("Position_H=" + std::to_string(-x) + "\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("N_Position_V=" + std::to_string(y) + "\r\n"), std::string::npos) << written;
  EXPECT_NE(f.ui->title.find(alv), std::string::npos) << f.ui->title;
}

// The depth map is an undo step like any edit: the toolbar's Undo comes on.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameTheDepthMapTurnsTheUndoButtonOn) {
  test::TestFrame f;
  DibPtr l = test::TexturedEye(96, 64, 3);
  Load(std::move(l), test::TexturedEye(96, 64, 4));
  frame().leftLoaded = frame().rightLoaded = 1;
  f.window->SetToolbarSet(2);  // the pair's toolbar, with Undo
  // Finds the action by the command id in its data, not by its text or place. It returns null if
  // the toolbar set has no Undo, which is asserted before the button is used.
  auto undoButton = [&f]() -> QAction* {
    for (QAction* a : f.window->toolbar()->actions())
      if (a->data().toInt() == cmd::kUndo) return a;
    return nullptr;
  };
  ASSERT_TRUE(undoButton());
  // The button is switched off first, so finding it enabled at the end proves that the command
  // updated it.
  f.window->UpdateUndoRedoButtons(false, false);
  f.window->bus().Send(2266);
  ASSERT_TRUE(pairRecords().stereoPair.left->undoImage);
  EXPECT_TRUE(undoButton()->isEnabled());
}


// The worker aligns copies: the eyes replaced under it (as a reload would)
// are not read, and its result is not applied to pictures it never saw.
TEST_F(AutoAlignCommandsTest, APairReplacedDuringTheWorkKeepsItsValues) {
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r));
  currentAlignment().alignOffsetX = 99;
  // Replaces both eyes before the work starts, with textures unrelated to those the command was
  // given. The command must notice the exchange when the work returns and drop its result quietly:
  // no 2200, no message, and the old offset of 99 still in place.
  host_.runWithProgress = [](const std::function<int(ProgressStop&)>& work) {
    pairRecords().slotRecordA.image = test::TexturedEye(320, 240, 9);
    pairRecords().slotRecordB.image = test::TexturedEye(320, 240, 10);
    return work(NoProgress());
  };
  AutoAlignCommands(host_).Run(2234);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(currentAlignment().alignOffsetX, 99);
  EXPECT_EQ(currentAlignment().alignRotationL, 0);
  EXPECT_TRUE(ui_.shown.empty());
}

// Memory running out on the worker fails Alt+A as a command: said, the pair
// and the values as they were.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameMemoryRunningOutOnTheWorkerFailsTheCommand) {
  test::TestFrame f;
  Load(test::TexturedEye(64, 48, 1), test::TexturedEye(64, 48, 2));
  frame().leftLoaded = frame().rightLoaded = 1;
  currentAlignment().alignOffsetX = 4;
  // The address is kept, not a copy: the same pointer afterwards means that the image was not even
  // replaced by an equal one.
  const PackedDib* left = pairRecords().stereoPair.left->image.get();
  host_.parent = f.window.get();
  host_.ui = f.ui;
  // Ignores the work it is given and throws in its place, but through the frame's own runner. The
  // exception thus takes the real way from the worker to the command bus, which turns it into the
  // message.
  host_.runWithProgress = [&f](const std::function<int(ProgressStop&)>&) {
    return RunAlignmentOnFrame(*f.window, [](ProgressStop&) -> int { throw std::bad_alloc(); });
  };
  // The handler shares ownership of the commands, so they live as long as the bus can call them.
  // It takes the place of the frame's own handler for 2234, which would not use this host.
  auto commands = std::make_shared<AutoAlignCommands>(host_);
  f.window->bus().SetHandler(2234, [commands](int id, intptr_t) { commands->Run(id); });
  f.window->bus().Send(2234);
  EXPECT_EQ(f.ui->shown, std::vector<std::string>{CommandFailureText(CommandFailure::OutOfMemory)});
  EXPECT_EQ(pairRecords().stereoPair.left->image.get(), left);
  EXPECT_EQ(currentAlignment().alignOffsetX, 4);
  EXPECT_TRUE(sent_.empty());
  // The mark for running pair work must be cleared on the way out of an exception too, or later
  // commands on the pair would stay held back.
  EXPECT_FALSE(f.window->bus().PairWorkRunning());
}

// The depth map that cannot be made says why (the vision module missing, its
// call out of memory or failed), and the eyes and the undo steps stay as they
// were: a failure of the module's call ends only the command.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameADepthMapThatCannotBeMadeSaysWhyAndKeepsThePair) {
  const VisionLibrary* real = Vision();
  ASSERT_TRUE(real);
  // Copies of the real function table with one entry exchanged, so that just the call under test
  // fails. They live on the stack and must outlast the ScopedVisionLibrary that points to them.
  VisionLibrary shortOfMemory = *real, failing = *real;
  shortOfMemory.rgbToGrey = [](const uint8_t*, size_t, int, int, uint8_t*) { return VisionResult::OutOfMemory; };
  failing.rgbToGrey = [](const uint8_t*, size_t, int, int, uint8_t*) { return VisionResult::Failed; };
  struct Case {
    const char* name;
    const VisionLibrary* table;
    std::string said;
  } cases[] = {
      {"missing", nullptr, DepthMapFailureText(DepthMapFailure::MissingFeature)},
      {"out of memory", &shortOfMemory, CommandFailureText(CommandFailure::OutOfMemory)},
      {"failed", &failing, CommandFailureText(CommandFailure::Error)},
  };
  // A missing module must not be reported as a lack of memory; its text names the library file the
  // user has to look for.
  EXPECT_EQ(DepthMapFailureText(DepthMapFailure::MissingFeature).find("Mémoire"), std::string::npos);
  EXPECT_NE(DepthMapFailureText(DepthMapFailure::MissingFeature).find("lentiva-vision.so"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestFrame f;
    Load(test::TexturedEye(96, 64, 3), test::TexturedEye(96, 64, 4));
    frame().leftLoaded = frame().rightLoaded = 1;
    currentAlignment().alignOffsetX = 3;
    const PackedDib* left = pairRecords().stereoPair.left->image.get();
    const PackedDib* right = pairRecords().stereoPair.right->image.get();
    const int undoSteps = undoHistories().undoHistoryCount;
    {
      // The replaced table holds just for this block, so the checks and the next case do not run
      // on it. A null table stands for the missing module.
      ScopedVisionLibrary module(c.table);
      f.window->bus().Send(2266);
    }
    EXPECT_EQ(f.ui->shown, std::vector<std::string>{c.said});
    EXPECT_EQ(pairRecords().stereoPair.left->image.get(), left);
    EXPECT_EQ(pairRecords().stereoPair.right->image.get(), right);
    EXPECT_FALSE(pairRecords().stereoPair.left->undoImage);
    // A depth map takes an undo step when it succeeds. On failure neither the undo place nor the
    // history count may change, so no empty step is left behind.
    EXPECT_EQ(undoHistories().undoHistoryCount, undoSteps);
    EXPECT_EQ(currentAlignment().alignOffsetX, 3);
    EXPECT_FALSE(f.window->bus().Running());
  }
  // With the module the same command makes its map.
  test::TestFrame f;
  Load(test::TexturedEye(96, 64, 3), test::TexturedEye(96, 64, 4));
  frame().leftLoaded = frame().rightLoaded = 1;
  const PackedDib* right = pairRecords().stereoPair.right->image.get();
  f.window->bus().Send(2266);
  EXPECT_TRUE(f.ui->shown.empty()) << f.ui->shown.front();
  // The same command succeeds after three failures, so none of them left the bus or the module
  // unusable. A new address for the right image shows that the map was put in.
  EXPECT_NE(pairRecords().stereoPair.right->image.get(), right);
}

// Alt+A whose vision routine runs out of memory says the lack of memory, not
// a failed alignment; any other failure of the routine stays the alignment's
// own error. The pair and the offsets are as they were.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameAVisionRoutineShortOfMemorySaysSo) {
  const VisionLibrary* real = Vision();
  ASSERT_TRUE(real);
  VisionLibrary shortOfMemory = *real, failing = *real;
  // The lambda has no captures and so converts to the plain function pointer of the table. The
  // resize is a step of the matching, so its result code has to pass up through the alignment
  // before the command can tell the two causes apart.
  shortOfMemory.resizeGrey = [](const uint8_t*, size_t, int, int, uint8_t*, size_t, int, int, bool) {
    return VisionResult::OutOfMemory;
  };
  failing.resizeGrey = [](const uint8_t*, size_t, int, int, uint8_t*, size_t, int, int, bool) {
    return VisionResult::Failed;
  };
  struct Case {
    const char* name;
    const VisionLibrary* table;
    std::string said;
  } cases[] = {
      {"out of memory", &shortOfMemory, CommandFailureText(CommandFailure::OutOfMemory)},
      {"failed", &failing, "Auto adjustment error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestFrame f;
    shell().aligner.featureMatcherKind = 0, shell().aligner.nReport = 1;
    DibPtr l = test::TexturedEye(320, 240, 8);
    DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
    Load(std::move(l), std::move(r));
    frame().leftLoaded = frame().rightLoaded = 1;
    currentAlignment().alignOffsetX = 3;
    const PackedDib* left = pairRecords().stereoPair.left->image.get();
    {
      ScopedVisionLibrary module(c.table);
      f.window->bus().Send(2234);
    }
    EXPECT_EQ(f.ui->shown, std::vector<std::string>{c.said});
    EXPECT_EQ(pairRecords().stereoPair.left->image.get(), left);
    EXPECT_EQ(currentAlignment().alignOffsetX, 3);
    EXPECT_FALSE(f.window->bus().Running());
  }
}

// The values found are applied even when their file cannot be written, and
// the user reads why the file is missing.
TEST_F(AutoAlignCommandsTest, AValueFileThatCannotBeWrittenIsSaidWithTheReason) {
  const std::string dir = test::FreshFolder("align_unwritten");
  const std::string left = dir + "p_l.jpg";
  test::WriteFileBytes(left, "x");
  const std::string alv = dir + "alignment/p_l.alv";
  // A folder under the file's own name makes writing fail whatever the user's rights are, which
  // taking away write permission would not do for root.
  std::filesystem::create_directories(alv);  // a folder where the file goes
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r), left);
  AutoAlignCommands(host_).Run(2234);
  EXPECT_EQ(sent_, std::vector<int>{2200});
  EXPECT_NEAR(currentAlignment().alignOffsetY, -5, 1);
  ASSERT_EQ(ui_.shown.size(), 1u);
  // The message joins the general sentence with the file layer's own reason, here that the path is
  // not a regular file. The values were applied already, as the 2200 above shows.
  EXPECT_EQ(ui_.shown[0],
            LoadResString(2645) + "\n" + platform::FileStatus::Refused(platform::Refusal::NotRegularFile, alv).Text());
  EXPECT_TRUE(std::filesystem::is_directory(alv));
}

// An exception that left a thread's function would end the program. The runner has to carry it
// over and raise it again for its caller; a normal result, here 7, comes back unchanged.
TEST(AutoAlignWorker, AnExceptionOnTheWorkerIsRaisedOnTheCaller) {
  EXPECT_THROW(RunAlignmentWithProgress(nullptr, [](ProgressStop&) -> int { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_EQ(RunAlignmentWithProgress(nullptr, [](ProgressStop&) { return 7; }), 7);
}

// sendEvent delivers at once, so the effect of the key, if any, has taken place when this returns.
void Press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(target, &release);
}

// Alt+A on the frame, then Space, F6, Ctrl+Right, X and a posted F6 while the
// worker still aligns: none touches the pair; the posted one runs afterwards.
TEST_F(AutoAlignCommandsTest, ThroughTheFrameCommandsWaitWhileTheWorkerAligns) {
  test::TestFrame f;
  KeyRouter router(*f.window);
  shell().aligner.featureMatcherKind = 0, shell().aligner.APSpeed = 0, shell().aligner.nReport = 0, shell().aligner.nBarrel = 5100;
  shell().aligner.nNotuserot = 0, shell().aligner.stereoWindowMode = 0, shell().aligner.nAutopara = 0;
  DibPtr l = test::TexturedEye(320, 240, 8);
  DibPtr r = test::Transformed(l.get(), 0.5, 1.0, 6, 5);
  Load(std::move(l), std::move(r));
  frame().leftLoaded = frame().rightLoaded = 1;
  shell().displayMode = SideBySide;
  const int stepsBefore = undoHistories().undoHistoryCount;
  CommandBus& bus = f.window->bus();

  // The mutex guards go, which the worker waits for and the timer sets. Because the wait tests go
  // itself, a notification sent before the worker begins to wait is not lost.
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  test::FakeFrameServices services;
  // The ids go on to the real bus, unlike the fixture's services, which just record them. 2200
  // therefore really bakes the alignment into the eyes.
  services.onSend = [&bus](int id, intptr_t) { bus.Send(id); };
  AutoAlignHost host{services};
  host.parent = f.window.get();
  host.ui = f.ui;
  host.pushUndo = [&f] { PushFrameUndoState(*f.window); };
  host.showResults = false;
  // The worker waits until the commands were tried.
  host.runWithProgress = [&](const std::function<int(ProgressStop&)>& work) {
    // The lock is released before the alignment begins, as it protects the flag and not the work.
    return RunAlignmentOnFrame(*f.window, [&](ProgressStop& progress) {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return go; });
      lock.unlock();
      return work(progress);
    });
  };
  auto commands = std::make_shared<AutoAlignCommands>(host);
  bus.SetHandler(2234, [commands](int id, intptr_t) { commands->Run(id); });

  bool heldDuringWork = false;
  const PackedDib* leftBefore = pairRecords().stereoPair.left->image.get();
  bool sameDuringWork = false;
  // The timer is set before Send because Send returns when the alignment is over. It fires in the
  // event loop that runs meanwhile, and is also what lets the worker go on: without it the test
  // would hang.
  QTimer::singleShot(0, f.window.get(), [&] {
    heldDuringWork = bus.PairWorkRunning();
    Press(f.window.get(), Qt::Key_Space);
    Press(f.window.get(), Qt::Key_F6);
    Press(f.window.get(), Qt::Key_Right, Qt::ControlModifier);
    bus.Send(2012);  // X, exchange the eyes
    bus.Send(2122);
    bus.Post(2008);
    // The state is noted while the worker is still held. Looking after Send would be too late,
    // since the alignment itself has changed the images by then.
    sameDuringWork = pairRecords().stereoPair.left->image.get() == leftBefore && shell().displayMode == SideBySide;
    {
      std::lock_guard lock(m);
      go = true;
    }
    cv.notify_all();
  });
  bus.Send(2234);
  EXPECT_TRUE(heldDuringWork);
  EXPECT_TRUE(sameDuringWork);
  // 2200 baked the alignment in as the one new step; nothing turned or exchanged the eyes.
  PairRecords& pr = pairRecords();
  EXPECT_EQ(pr.stereoPair.left, &pr.slotRecordA);
  // The new step lies in the slot's undoImage, so the count of histories stays as it was. A
  // command let through in between could have moved it.
  EXPECT_EQ(undoHistories().undoHistoryCount, stepsBefore);
  ASSERT_TRUE(pr.stereoPair.left->undoImage);
  // The undo image has the full width of 320, so it is the eye from before the alignment, not a
  // state in between.
  EXPECT_EQ(GetDibWidth(pr.stereoPair.left->undoImage.get()), 320);
  EXPECT_GT(GetDibWidth(pr.stereoPair.left->image.get()), GetDibHeight(pr.stereoPair.left->image.get())) << "not turned";
  EXPECT_NEAR(currentAlignment().alignOffsetY, -5, 1);
  EXPECT_EQ(shell().displayMode, SideBySide);
  QApplication::processEvents();
  // The posted command was kept in the queue and not dropped; draining it now switches the display
  // mode.
  bus.DrainPosted();
  EXPECT_EQ(shell().displayMode, GrayAnaglyph) << "the posted command ran once the work was done";
}

}  // namespace
}  // namespace lentiva
