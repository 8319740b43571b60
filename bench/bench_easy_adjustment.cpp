// The live steps of the easy adjustment on a 2 x 12 MP pair in an 800 x 600
// preview area: a geometry step (both eyes corrected and overlaid), a
// position step (overlay only), and each 8-bit twin beside its 24-bit
// counterpart on an 800 x 600 eye.
#include <benchmark/benchmark.h>

#include "bench/photo_eye.h"
#include "core/geometric_correction.h"
#include "core/progress.h"
#include "stereo/easy_adjustment.h"
#include "stereo/preview_geometry.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// Times two long-lived adjustment models and a set of one-shot corrections. Eye() owns the large
// photos, Model() opens and builds both models on them once, and the step benchmarks then change
// positions, call Refresh() and hand overlay() to the benchmark library so that the result counts
// as used. The models are statics, so positions set by one benchmark are still there when the next
// takes the same model. The grey and colour benchmarks bypass the models and call the correction
// functions directly.
constexpr int kWidth = 4000, kHeight = 3000, kAreaWidth = 800, kAreaHeight = 600;

// The argument only selects an eye: 0 gives the left, anything else the right. The 24 passed to
// PhotoEye is what sets the right eye apart. The statics keep ownership.
const PackedDib* Eye(int shift) {
  static DibPtr left = bench::PhotoEye(kWidth, kHeight, 0);
  static DibPtr right = bench::PhotoEye(kWidth, kHeight, 24);
  return shift ? right.get() : left.get();
}

EasyAdjustment& Model(bool fullSize) {
  static AlignmentValues values;
  static CameraModel camera;
  static EasyAdjustment fit(values, camera), full(values, camera);
  static bool built = false;
  if (!built) {
    for (EasyAdjustment* m : {&fit, &full}) {
      m->Open(Eye(0), Eye(1), false);
      // Set after Open but before Build, so that each model is built with its own setting.
      m->fullSize = m == &full;
      m->Build(kAreaWidth, kAreaHeight);
    }
    built = true;
  }
  return fullSize ? full : fit;
}

void GeometryStep(benchmark::State& state, bool fullSize) {
  EasyAdjustment& m = Model(fullSize);
  int step = 0;
  for (auto _ : state) {
    // Walks 880, 881, up to 919 and back to 880, so each pass changes the rotation while the three
    // positions below stay the same.
    m.SetPosition(kEasyRotationL, 900 + (step++ % 40) - 20);
    m.SetPosition(kEasyPerspectiveVR, 880);
    m.SetPosition(kEasyPerspectiveHL, 910);
    m.SetPosition(kEasyBarrelR, 950);
    m.Refresh();
    benchmark::DoNotOptimize(m.overlay());
  }
}
void BM_EasyGeometryStep(benchmark::State& state) { GeometryStep(state, false); }
void BM_EasyGeometryStepFullSize(benchmark::State& state) { GeometryStep(state, true); }
BENCHMARK(BM_EasyGeometryStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EasyGeometryStepFullSize)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EasyPositionStep(benchmark::State& state) {
  EasyAdjustment& m = Model(false);
  int step = 0;
  for (auto _ : state) {
    m.DragAlignment((step++ % 2) ? 3 : -3, 1);
    m.Refresh();
    benchmark::DoNotOptimize(m.overlay());
  }
}
BENCHMARK(BM_EasyPositionStep)->Unit(benchmark::kMillisecond);

// Twins beside their counterparts on an 800 x 600 eye.
const PackedDib* Small24() {
  static DibPtr eye = bench::PhotoEye(kAreaWidth, kAreaHeight, 0);
  return eye.get();
}
const PackedDib* Small8() {
  static DibPtr grey = ConvertDibToGray(Small24(), 256);
  return grey.get();
}

void BM_TwinAllFour(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CorrectDibGeometryPreview(Small8(), 200, 30, 40, 50, 0, 0, 0, CameraModel{}, PreviewSampling::Bilinear));
}
void BM_ColourAllFour(benchmark::State& state) {
  // Duplicated once, outside the timing, because the correction needs a picture it may change.
  // Small24() must keep its pixels: Small8() is made from it and BM_ColourBarrel reads it.
  DibPtr copy = DuplicateDib(Small24());
  for (auto _ : state) benchmark::DoNotOptimize(CorrectDibGeometry(copy.get(), 200, 30, 40, 50, 0, 0, 0, 0, CameraModel{}, WarpFill{}, NoProgress()));
}
void BM_TwinRotation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RotateGrayDib(Small8(), 30, PreviewSampling::Bilinear));
}
void BM_ColourRotation(benchmark::State& state) {
  DibPtr copy = DuplicateDib(Small24());
  for (auto _ : state) benchmark::DoNotOptimize(RotateDibByAngle(copy.get(), 30, 0, 0, WarpFill{}, NoProgress()));
}
void BM_TwinBarrel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CorrectGrayBarrel(Small8(), 200, PreviewSampling::Bilinear));
}
void BM_ColourBarrel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CorrectDibBarrel(Small24(), 200, NoProgress()));
}
BENCHMARK(BM_TwinAllFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourAllFour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinRotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourRotation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwinBarrel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourBarrel)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lentiva

BENCHMARK_MAIN();
