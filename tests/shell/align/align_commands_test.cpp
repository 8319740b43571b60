/*
 * Runs the alignment and colour commands by number and checks what they leave behind: the pair's
 * images, the current alignment, undo steps, messages and follow-up commands. Most tests use a
 * fixture whose host replaces dialogs, the progress box and command sending with recorders, so a
 * command that sends another, as 2212 sends 2200, ends there. The tests built on a TestFrame send
 * through the window's own bus instead, where such follow-ups do run. The state is global, so the
 * fixture resets it around each test, and a test loads its pair before it runs a command.
 */
#include "shell/align/align_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>

#include "core/settings.h"
#include "shell/align/auto_align_commands.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/undo_push.h"
#include "shell/state/aligner_state.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_tools.h"
#include "stereo/alignment_values.h"
#include "stereo/colour_adjustment.h"
#include "stereo/control_point_fit.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/display_mode.h"
#include "stereo/tone_color.h"
#include "stereo/view_builder.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/scripted_ui.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/progress_fault.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// Compares pixels only: width * 3 bytes of each row, which leaves out the padding at the row's end
// (a 90 pixel row has 270 bytes of pixels in 272). Both images must therefore have 24 bits per
// pixel. A null image equals nothing, not even another null, so a result that was never made
// cannot pass as a match.
bool SameImage(const PackedDib* a, const PackedDib* b) {
  if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (std::memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
  return true;
}

// Stands in for the frame around AlignCommands. Undo steps go to the real undo functions and are
// also counted, so tests can check both that a step was taken and which picture it keeps.
class AlignCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    // Taken after the reset, so TearDown puts back a clean shell and not what an earlier test left
    // in it.
    savedShell_ = shell();
    cropState() = {};
    alignDragState() = {};
    saveState().saveImage.reset();
    // The large nudges move by this step; the expected offsets of the nudge test rest on the 5.
    frame().alignStep = 5;
    frame().nAutoCrop = 0;
    frame().nSharpness = 30;
    host_.ui = &ui_;
    // Sent commands are noted and not carried out. A test that expects 2200 in sent_ thus sees the
    // alignment values as they were handed over, before an apply could use them up.
    services_.onSend = [this](int id, intptr_t param) {
      sent_.push_back(id);
      params_.push_back(param);
    };
    host_.pushUndo = [this] {
      ++pushes_;
      PushUndoState(pairRecords().stereoPair, undoHistories(), 10, {}, frame().imageModified);
    };
    host_.restoreUndo = [] { RestorePushedUndoState(pairRecords().stereoPair, undoHistories()); };
    // The work runs at once on the calling thread and its result is passed on, so everything is
    // finished when Run returns. A test that needs a stop replaces this function.
    host_.runWithProgress = [](const std::function<int(ProgressStop&)>& work) { return work(NoProgress()); };
    host_.runDialog = [this](const std::string& name) {
      ui_.dialogs.push_back(name);
      return 1;
    };
  }
  void TearDown() override {
    shell() = savedShell_;
    test::ResetProgramState();
    saveState().saveImage.reset();
  }
  // Takes over both images. ResetPair comes first, so that slot A is the left eye and slot B the
  // right again, and loops over cases start from a fresh pair. The path only has to be present; no
  // file stands behind it.
  void Load(DibPtr left, DibPtr right) {
    PairRecords& r = pairRecords();
    r.ResetPair();
    r.slotRecordA.image = std::move(left), r.slotRecordA.loaded = 1, r.slotRecordA.path = "/nowhere/p_l.jpg";
    r.slotRecordB.image = std::move(right), r.slotRecordB.loaded = 1;
  }
  const PackedDib* LeftImage() { return pairRecords().stereoPair.left->image.get(); }
  const PackedDib* RightImage() { return pairRecords().stereoPair.right->image.get(); }

  ShellState savedShell_;
  test::ScriptedUi ui_;
  test::FakeFrameServices services_;
  // Built from services_, so it has to stay declared after it.
  AlignHost host_{services_};
  std::vector<int> sent_;
  std::vector<intptr_t> params_;
  int pushes_ = 0;
};

