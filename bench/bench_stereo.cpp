// Full-size composition of every display mode on a 24-megapixel pair, the
// colour adjustments on 12 megapixels, and a memcpy of the same output bytes
// for comparison.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/photo_eye.h"
#include "core/packed_dib.h"
#include "formats/image_slot.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"
#include "stereo/tone_color.h"

namespace {

using namespace lentiva;

using bench::PhotoEye;

// Composes a stereo pair of 6000 x 4000 eyes in one display mode per case, and runs two colour
// adjustments on a 4240 x 2830 image. The shared source images are function-local statics built on
// first use; main touches the pair and the smaller image before the run, so that making them does
// not land in a timed loop. The pair points at the two slots of its own object, so an Eyes must
// stay where it was constructed: a copy's pair would still point into the original.
struct Eyes {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  Eyes() {
    left.image = PhotoEye(6000, 4000, 0);
    right.image = PhotoEye(6000, 4000, 40);
  }
};

Eyes& eyes() {
  static Eyes e;
  return e;
}

void BM_Compose(benchmark::State& state) {
  const int mode = int(state.range(0));
  ComposeParams params;
  params.anaglyph.colorKind = int(state.range(1));
  int64_t bytes = 0;
  for (auto _ : state) {
    DibPtr out = ComposeStereoOutput(eyes().pair, mode, 0, 0, 0, params);
    // Read from the result because the output size depends on the mode.
    bytes = GetDibTotalSize(out.get());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  // Counts the 24 MP of one eye for each composition, whatever the output size.
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * 24.0, benchmark::Counter::kIsRate);
}

// memcpy of the output bytes of a W x H (24 MP) and a 2W x H (48 MP) result.
void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(GetDibRowBytes(6000, 24)) * 4000 * size_t(state.range(0));
  std::unique_ptr<uint8_t[]> from(new uint8_t[bytes]), to(new uint8_t[bytes]);
  // Writing both buffers first brings their pages in, so page faults stay out of the timed copies.
  std::memset(from.get(), 1, bytes);
  std::memset(to.get(), 0, bytes);
  for (auto _ : state) {
    std::memcpy(to.get(), from.get(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  // Stays at 24 MP for Arg(2) as well, though that copies 144,000,000 bytes instead of 72,000,000.
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * 24.0, benchmark::Counter::kIsRate);
}

DibPtr& TwelveMegapixels() {
  static DibPtr dib = PhotoEye(4240, 2830, 0);
  return dib;
}

void BM_AdjustDibHsl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(AdjustDibHsl(TwelveMegapixels().get(), 120, 20, 30, 10, 0, 1, NoProgress()));
  // 12 is rounded: 4240 x 2830 is 11,999,200 pixels.
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}

void BM_MatchDibColors(benchmark::State& state) {
  // Built on the first call, ahead of the loop, and kept when the library calls the function again
  // to settle its iteration count.
  static DibPtr reference = PhotoEye(4240, 2830, 60);
  for (auto _ : state) benchmark::DoNotOptimize(MatchDibColors(reference.get(), TwelveMegapixels().get(), 30, 10, NoProgress()));
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * 12.0, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Memcpy)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compose)
    ->ArgNames({"mode", "kind"})
    ->Args({SideBySide, 0})
    ->Args({MirrorBoth, 0})
    ->Args({Iz3d, 0})
    ->Args({AboveBelow, 0})
    ->Args({MirrorBothAboveBelow, 0})
    ->Args({AdjustmentView, 0})
    ->Args({InterlacedRows, 0})
    ->Args({GrayAnaglyph, 0})
    ->Args({ColorAnaglyph, ColorRedCyan})
    ->Args({ColorAnaglyph, HalfColorRedCyan})
    ->Args({ColorAnaglyph, ColorYellowBlue})
    ->Args({ColorAnaglyph, Optimized})
    ->Args({ColorAnaglyph, GhostReduced})
    ->Args({ColorAnaglyph, Dubois})
    ->Args({SharpLcd, 0})
    ->Args({DlpTv, 0})
    ->Args({SingleImage, 0})
    ->Args({LeftOnly, 0})
    ->Args({InterlacedColumns, 0})
    ->Args({FreeViewLeftRightLeft, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustDibHsl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchDibColors)->Unit(benchmark::kMillisecond);

}  // namespace
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Make the input images before timing anything.
  eyes();
  // Called only to construct the static, which then lives until the program exits.
  TwelveMegapixels();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
