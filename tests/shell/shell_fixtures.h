// Small real picture files for the shell's tests, and a frame on the
// program's own state with a scripted port, reset for each test.
#pragma once

#include <QApplication>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "formats/jpeg_writer.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/codec_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"
#include "tests/shell/scripted_ui.h"
#include "tests/support/codec_test_support.h"

namespace lentiva::test {

// A 24-bit image with a gradient that differs by `seed`.
inline DibPtr GradientDib(int width, int height, int seed) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = uint8_t(x * 2 + seed);
      row[3 * x + 1] = uint8_t(y * 3 + seed * 7);
      row[3 * x + 2] = uint8_t((x + y + seed * 31) & 0xFF);
    }
  }
  return dib;
}

inline bool WriteJpeg(const std::string& path, const PackedDib* dib) {
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib), GetDibWidth(dib), GetDibHeight(dib));
  return rgb && test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), GetDibWidth(dib), GetDibHeight(dib), JpegSaveKind::Colour, 95, JpegEncodeParamsOf(shell()), NoProgress()));
}

// The program's state back to its start values.
inline void ResetProgramState() {
  frame() = FrameState{};
  PairRecords& pr = pairRecords();
  ClearImageSlot(pr.slotRecordA);
  ClearImageSlot(pr.slotRecordB);
  pr.ResetPair();
  view() = ViewPaneState{};
  ViewState& built = viewState();
  built.viewComposedImage.reset();
  built.viewLeftImage.reset();
  built.viewRightImage.reset();
  ShellState& s = shell();
  s.displayMode = 0;
  s.zoomPercent = 100;
  s.grayAnaglyphKind = s.colorAnaglyphKind = 0;
  s.inputStereoLayout = 0;
  s.nZResample = 0;
  s.eyesSwapped = 0;
  s.iz3dTable.clear();
  s.iz3dLinearTable.clear();
  currentAlignment() = AlignmentValues{};
}

// A shown frame on frame() whose display commands are recorded instead of run
// (unless `runDisplay`).
struct TestFrame {
  explicit TestFrame(bool runDisplay = false) {
    ResetProgramState();
    auto port = std::make_unique<ScriptedUi>();
    ui = port.get();
    window = std::make_unique<MainFrame>(frame(), std::move(port));
    window->resize(1024, 720);
    window->show();
    QApplication::processEvents();
    if (!runDisplay)
      for (int id : {1531, 2002, 2003, 2174, 2186})
        window->bus().SetHandler(id, [this](int id, intptr_t) { display.push_back(id); });
  }
  ~TestFrame() {
    window.reset();
    ResetProgramState();
  }
  ScriptedUi* ui = nullptr;
  std::unique_ptr<MainFrame> window;
  std::vector<int> display;  // display commands that ran (sent or drained)
};

}  // namespace lentiva::test