// The offsets add up from row to row, so the order of the table matters. With a step of 5, 2013
// gives y = -5, 2079 takes one more to -6, 2014 adds 5 for -1 and 2080 adds 1 for 0. The x
// commands follow the same pattern, and 2033 sets both offsets back to 0 from x = -5.
TEST_F(AlignCommandsTest, NudgesMoveTheOffsetsByTheirSteps) {
  Load(test::TaggedEye(40, 30, 1), test::TaggedEye(40, 30, 2));
  AlignCommands commands(host_);
  struct Step {
    int id, x, y;
  } steps[] = {{2013, 0, -5}, {2079, 0, -6}, {2014, 0, -1}, {2080, 0, 0}, {2015, 5, 0},
               {2081, 6, 0},  {2016, 1, 0},  {2082, 0, 0},  {2016, -5, 0}, {2033, 0, 0}};
  for (const Step& s : steps) {
    commands.Run(s.id);
    EXPECT_EQ(currentAlignment().alignOffsetX, s.x) << s.id;
    EXPECT_EQ(currentAlignment().alignOffsetY, s.y) << s.id;
  }
  EXPECT_EQ(services_.Count("recompose"), 10);
  // Nudges only compose the view again; none of the ten takes an undo step.
  EXPECT_EQ(pushes_, 0);
  // With a single image there is no second eye to shift against: the offset stays at the 0 that
  // 2033 left, where the nudge would otherwise give -5.
  frame().singleImageMode = 1;
  commands.Run(2013);
  EXPECT_EQ(currentAlignment().alignOffsetY, 0);
}

// Kind 1 fits the right eye to the left, kind 2 the left to the right, and kind 3 brings both to
// the mean. Sizes are thousandths of change: lengths 100 and 30 give 1000 * (100 / 30 - 1) = 2333
// for the right eye, or 1000 * (30 / 100 - 1) = -700 for the left. Rotations are tenths of a
// degree, so 900 is a right angle.
TEST_F(AlignCommandsTest, DragKindsSetRotationAndSizeAndSendTheApply) {
  // Both first points at the image centre: turning about the centre keeps
  // them, so the offsets only follow the kind-0 rule.
  struct Case {
    int kind;
    ToolPoint leftEnd, rightEnd;
    int rotationL, rotationR, sizeL, sizeR;
  } cases[] = {
      {1, {150, 50}, {80, 50}, 0, 0, 0, 2333},         // 100 / 30 truncates
      {2, {150, 50}, {80, 50}, 0, 0, -700, 0},         // 30 / 100
      {1, {50, 150}, {80, 50}, 0, 900, 0, 2333},       // left segment upright
      {3, {150, 50}, {68, 74}, 265, -265, -350, 1166}, // mean 65; 53.1 degrees halved
  };
  for (const Case& c : cases) {
    Load(test::TaggedEye(100, 100, 1), test::TaggedEye(100, 100, 2));
    currentAlignment() = {};
    // A leftover barrel value, to show that the drag clears corrections it does not set itself.
    currentAlignment().alignBarrelL = 7;
    // The crop fields double as the first points here: left and top for the left eye, right and
    // bottom for the right eye. The segments run from them to the second points, so {68, 74} is
    // the step (18, 24) of length 30.
    cropState().CropLeft = 50, cropState().CropTop = 50, cropState().CropRight = 50, cropState().CropBottom = 50;
    alignDragState().alignDragKind = c.kind;
    alignDragState().alignLeftSecondPoint = c.leftEnd;
    alignDragState().alignRightSecondPoint = c.rightEnd;
    sent_.clear();
    AlignCommands(host_).Run(2212);
    const AlignmentValues& a = currentAlignment();
    EXPECT_EQ(a.alignRotationL, c.rotationL) << c.kind;
    EXPECT_EQ(a.alignRotationR, c.rotationR) << c.kind;
    EXPECT_EQ(a.alignSizeL, c.sizeL) << c.kind;
    EXPECT_EQ(a.alignSizeR, c.sizeR) << c.kind;
    EXPECT_EQ(a.alignBarrelL, 0);
    EXPECT_EQ(a.alignOffsetX, 0);
    EXPECT_EQ(sent_, std::vector<int>{2200});
  }
}

