// The alignment and colour dialogs on a 2 x 12 MP pair in the offscreen main
// window, each step to its repainted dialog or view, beside its floor in the
// same run:
// - easy adjustment: a geometry step and a position step of the dialog;
// - COLOR: a slider step of one eye's preview, beside the colour change of
//   the preview's pixels alone;
// - ANAGSET: a gamma step, beside the toned anaglyph of the preview alone;
// - ANALUX: an edit step with the ghost-reduced view following, beside the
//   view's rebuild and repaint alone and the composition alone;
// - COLORS: a live apply of one eye (2216) to the repainted view, beside the
//   colour change of the 12 MP eye alone;
// - a nudge (2081/2082) in the red/cyan view, beside the rebuild alone;
// - 2200 with rotation, perspective and size on both eyes, beside the 24-bit
//   rotation and perspective chain on both eyes and a plain copy of both eyes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>
#include <cstdlib>
#include <memory>

#include "bench/photo_eye.h"
#include "core/crop_resize.h"
#include "core/geometric_correction.h"
#include "core/progress.h"
#include "core/warp_map.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/easy_adjustment_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/anaglyph.h"
#include "stereo/colour_adjustment.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/dialogs/colour_dialog.h"
#include "stereo/dialogs/easy_adjustment_dialog.h"
#include "stereo/display_mode.h"
#include "stereo/tone_color.h"
#include "stereo/view_builder.h"

#include "bench/window_bench.h"
#include "shell/state/compose_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/stereo_dialog_params.h"

