// The decorations on one 12-megapixel eye (4000 x 3000), each beside its peer
// of the same run: the text band beside a plain copy of the eye, the soft
// border and the keyed overlay beside a bilinear scale to the same size, the
// disc mapping beside the same scale. The ADDTEXT preview step on an
// 800 x 600 frame is timed on its own.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstring>

#include "bench/photo_eye.h"
#include "core/crop_resize.h"
#include "core/decoration_settings.h"
#include "core/disc_map.h"
#include "core/fuzzy_border.h"
#include "core/keyed_overlay.h"
#include "core/progress.h"
#include "core/text_band.h"

namespace lentiva {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const PackedDib* Eye() {
  static DibPtr eye = bench::PhotoEye(kWidth, kHeight, 0);
  return eye.get();
}

TextBandStyle Style() {
  TextBandStyle style;
  LogFont& lf = style.font;
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  lf.lfHeight = 48;
  lf.lfWeight = 700;
  style.ZoneHeight = 80;
  return style;
}

void BM_DuplicateDib(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(DuplicateDib(Eye()));
}
void BM_AddTextBand(benchmark::State& state) {
  const TextBandStyle style = Style();
  for (auto _ : state)
    benchmark::DoNotOptimize(AddTextBand(NoStatusSink(), Eye(), style, BottomRight, 10, 10, 0, "Lentiva 3D"));
}
void BM_CropResizeDibBilinear(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(CropResizeDibBilinear(Eye(), kWidth, kHeight, OverlapOrigins{}, 0));
}
void BM_AddFuzzyBorder(benchmark::State& state) {
  FuzzyBorderStyle style;
  style.fuzzyBorderWidth = 60;
  style.fuzzyBorderCorner = 60;
  for (auto _ : state) benchmark::DoNotOptimize(AddFuzzyBorder(Eye(), OverlapOrigins{}, 0, style));
}
void BM_OverlayDibKeyed(benchmark::State& state) {
  static DibPtr overlay = bench::PhotoEye(1000, 750, 7);
  for (auto _ : state) benchmark::DoNotOptimize(OverlayDibKeyed(Eye(), overlay.get(), 1, {0, 0, 0}));
}
void BM_MapDibToDisc(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MapDibToDisc(Eye(), NoProgress()));
}
void BM_TextPreviewStep(benchmark::State& state) {
  const TextBandStyle style = Style();
  static DibPtr frame = bench::PhotoEye(800, 600, 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        RenderTextBandPreview(NoStatusSink(), frame.get(), style, 800, 600, BottomRight, 10, 10, 0, "Lentiva"));
}

BENCHMARK(BM_DuplicateDib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTextBand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropResizeDibBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFuzzyBorder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayDibKeyed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapDibToDisc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPreviewStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lentiva

// Fonts need a GUI application, offscreen.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