// With kind 0 the shift brings the two points together: x is right minus left, 15 - 10 = 5, while
// y is left minus right, 20 - 18 = 2. The view is composed again at once and no apply is sent.
TEST_F(AlignCommandsTest, DragOfOnePointPerEyeShiftsAndAPointSegmentChangesNothing) {
  Load(test::TaggedEye(100, 100, 1), test::TaggedEye(100, 100, 2));
  cropState().CropLeft = 10, cropState().CropTop = 20, cropState().CropRight = 15, cropState().CropBottom = 18;
  AlignCommands commands(host_);
  commands.Run(2212);
  EXPECT_EQ(currentAlignment().alignOffsetX, 5);
  EXPECT_EQ(currentAlignment().alignOffsetY, 2);
  EXPECT_EQ(services_.Count("recompose"), 1);

  // A rotation from before the drag. It has to survive, because a segment without length gives
  // neither an angle nor a ratio; the command must leave before it clears the old values or sends
  // 2200.
  currentAlignment().alignRotationL = 30;
  alignDragState().alignDragKind = 1;
  alignDragState().alignLeftSecondPoint = {40, 20};
  alignDragState().alignRightSecondPoint = {15, 18};  // the right segment has no length
  commands.Run(2212);
  EXPECT_EQ(currentAlignment().alignRotationL, 30);
  EXPECT_TRUE(sent_.empty());
}

// Even with nothing to correct the view is built once, but an undo step here would make the next
// undo appear to do nothing.
TEST_F(AlignCommandsTest, ApplyWithoutCorrectionTakesNoUndoStep) {
  Load(test::TaggedEye(40, 30, 1), test::TaggedEye(40, 30, 2));
  AlignCommands(host_).Run(2200);
  EXPECT_EQ(pushes_, 0);
  EXPECT_EQ(services_.Count("build"), 1);
}

TEST_F(AlignCommandsTest, EnlargementIsCutBackAtTheCentre) {
  // A bright column at 100 and a bright row 100 from the top: enlarged by 2 %
  // they land at 102, and the cut at (10, 8) brings them to 92 and 94.
  Load(test::FilledEye(1000, 800, [](int x, int y) {
         // Each band is five pixels wide, so it keeps a clear middle after resampling. The row
         // goes into green and the column into blue, so each is measured without the other. Rows
         // count from the bottom, hence 699 for 100 from the top.
         return test::Px{0, std::abs(y - 699) <= 2 ? 250 : 0, std::abs(x - 100) <= 2 ? 250 : 0};
       }),
       test::TaggedEye(1000, 800, 2));
  // 20 thousandths make 1000 x 800 into 1020 x 816. The surplus of 20 and 16 is cut half on each
  // side, which is where the 10 and 8 come from.
  currentAlignment().alignSizeL = 20;
  AlignCommands(host_).Run(2200);
  ASSERT_EQ(pushes_, 1);
  const PackedDib* left = LeftImage();
  ASSERT_EQ(GetDibWidth(left), 1000);
  ASSERT_EQ(GetDibHeight(left), 800);
  // The middle of the brightest run along a row and along a column.
  auto middle = [](int n, const std::function<int(int)>& value) {
    int best = 0, first = 0, last = 0;
    // A new maximum restarts the run and an equal value extends it. On a line without any band
    // every value is 0 and the result is the line's middle, 499 of 1000, far enough from 92 to
    // fail.
    for (int i = 0; i < n; ++i) {
      const int v = value(i);
      if (v > best) best = v, first = last = i;
      else if (v == best) last = i;
    }
    return (first + last) / 2;
  };
  EXPECT_NEAR(middle(1000, [&](int x) { return test::At(left, x, 400).b; }), 92, 1);
  EXPECT_NEAR(799 - middle(800, [&](int y) { return test::At(left, 500, y).g; }), 94, 1);
}