namespace {

using namespace lentiva;

constexpr int kW = 4000, kH = 3000;  // 12 MP per eye


struct Window {
  std::unique_ptr<MainFrame> frame;
  Window() {
    bench::LoadPhotoPair(kW, kH);
    frame = bench::ShownQuietFrame();
    Mode(SideBySide);
  }
  ~Window() {
    frame.reset();
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
  }
  void Mode(int mode) {
    shell().displayMode = mode;
    frame->bus().Send(2003);  // fitted to the window
    frame->bus().DrainPosted();
    QApplication::processEvents();
  }
  const PackedDib* Left() { return pairRecords().stereoPair.left->image.get(); }
  const PackedDib* Right() { return pairRecords().stereoPair.right->image.get(); }
  void RepaintView() {
    ViewContainer* view = frame->viewContainer();
    for (int i = 0; i < 3; ++i)
      if (view->pane(i)->isVisible()) view->pane(i)->repaint();
  }
};

std::unique_ptr<Window> gWindow;  // made once, gone before the application

Window& TheWindow() {
  if (!gWindow) gWindow = std::make_unique<Window>();
  return *gWindow;
}

// What the screen gets after a change: the posted paints.
void Flush() { QApplication::processEvents(); }

// --- Easy adjustment -------------------------------------------------------

void EasyStep(benchmark::State& state, int slider) {
  Window& w = TheWindow();
  shell().dialogPreviewLeft = w.Left();
  shell().dialogPreviewRight = w.Right();
  int link = 0;
  CameraLink camera(shell());
  EasyAdjustmentDialog dialog(w.frame.get(), EasyAdjustmentSessionOf(shell(), camera), false, link, 0);
  dialog.show();
  Flush();
  bool down = true;
  for (auto _ : state) {
    dialog.ScrollSlider(slider, down ? SliderScrollCode::LineDown : SliderScrollCode::LineUp);
    Flush();
    down = !down;
  }
  dialog.hide();
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
}
void BM_EasyDialogGeometryStep(benchmark::State& state) { EasyStep(state, kEasyRotationL); }
void BM_EasyDialogPositionStep(benchmark::State& state) { EasyStep(state, kEasyPositionH); }
BENCHMARK(BM_EasyDialogGeometryStep)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EasyDialogPositionStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- COLOR -----------------------------------------------------------------

void BM_ColourStep(benchmark::State& state) {
  Window& w = TheWindow();
  shell().dialogPreviewLeft = w.Left();
  shell().dialogPreviewRight = w.Right();
  colourAdjustment() = ColourAdjustmentState{};
  ColourAdjustmentDialog dialog(w.frame.get(), nullptr, DialogPreviewContextOf(shell()));
  dialog.show();
  Flush();
  bool down = true;
  for (auto _ : state) {
    dialog.ScrollSlider(4, down ? SliderScrollCode::LineDown : SliderScrollCode::LineUp);  // the left saturation
    Flush();
    down = !down;
  }
  dialog.hide();
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
}
BENCHMARK(BM_ColourStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dialog's preview is the left eye fitted into 256 x 196.
void BM_ColourStepFloor(benchmark::State& state) {
  Window& w = TheWindow();
  DibPtr scaled = CropResizeDib(NoStatusSink(), w.Left(), 256, 192, OverlapOrigins{}, 0, ResampleQuality::Fast);
  int s = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AdjustDibHsl(scaled.get(), 100, 0, s, 0, 0, 1, NoProgress()));
    s = 1 - s;
  }
}
BENCHMARK(BM_ColourStepFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- ANAGSET ---------------------------------------------------------------

void BM_AnaglyphSettingsStep(benchmark::State& state) {
  Window& w = TheWindow();
  shell().dialogPreviewLeft = w.Left();
  shell().dialogPreviewRight = w.Right();
  AnaglyphTones tones;
  AnaglyphSettingsDialog dialog(w.frame.get(), tones, AnaglyphSettingsRefsOf(shell()), DialogPreviewContextOf(shell()));
  dialog.show();
  Flush();
  bool up = true;
  for (auto _ : state) {
    dialog.SetGamma(false, up ? 101 : 100);
    Flush();
    up = !up;
  }
  state.SetLabel(std::to_string(GetDibWidth(dialog.preview())) + " x " + std::to_string(GetDibHeight(dialog.preview())));
  dialog.hide();
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
}
BENCHMARK(BM_AnaglyphSettingsStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnaglyphSettingsFloor(benchmark::State& state) {
  Window& w = TheWindow();
  shell().dialogPreviewLeft = w.Left();
  shell().dialogPreviewRight = w.Right();
  AnaglyphTones tones;
  int pw = 0, ph = 0;
  {
    AnaglyphSettingsDialog dialog(w.frame.get(), tones, AnaglyphSettingsRefsOf(shell()), DialogPreviewContextOf(shell()));  // the preview's size
    pw = GetDibWidth(dialog.preview()), ph = GetDibHeight(dialog.preview());
  }
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
  DibPtr l = CropResizeDib(NoStatusSink(), w.Left(), pw, ph, OverlapOrigins{}, 0, ResampleQuality::Fast);
  DibPtr r = CropResizeDib(NoStatusSink(), w.Right(), pw, ph, OverlapOrigins{}, 0, ResampleQuality::Fast);
  bool up = true;
  for (auto _ : state) {
    int means[2] = {0, 0};
    benchmark::DoNotOptimize(
        ComposeTonedAnaglyph(l.get(), up ? 101 : 100, 0, &means[0], r.get(), 100, 0, &means[1], 0, 0, shell().optimizedAnaglyphMatrix));
    up = !up;
  }
}
BENCHMARK(BM_AnaglyphSettingsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- ANALUX ----------------------------------------------------------------

QDialog* AntiGhost(Window& w) {
  shell().colorAnaglyphKind = GhostReduced;
  w.frame->bus().Send(1526);  // the ghost-reduced view opens the dialog
  w.frame->bus().DrainPosted();
  Flush();
  for (QDialog* d : w.frame->findChildren<QDialog*>("ANALUX"))
    if (d->isVisible()) return d;
  return nullptr;
}

// A closed ANALUX is deleted at once, so that the next opening finds only its own.
void CloseAntiGhost(QDialog* dialog) {
  dialog->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Flush();
}

void BM_AntiGhostStep(benchmark::State& state) {
  Window& w = TheWindow();
  auto* dialog = dynamic_cast<AntiGhostDialog*>(AntiGhost(w));
  if (!dialog) {
    state.SkipWithError("no ANALUX dialog");
    return;
  }
  dialog->SetEdit(3335, 0);  // from a known value, so that every step changes it
  Flush();
  bool up = true;
  const uint64_t generation = view().imageGeneration;
  for (auto _ : state) {
    dialog->SetEdit(3335, up ? 10 : 0);  // the lightness contrast
    Flush();
    up = !up;
  }
  if (view().imageGeneration - generation != uint64_t(state.iterations()))
    state.SkipWithError(("the view was composed " + std::to_string(view().imageGeneration - generation) + " times").c_str());
  const PackedDib* shown = viewState().viewComposedImage.get();
  state.SetLabel(std::to_string(GetDibWidth(shown)) + " x " + std::to_string(GetDibHeight(shown)));
  CloseAntiGhost(dialog);
}
BENCHMARK(BM_AntiGhostStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step as the colour-anaglyph command would make it (what the dialog
// sent before): a whole rebuild of the view with the dialog's histograms.
void BM_AntiGhostStepByCommand(benchmark::State& state) {
  Window& w = TheWindow();
  QDialog* dialog = AntiGhost(w);
  if (!dialog) {
    state.SkipWithError("no ANALUX dialog");
    return;
  }
  bool up = true;
  for (auto _ : state) {
    shell().antiGhostSettings[0] = up ? 138 : 128;
    w.frame->bus().Send(2009);
    dialog->update();
    Flush();
    up = !up;
  }
  shell().antiGhostSettings[0] = 128;
  CloseAntiGhost(dialog);
}
BENCHMARK(BM_AntiGhostStepByCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AntiGhostViewRebuild(benchmark::State& state) {
  Window& w = TheWindow();
  if (QDialog* dialog = AntiGhost(w)) CloseAntiGhost(dialog);
  for (auto _ : state) {
    w.frame->RebuildView(shell().zoomPercent, shell().displayMode);
    w.RepaintView();
  }
  state.SetLabel("zoom " + std::to_string(shell().zoomPercent));
  w.Mode(SideBySide);
}
BENCHMARK(BM_AntiGhostViewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ghost-reduced composition alone from the view's zoomed eyes, as each
// ANALUX step makes it (the rest of the step is the view's paint and the
// dialog's).
void BM_AntiGhostCompose(benchmark::State& state) {
  Window& w = TheWindow();
  QDialog* dialog = AntiGhost(w);
  if (!dialog) {
    state.SkipWithError("no ANALUX dialog");
    return;
  }
  const ViewState& v = viewState();
  bool up = true;
  for (auto _ : state) {
    shell().antiGhostSettings[0] = up ? 138 : 128;
    benchmark::DoNotOptimize(
        ComposeGhostReducedAnaglyph(v.viewLeftImage.get(), v.viewRightImage.get(), v.viewOverlapOrigins, AnaglyphParamsOf(shell())));
    up = !up;
  }
  shell().antiGhostSettings[0] = 128;
  CloseAntiGhost(dialog);
}
BENCHMARK(BM_AntiGhostCompose)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- COLORS ----------------------------------------------------------------

void BM_ColoursLiveApply(benchmark::State& state) {
  Window& w = TheWindow();
  ColourAdjustmentState& c = colourAdjustment();
  c = ColourAdjustmentState{};
  c.colorDialogVariant = 1;
  shell().dialogPreviewLeft = w.Left();
  shell().dialogPreviewRight = w.Right();
  {
    ColourAdjustmentDialog dialog(w.frame.get(), [&w](int id, intptr_t lParam) { w.frame->bus().Send(id, lParam); }, DialogPreviewContextOf(shell()));
    dialog.show();
    Flush();
    dialog.ScrollSlider(4, SliderScrollCode::LineDown);  // the first apply also takes the undo step
    Flush();
    bool up = true;
    for (auto _ : state) {
      dialog.ScrollSlider(4, up ? SliderScrollCode::LineDown : SliderScrollCode::LineUp);
      Flush();
      up = !up;
    }
    dialog.hide();
  }
  shell().dialogPreviewLeft = shell().dialogPreviewRight = nullptr;
  w.frame->bus().Send(2031);  // back to the pair as it was
  c = ColourAdjustmentState{};
  w.frame->bus().DrainPosted();
  Flush();
}
BENCHMARK(BM_ColoursLiveApply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColoursLiveApplyFloor(benchmark::State& state) {
  Window& w = TheWindow();
  int s = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AdjustDibHsl(w.Left(), 100, 0, s, 0, 0, 0, NoProgress()));
    s = 3 - s;
  }
}
BENCHMARK(BM_ColoursLiveApplyFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Nudge -----------------------------------------------------------------

void BM_Nudge(benchmark::State& state) {
  Window& w = TheWindow();
  w.Mode(ColorAnaglyph);
  shell().colorAnaglyphKind = 0;
  w.frame->RebuildView(shell().zoomPercent, shell().displayMode);
  bool right = true;
  for (auto _ : state) {
    w.frame->bus().Send(right ? 2081 : 2082);
    w.frame->bus().DrainPosted();
    Flush();
    right = !right;
  }
  state.SetLabel("zoom " + std::to_string(shell().zoomPercent));
}
BENCHMARK(BM_Nudge)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NudgeViewRebuild(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    w.frame->RebuildView(shell().zoomPercent, shell().displayMode);
    w.RepaintView();
  }
  w.Mode(SideBySide);
}
BENCHMARK(BM_NudgeViewRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- 2200 ------------------------------------------------------------------

void Corrections() {
  AlignmentValues& a = currentAlignment();
  a = AlignmentValues{};
  a.alignRotationL = 15, a.alignRotationR = -10;          // tenths of a degree
  a.alignPerspectiveVL = 20, a.alignPerspectiveHR = -15;  // both perspectives
  a.alignSizeL = 20, a.alignSizeR = 10;                   // per mille
}

void BM_ApplyCorrections2200(benchmark::State& state) {
  Window& w = TheWindow();
  bool applied = true;
  for (auto _ : state) {
    Corrections();
    w.frame->bus().Send(2200);
    w.frame->bus().DrainPosted();
    Flush();
    state.PauseTiming();
    applied = applied && pairRecords().stereoPair.left->undoImage != nullptr;
    w.frame->bus().Send(2031);  // undo, for the next round
    w.frame->bus().DrainPosted();
    currentAlignment() = AlignmentValues{};
    Flush();
    state.ResumeTiming();
  }
  if (!applied) state.SkipWithError("2200 took no undo step");
}
BENCHMARK(BM_ApplyCorrections2200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The landed 24-bit chain with the same rotations and perspectives, both eyes.
void BM_Apply2200Floor(benchmark::State& state) {
  Window& w = TheWindow();
  DibPtr l = DuplicateDib(w.Left()), r = DuplicateDib(w.Right());
  for (auto _ : state) {
    benchmark::DoNotOptimize(CorrectDibGeometry(l.get(), 0, 15, 0, 20, 0, 0, 0, 0, CameraModelOf(shell()), CorrectionFillOf(shell()), NoProgress()));
    benchmark::DoNotOptimize(CorrectDibGeometry(r.get(), 0, -10, -15, 0, 0, 0, 0, 0, CameraModelOf(shell()), CorrectionFillOf(shell()), NoProgress()));
  }
}
BENCHMARK(BM_Apply2200Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The least 2200 can cost: two new 12 MP eyes written once (fresh memory and a copy).
void BM_Apply2200CopyFloor(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    DibPtr l = DuplicateDib(w.Left()), r = DuplicateDib(w.Right());
    benchmark::DoNotOptimize(l);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Apply2200CopyFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 2200's parts on one 12 MP eye: the identity map and the chained corrections
// on it (which 2200 now runs as one, reading the identity without making it),
// the resample to the enlarged size and the one interpolation of the picture.
const WarpMap* IdentityMap() {
  static WarpMapPtr map = [] {
    WarpMapPtr m = CreateWarpMap(kW, kH);
    FillIdentityWarpMap(m.get());
    return m;
  }();
  return map.get();
}
void BM_WarpPartIdentity(benchmark::State& state) {
  for (auto _ : state) {
    WarpMapPtr m = CreateWarpMap(kW, kH);
    FillIdentityWarpMap(m.get());
    benchmark::DoNotOptimize(m);
  }
}
void BM_WarpPartCorrections(benchmark::State& state) {
  Corrections();
  for (auto _ : state) benchmark::DoNotOptimize(CorrectWarpMapForEye(IdentityMap(), currentAlignment(), CameraModelOf(shell()), false, NoProgress()));
  currentAlignment() = AlignmentValues{};
}
void BM_WarpPartCorrectionsFromIdentity(benchmark::State& state) {
  Corrections();
  const EyeCorrection c = EyeCorrectionOf(currentAlignment(), false);
  for (auto _ : state)
    benchmark::DoNotOptimize(CorrectIdentityWarpMapGeometry(kW, kH, c.barrel, c.rotation, c.perspectiveH,
                                                            c.perspectiveV, c.forceV, 0, 0, c.shift, CameraModelOf(shell()), NoProgress()));
  currentAlignment() = AlignmentValues{};
}
void BM_WarpPartResample(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ResampleWarpMap(IdentityMap(), kW * 102 / 100, kH * 102 / 100, NoProgress()));
}
void BM_WarpPartApply(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) benchmark::DoNotOptimize(ApplyWarpMap(IdentityMap(), w.Left(), WarpFillOf(shell(), runFlags())));
}
BENCHMARK(BM_WarpPartIdentity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WarpPartCorrections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WarpPartCorrectionsFromIdentity)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WarpPartResample)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WarpPartApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return lentiva::bench::RunWindowBenchmarks(argc, argv, [] { gWindow.reset(); });
}
