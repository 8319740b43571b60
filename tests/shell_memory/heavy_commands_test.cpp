// Heavy commands of the window with memory running out: each fails as that
// command, says so, leaves the eyes, the undo steps and the modified flag as
// they were, and the next command runs. Memory runs out in two ways: the
// large blocks of operator new are refused (AllocationCap), or the
// operation's first progress report throws as an allocation there would
// (ProgressFault).
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/colour_adjustment.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/shell_memory/allocation_cap.h"
#include "tests/stereo/align_test_support.h"
#include "tests/support/progress_fault.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

constexpr int kW = 320, kH = 240;

std::string Pixels(const PackedDib* dib) {
  if (!dib) return {};
  std::string bytes;
  for (int y = 0; y < GetDibHeight(dib); ++y)
    bytes.append(reinterpret_cast<const char*>(DibRow(dib, y)), size_t(GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib))));
  return std::to_string(GetDibWidth(dib)) + "x" + std::to_string(GetDibHeight(dib)) + bytes;
}

// What a failed command must leave as it found it.
struct PairState {
  const void* leftSlot;
  const PackedDib *left, *right, *undoLeft, *undoRight;
  std::string leftPixels, rightPixels;
  int undoSteps, redoSteps, modified, offsetX, offsetY;
  static PairState Now() {
    const StereoPair& p = pairRecords().stereoPair;
    return {p.left,
            p.left->image.get(),
            p.right->image.get(),
            p.left->undoImage.get(),
            p.right->undoImage.get(),
            Pixels(p.left->image.get()),
            Pixels(p.right->image.get()),
            undoHistories().undoHistoryCount,
            undoHistories().redoHistoryCount,
            frame().imageModified,
            currentAlignment().alignOffsetX,
            currentAlignment().alignOffsetY};
  }
  bool operator==(const PairState&) const = default;
};

// LargeBlocks refuses what operator new is asked for from half an eye's
// pixel count on.
enum class Fault { LargeBlocks, MidOperation };

struct Case {
  const char* name;
  int id;
  intptr_t param;
  Fault fault;
  std::function<void(test::TestFrame&, const std::string& folder)> prepare;
  bool anyFailureText = false;  // the command's own failure message may say it
};

struct HeavyCommands : ::testing::TestWithParam<Case> {};

TEST_P(HeavyCommands, FailAsTheirCommandAndTheProgramGoesOn) {
  const Case& c = GetParam();
  test::TestFrame f;
  const std::string folder = test::FreshFolder("memory");
  PairRecords& pr = pairRecords();
  DibPtr eye = test::TexturedEye(kW, kH, 8);
  pr.slotRecordA.image = DuplicateDib(eye.get()), pr.slotRecordA.loaded = 1, pr.slotRecordA.path = folder + "p_l.jpg";
  pr.slotRecordB.image = test::Transformed(eye.get(), 0.5, 1.0, 6, 5), pr.slotRecordB.loaded = 1;
  pr.slotRecordB.path = folder + "p_r.jpg";
  frame().leftLoaded = frame().rightLoaded = 1;
  frame().imageModified = 0;
  currentAlignment().alignOffsetX = 3;
  c.prepare(f, folder);
  const PairState before = PairState::Now();

  int raised = 0;
  if (c.fault == Fault::LargeBlocks) {
    test::AllocationCap cap(size_t(kW) * kH / 2);
    f.window->bus().Send(c.id, c.param);
    raised = cap.refused();
  } else {
    test::ProgressFault fault;
    f.window->bus().Send(c.id, c.param);
    raised = fault.raised;
  }
  ASSERT_GT(raised, 0) << "memory ran out on the way";
  EXPECT_FALSE(f.window->bus().Running());
  ASSERT_EQ(f.ui->shown.size(), 1u);
  if (!c.anyFailureText) {
    EXPECT_EQ(f.ui->shown[0], CommandFailureText(CommandFailure::OutOfMemory));
  }
  EXPECT_TRUE(PairState::Now() == before) << "the pair and its undo steps as they were";
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing written";

  // With memory the same command works.
  f.ui->shown.clear();
  c.prepare(f, folder);
  f.window->bus().Send(c.id, c.param);
  EXPECT_TRUE(f.ui->shown.empty()) << f.ui->shown.front();
  if (c.id == 2001) EXPECT_FALSE(std::filesystem::is_empty(folder)) << "saved";
  else EXPECT_FALSE(PairState::Now() == before) << "the eyes changed";
}

const Case kCases[] = {
    {"DepthMap", 2266, 0, Fault::LargeBlocks, [](test::TestFrame&, const std::string&) {}},
    {"Resize", 2023, 0, Fault::MidOperation,
     [](test::TestFrame& f, const std::string&) {
       DecorationSettings& d = decorations();
       d.resizeTargetWidth = 80, d.resizeTargetHeight = 60, d.resizeResample = 1, d.resizeAspectMode = 0;
       f.ui->answers = {0};  // the dialog's OK
     }},
    {"Correction", 2200, 0, Fault::MidOperation,
     [](test::TestFrame&, const std::string&) { currentAlignment().alignRotationL = 40; }},
    {"ColourPreview", 2216, 2, Fault::MidOperation,
     [](test::TestFrame&, const std::string&) {
       ColourAdjustmentState& c = colourAdjustment();
       c.colorPreviewApplied = 0;
       for (int* v : {c.colorAdjustLeft, c.colorAdjustRight})
         for (int k = 0; k < 5; ++k) v[k] = k == 0 ? 150 : 0;
     }},
    {"Save", 2001, 0, Fault::MidOperation,
     [](test::TestFrame& f, const std::string& folder) {
       frame().imageModified = 0;
       f.ui->names = {folder + "pair.jpg"};
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(UnderAMemoryLimit, HeavyCommands, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lentiva