// The factor is 1 + size / 1000: -1000 gives 0, -1500 gives -0.5, and 1700000 gives 1701, which
// would turn 40 x 30 into 68040 x 51030. Each is refused with one message before the undo step,
// and the eye keeps its width.
TEST_F(AlignCommandsTest, ImpossibleSizesAreRefusedWithoutAnUndoStep) {
  for (int size : {-1000, -1500, 1700000}) {
    Load(test::TaggedEye(40, 30, 1), test::TaggedEye(40, 30, 2));
    currentAlignment().alignSizeR = size;
    ui_.shown.clear();
    AlignCommands(host_).Run(2200);
    EXPECT_EQ(pushes_, 0) << size;
    EXPECT_EQ(ui_.shown.size(), 1u) << size;
    EXPECT_EQ(GetDibWidth(RightImage()), 40);
  }
}

// Eyes the correction cannot take (not 24 bits) are not said as a lack of
// memory: the pair and its undo steps stay as they were.
TEST_F(AlignCommandsTest, ACorrectionOfEyesItCannotTakeIsNoLackOfMemory) {
  Load(CreateDib(40, 30, 8), CreateDib(40, 30, 8));
  const PackedDib* left = LeftImage();
  currentAlignment().alignRotationL = 40;
  AlignCommands(host_).Run(2200);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{LoadResString(2506)});
  // The same pointer, not just equal pixels: the picture was never replaced.
  EXPECT_EQ(LeftImage(), left);
  EXPECT_FALSE(pairRecords().stereoPair.left->undoImage);
}

TEST_F(AlignCommandsTest, AutoCropKeepsTheAreaValidInBothEyes) {
  Load(test::TaggedEye(120, 90, 1), test::TaggedEye(120, 90, 2));
  frame().nAutoCrop = 1;
  currentAlignment().alignRotationR = 50;
  AlignCommands(host_).Run(2200);
  // The apply writes the area it kept back into the crop state. Both edges belong to it, so the
  // width is right - left + 1. Turning only the right eye must still cut both eyes to the same
  // width.
  const CropState& c = cropState();
  EXPECT_GT(c.CropLeft, 0);
  EXPECT_LT(c.CropRight, 119);
  EXPECT_EQ(GetDibWidth(LeftImage()), c.CropRight - c.CropLeft + 1);
  EXPECT_EQ(GetDibWidth(RightImage()), GetDibWidth(LeftImage()));
  EXPECT_EQ(GetDibHeight(LeftImage()), c.CropBottom - c.CropTop + 1);
}

// 64-bit FNV-1a over the pixel bytes, row by row. Row padding is left out, as its content is no
// part of the picture.
uint64_t HashOf(const PackedDib* d) {
  uint64_t h = 14695981039346656037ull;
  for (int y = 0; y < GetDibHeight(d); ++y) {
    const uint8_t* row = DibRow(d, y);
    for (int i = 0; i < GetDibWidth(d) * 3; ++i) h = (h ^ row[i]) * 1099511628211ull;
  }
  return h;
}

TEST_F(AlignCommandsTest, ApplyWithEveryCorrectionKeepsItsExactResult) {
  // Both eyes through barrel, rotation, both perspectives with a shift and a
  // size each: the warped, padded and cut eyes byte for byte.
  struct Case {
    int sizeL, sizeR, autoCrop;
    int width, height;
    uint64_t left, right;
  };
  const Case cases[] = {
      {20, -15, 1, 310, 230, 0x6610bff62c5c3137, 0x9c83ee94c64b39f6},
      {0, 30, 0, 320, 240, 0x0c1c2bef3e4a9696, 0x5b58d14c68a751f6},
  };
  for (const Case& c : cases) {
    Load(test::NoiseEye(320, 240, 1), test::NoiseEye(320, 240, 2));
    frame().nAutoCrop = c.autoCrop;
    // Auto crop in the first case leaves its area here; the second case must not start from it.
    cropState() = {};
    AlignmentValues& a = currentAlignment();
    a = AlignmentValues{};
    a.alignBarrelL = 40, a.alignBarrelR = -30;
    a.alignRotationL = 15, a.alignRotationR = -10;
    a.alignPerspectiveVL = 20, a.alignPerspectiveHR = -15;
    a.alignPersShiftL = 3;
    a.alignSizeL = c.sizeL, a.alignSizeR = c.sizeR;
    AlignCommands(host_).Run(2200);
    ASSERT_EQ(GetDibWidth(LeftImage()), c.width) << c.sizeR;
    ASSERT_EQ(GetDibHeight(LeftImage()), c.height) << c.sizeR;
    // These values hold only for the exact arithmetic: a different rounding, or another order of
    // the corrections, changes them even where the pictures look alike.
    EXPECT_EQ(HashOf(LeftImage()), c.left) << c.sizeR;
    EXPECT_EQ(HashOf(RightImage()), c.right) << c.sizeR;
  }
}

// The offsets are those of the pair as seen from the left eye, so with the right eye as reference
// (6, -4) is passed as (-6, 4). The reference eye itself must stay unchanged.
TEST_F(AlignCommandsTest, MatchingFromTheRightEyePassesNegatedOffsets) {
  Load(test::NoiseEye(64, 48, 1), test::FilledEye(64, 48, [](int x, int y) { return test::Px{x * 3, y * 4, 90}; }));
  currentAlignment().alignOffsetX = 6, currentAlignment().alignOffsetY = -4;
  AlignCommands commands(host_);
  commands.Run(2256);
  EXPECT_EQ(frame().nAutocolorswap, 1);
  EXPECT_EQ(pushes_, 1);
  const StereoPair& p = pairRecords().stereoPair;
  DibPtr expected = MatchDibColors(p.right->undoImage.get(), p.left->undoImage.get(), -6, 4, NoProgress());
  EXPECT_TRUE(SameImage(LeftImage(), expected.get()));
  EXPECT_TRUE(SameImage(RightImage(), p.right->undoImage.get()));
  // Guards the check above: the right eye is a gradient, so the overlap depends on the offset. If
  // both signs gave the same picture, the match would prove nothing.
  DibPtr wrongSign = MatchDibColors(p.right->undoImage.get(), p.left->undoImage.get(), 6, -4, NoProgress());
  EXPECT_FALSE(SameImage(LeftImage(), wrongSign.get()));
  commands.Run(2215);  // the last reference again
  EXPECT_EQ(pushes_, 2);
  EXPECT_TRUE(SameImage(RightImage(), p.right->undoImage.get()));
}

// The first 2267 only asks for the second pair and sets viewerPanelFirst; the next one finishes
// the sheet, clears the flag and sends the save command 2106. An image in saveImage before that
// would be half a sheet.
TEST_F(AlignCommandsTest, ViewerSheetWaitsForTheSecondPair) {
  Load(test::TaggedEye(200, 150, 1), test::TaggedEye(200, 150, 2));
  AlignCommands commands(host_);
  commands.Run(2267);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"Please specify the 2nd image."});
  EXPECT_FALSE(saveState().saveImage);
  EXPECT_TRUE(commands.viewerPanelFirst);
  commands.Run(2267);
  EXPECT_TRUE(saveState().saveImage);
  EXPECT_FALSE(commands.viewerPanelFirst);
  EXPECT_EQ(sent_, std::vector<int>{2106});
  commands.Run(2268);
  EXPECT_EQ(GetDibWidth(saveState().saveImage.get()), 960);
  EXPECT_EQ(GetDibHeight(saveState().saveImage.get()), 640);
}

// Both special outputs are saved as one plain image: their save dialog is
// titled "Enregister Image", where the stereo save's is "Enregistrer l'image stéréo".
TEST(AlignCommandsFrame, ViewerSheetAndSmallPairSaveDialogsAreTitledAsOneImage) {
  test::TestFrame f;
  PairRecords& r = pairRecords();
  r.slotRecordA.image = test::TaggedEye(200, 150, 1), r.slotRecordA.loaded = 1, r.slotRecordA.path = "/nowhere/p_l.jpg";
  r.slotRecordB.image = test::TaggedEye(200, 150, 2), r.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  f.window->bus().Send(2268);
  ASSERT_EQ(f.ui->saveTitles.size(), 1u);
  EXPECT_EQ(f.ui->saveTitles[0], LoadResString(2695));
  f.window->bus().Send(2267);
  // The first of the two sends opens no save dialog, so only one title is added.
  f.window->bus().Send(2267);
  ASSERT_EQ(f.ui->saveTitles.size(), 2u);
  EXPECT_EQ(f.ui->saveTitles[1], LoadResString(2695));
  // A card image from the print dialog keeps the stereo title.
  saveState().saveImage = test::TaggedEye(40, 30, 3);
  f.window->bus().Send(2106);
  ASSERT_EQ(f.ui->saveTitles.size(), 3u);
  EXPECT_EQ(f.ui->saveTitles[2], LoadResString(2508));
  saveState().saveImage.reset();
}

// The fake aligner reports 5 matches at size 0, too few, and 21 at size 1, which is enough; the 40
// is never asked for. Each try must start with an x offset of 80, the width of the eyes.
TEST_F(AlignCommandsTest, QuickOffsetTriesLargerSizesUntilEnoughPointsMatch) {
  Load(test::TaggedEye(80, 60, 1), test::TaggedEye(80, 60, 2));
  std::vector<int> sizes;
  std::vector<int> counts = {5, 21, 40};
  host_.autoAlign = [&](const std::string&, const PackedDib*, const PackedDib*) {
    sizes.push_back(shell().aligner.quickAlignSize);
    EXPECT_EQ(currentAlignment().alignOffsetX, 80);
    // The size was pushed just before, so size() - 1 is the index of the current try.
    threadAlignerFit().autoAlignMatchCount = counts[sizes.size() - 1];
    return 0;
  };
  AlignCommands(host_).Run(2090);
  EXPECT_EQ(sizes, (std::vector<int>{0, 1}));
  EXPECT_EQ(shell().autoAlignMode, 1);
  EXPECT_EQ(shell().autoAlignRecompute, 0);
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(services_.Count("build"), 1);
}

TEST_F(AlignCommandsTest, CosimaAppliesOrReportsItsError) {
  Load(test::TaggedEye(80, 60, 1), test::TaggedEye(80, 60, 2));
  // The fake returns this variable by reference to the test, so each later assignment sets the
  // outcome of the next run.
  Status result = Status::Failed(kAlignmentFailed);
  int runs = 0;
  host_.cosima = [&](const std::string&, const PackedDib*, const PackedDib*, ProgressStop&, StatusSink&) {
    ++runs;
    return result;
  };
  AlignCommands commands(host_);
  commands.Run(2227);
  EXPECT_EQ(runs, 0) << "only when cosima is there";
  shell().cosimaAvailable = 1;
  commands.Run(2227);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"Cosima error!"});
  EXPECT_TRUE(sent_.empty());
  // A lack of memory is said as one, and the window keeps its values.
  ui_.shown.clear();
  currentAlignment().alignOffsetX = 7;
  result = Status::Failed(kAlignmentOutOfMemory);
  commands.Run(2227);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{CommandFailureText(CommandFailure::OutOfMemory)});
  EXPECT_EQ(currentAlignment().alignOffsetX, 7);
  EXPECT_TRUE(sent_.empty());
  result = Status::Ok();
  commands.Run(2227);
  EXPECT_EQ(sent_, std::vector<int>{2200});
}

// Cosima runs beside the progress box: Annuler ends it, and the pair and its
// offsets stay as they were, without an error box.
TEST_F(AlignCommandsTest, CosimaStoppedFromItsBoxLeavesThePair) {
  Load(test::TaggedEye(80, 60, 1), test::TaggedEye(80, 60, 2));
  shell().cosimaAvailable = 1;
  currentAlignment().alignOffsetX = 7;
  bool ranBeside = false;
  host_.runWithProgress = [&](const std::function<int(ProgressStop&)>& work) {
    ranBeside = true;
    // Already set when the work starts, as if the box had been stopped at once.
    std::atomic<bool> stop{true};
    FlagProgress stopped(stop);
    return work(stopped);
  };
  host_.cosima = [](const std::string&, const PackedDib*, const PackedDib*, ProgressStop& progress, StatusSink&) {
    EXPECT_TRUE(progress.StopRequested());
    // The expected 7 at the end shows that the command puts the offsets back itself. The stop also
    // has to win over the failed status, or an error box would appear.
    currentAlignment().alignOffsetX = 0;  // as the cosima run resets it
    return Status::Failed(kAlignmentFailed);
  };
  AlignCommands(host_).Run(2227);
  EXPECT_TRUE(ranBeside);
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(currentAlignment().alignOffsetX, 7);
}

TEST_F(AlignCommandsTest, ColourCommandReopensForTheOtherLayoutAndAppliesOnce) {
  Load(test::NoiseEye(40, 30, 1), test::NoiseEye(40, 30, 2));
  // A dialogResult of 2 asks for the dialog again in the other layout, and 1 accepts. Only the
  // accepted round may take an undo step and adjust the picture, so two dialogs still give one
  // push.
  std::vector<int> results = {2, 1};
  host_.runDialog = [&](const std::string& name) {
    ui_.dialogs.push_back(name);
    colourAdjustment().colorDialogVariant = 0;
    colourAdjustment().colorAdjustLeft[0] = 150;
    shell().dialogResult = results[ui_.dialogs.size() - 1];
    return 1;
  };
  AlignCommands(host_).Run(2127);
  EXPECT_EQ(ui_.dialogs.size(), 2u);
  EXPECT_EQ(pushes_, 1);
  const StereoPair& p = pairRecords().stereoPair;
  // Adjusted once from the picture in the undo step; applying the value in both rounds would give
  // a different image.
  DibPtr expected = AdjustDibHsl(p.left->undoImage.get(), 150, 0, 0, 0, 0, 0, NoProgress());
  EXPECT_TRUE(SameImage(LeftImage(), expected.get()));
}

// The colour dialog's "Aperçu" with memory running out while it adjusts: no
// undo step is taken and both eyes keep their pictures.
TEST_F(AlignCommandsTest, APreviewThatRunsOutOfMemoryLeavesThePair) {
  Load(test::NoiseEye(40, 30, 1), test::NoiseEye(40, 30, 2));
  colourAdjustment().colorPreviewApplied = 0;
  for (int* v : {colourAdjustment().colorAdjustLeft, colourAdjustment().colorAdjustRight})
    for (int k = 0; k < 5; ++k) v[k] = k == 0 ? 150 : 0;
  const PackedDib* left = LeftImage();
  const PackedDib* right = RightImage();
  AlignCommands commands(host_);
  {
    // Lives only in this block, so the second preview below runs without the fault. The check on
    // raised shows that the exception came from it and the adjustment had really begun.
    test::ProgressFault fault;
    EXPECT_THROW(commands.Run(2216, 2), std::bad_alloc);
    EXPECT_GT(fault.raised, 0);
  }
  EXPECT_EQ(pushes_, 0);
  EXPECT_EQ(LeftImage(), left);
  EXPECT_EQ(RightImage(), right);
  EXPECT_FALSE(pairRecords().stereoPair.left->undoImage);
  EXPECT_EQ(colourAdjustment().colorPreviewApplied, 0);
  // With memory the preview adjusts from the pictures the undo step keeps.
  commands.Run(2216, 2);
  EXPECT_EQ(pushes_, 1);
  // The undo step takes over the original picture itself instead of a copy, which is why left may
  // still be read here.
  EXPECT_EQ(pairRecords().stereoPair.left->undoImage.get(), left);
  DibPtr expected = AdjustDibHsl(left, 150, 0, 0, 0, 0, 0, NoProgress());
  EXPECT_TRUE(SameImage(LeftImage(), expected.get()));
}

// On the frame itself: the commands are wired, 2200 is one undo step.
TEST(AlignCommandsFrameTest, NoAlignCommandIsAStubAndUndoReturnsToTheAlignmentBefore) {
  test::TestFrame f;
  EXPECT_TRUE(f.window->bus().HasOwnerHandler(CommandOwner::Align));
  EXPECT_TRUE(f.window->bus().HasOwnerHandler(CommandOwner::AutoAlign));
  PairRecords& r = pairRecords();
  r.slotRecordA.image = test::NoiseEye(90, 60, 1), r.slotRecordA.loaded = 1;
  r.slotRecordB.image = test::NoiseEye(90, 60, 2), r.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  // Copies, because the apply replaces the pictures in the slots.
  DibPtr left = DuplicateDib(r.slotRecordA.image.get()), right = DuplicateDib(r.slotRecordB.image.get());
  currentAlignment().alignOffsetX = 3;
  currentAlignment().alignRotationL = 40;
  f.window->bus().Send(2200);
  // A nudge takes no undo step of its own, so the single undo below goes back past it to the state
  // before 2200, including the offset of 3.
  f.window->bus().Send(2015);
  EXPECT_FALSE(SameImage(r.stereoPair.left->image.get(), left.get()));
  f.window->bus().Send(cmd::kUndo);
  EXPECT_TRUE(SameImage(r.stereoPair.left->image.get(), left.get()));
  EXPECT_TRUE(SameImage(r.stereoPair.right->image.get(), right.get()));
  EXPECT_EQ(currentAlignment().alignOffsetX, 3);
}

// A curve of the anti-ghost dialog composes the view's zoomed eyes again: the
// same view as the colour-anaglyph command's whole rebuild gives.
TEST(AlignCommandsFrameTest, AntiGhostCurvesRecomposeTheViewAsTheColourCommandWould) {
  test::TestFrame f(true);
  PairRecords& r = pairRecords();
  r.slotRecordA.image = test::NoiseEye(90, 60, 1), r.slotRecordA.loaded = 1;
  r.slotRecordB.image = test::NoiseEye(90, 60, 2), r.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  currentAlignment().alignOffsetX = 4;
  f.window->bus().Send(1526);  // the ghost-reduced view, with its dialog
  // Runs what the command posted, so that the dialog and the view exist before they are looked up.
  f.window->bus().DrainPosted();
  auto* dialog = dynamic_cast<AntiGhostDialog*>(f.window->findChild<QDialog*>("ANALUX"));
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(shell().displayMode, ColorAnaglyph);
  ASSERT_EQ(shell().colorAnaglyphKind, GhostReduced);
  const ViewState& v = viewState();
  const PackedDib* eye = v.viewLeftImage.get();
  // A copy, since the next curve composes the view anew.
  DibPtr before = DuplicateDib(v.viewComposedImage.get());
  dialog->SetEdit(3335, 60);
  dialog->SetEdit(3338, -40);
  EXPECT_EQ(v.viewLeftImage.get(), eye) << "the zoomed eyes are kept";
  DibPtr recomposed = DuplicateDib(v.viewComposedImage.get());
  EXPECT_FALSE(SameImage(recomposed.get(), before.get()));
  // The whole rebuild gives the reference. It must come last, as it may replace the zoomed eyes
  // whose pointer was checked above.
  f.window->bus().Send(2009);
  f.window->bus().DrainPosted();
  EXPECT_TRUE(SameImage(recomposed.get(), v.viewComposedImage.get()));
  dialog->close();
}

}  // namespace
}  // namespace lentiva
