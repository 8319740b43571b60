// Geometry on a 24-megapixel 24-bit photo: view zoom steps, downscaling, the
// corrections and the warp map. Each reports megapixels of output per second;
// BM_Memcpy copies the same bytes as the baseline of the run.
// Output sizes differ: the rate counts output pixels.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <vector>

#include "core/crop_resize.h"
#include "core/filters.h"
#include "core/geometric_correction.h"
#include "core/progress.h"
#include "core/warp_map.h"

namespace lentiva {
namespace {

// Times each operation on one fixed synthetic photo and turns its output size into a rate. main()
// sets up the allocator, Prepare() fills the shared pictures, and only then do the benchmarks run.
// Operations that return an image go through Run(), which passes the result's size to Report();
// the memcpy and the map composition have loops of their own. Photo() is shared and read-only, so
// calls that need a writable picture take WorkingCopy().
constexpr int kWidth = 6000, kHeight = 4000;

const PackedDib* Photo() {
  static DibPtr photo = [] {
    DibPtr dib = CreateDib(kWidth, kHeight, 24);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = DibRow(dib.get(), y);
      for (int x = 0; x < kWidth * 3; ++x) {
        seed = seed * 1103515245 + 12345;
        // Diagonal bands 40 pixels wide, each 17 above the last and wrapping at 256, plus noise of
        // 0 to 15 from the seed's top four bits. At y = 0, x = 120 is pixel 40, so the byte is 17
        // to 32. A pixel's three bytes share the band but each draws its own noise.
        row[x] = uint8_t((x / 3 + y) / 40 * 17 + (seed >> 28));
      }
    }
    return dib;
  }();
  return photo.get();
}

// A working copy that the corrections may change (they clear its outer ring).
PackedDib* WorkingCopy() {
  // Shared by the rotation and both perspective benchmarks and not renewed between calls, so later
  // calls read what earlier ones left.
  static DibPtr copy = DuplicateDib(Photo());
  return copy.get();
}

}  // namespace

// Builds the photo and its working copy before anything is timed.
void Prepare() {
  Photo();
  WorkingCopy();
}

namespace {

// Passes the total over all iterations, which kIsRate divides by the measured time: 10 iterations
// of 6 MP in 2 seconds give 30 MP/s.
void Report(benchmark::State& state, int64_t outputPixels) {
  state.counters["MP/s"] =
      benchmark::Counter(double(outputPixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
  const size_t bytes = size_t(GetDibTotalSize(Photo()));
  std::vector<uint8_t> target(bytes);
  for (auto _ : state) {
    std::memcpy(target.data(), Photo()->Data(), bytes);
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  Report(state, int64_t(kWidth) * kHeight);
}

// The result is freed at the end of each pass, inside the timing. Only the last size is kept, so
// op must return the same size every time.
template <class Op>
void Run(benchmark::State& state, Op op) {
  int64_t pixels = 0;
  for (auto _ : state) {
    auto out = op();
    benchmark::DoNotOptimize(out.get());
    pixels = int64_t(GetDibWidth(out.get())) * GetDibHeight(out.get());
  }
  Report(state, pixels);
}

void BM_CropResizeNearest50(benchmark::State& state) {
  Run(state, [] {
    return CropResizeDib(NoStatusSink(), Photo(), kWidth / 2, kHeight / 2, {40, 20, 40, 20}, 1,
                                    ResampleQuality::Fast);
  });
}
void BM_CropResizeNearest100(benchmark::State& state) {
  Run(state, [] {
    return CropResizeDib(NoStatusSink(), Photo(), kWidth, kHeight, {40, 20, 40, 20}, 1, ResampleQuality::Fast);
  });
}
void BM_CropResizeBilinear110(benchmark::State& state) {
  Run(state, [] {
    // Multiplying first matters in integer arithmetic: 6000 * 11 / 10 is 6600, whereas 11 / 10
    // alone would be 1.
    return CropResizeDib(NoStatusSink(), Photo(), kWidth * 11 / 10, kHeight * 11 / 10, {40, 20, 40, 20}, 1,
                                    ResampleQuality::High);
  });
}
void BM_CropResizeAverage50(benchmark::State& state) {
  Run(state, [] {
    return CropResizeDib(NoStatusSink(), Photo(), kWidth / 2, kHeight / 2, {40, 20, 40, 20}, 1,
                                    ResampleQuality::High);
  });
}
void BM_ResizeAverageTo1500(benchmark::State& state) {
  Run(state, [] { return ResizeDib(Photo(), 1500, 1000, NoProgress()); });
}
void BM_RotateDibByAngle(benchmark::State& state) {
  Run(state, [] { return RotateDibByAngle(WorkingCopy(), 15, 0, 0, WarpFill{}, NoProgress()); });
}
void BM_CorrectDibBarrel(benchmark::State& state) {
  Run(state, [] { return CorrectDibBarrel(Photo(), 300, NoProgress()); });
}
void BM_CorrectDibPerspectiveH(benchmark::State& state) {
  Run(state, [] { return CorrectDibPerspectiveH(WorkingCopy(), 50, 0, 0, CameraModel{}, WarpFill{}, NoProgress()); });
}
void BM_CorrectDibPerspectiveV(benchmark::State& state) {
  Run(state, [] { return CorrectDibPerspectiveV(WorkingCopy(), 50, 0, 0, 10, CameraModel{}, WarpFill{}, NoProgress()); });
}
void BM_ApplyComposedWarpMap(benchmark::State& state) {
  WarpMapPtr identity = CreateWarpMap(kWidth, kHeight);
  FillIdentityWarpMap(identity.get());
  // Composed before Run(), so only the application of the map is timed; BM_ComposeWarpMap times
  // this same composition.
  WarpMapPtr map = CorrectWarpMapGeometry(identity.get(), 200, 15, 40, 30, 0, 0, 0, 0, CameraModel{}, NoProgress());
  Run(state, [&] { return ApplyWarpMap(map.get(), Photo(), WarpFill{}); });
}
void BM_ComposeWarpMap(benchmark::State& state) {
  WarpMapPtr identity = CreateWarpMap(kWidth, kHeight);
  FillIdentityWarpMap(identity.get());
  // Counts map points, so MP/s here means millions of points, not image pixels.
  int64_t points = 0;
  for (auto _ : state) {
    WarpMapPtr map = CorrectWarpMapGeometry(identity.get(), 200, 15, 40, 30, 0, 0, 0, 0, CameraModel{}, NoProgress());
    benchmark::DoNotOptimize(map.get());
    points = int64_t(map->Width()) * map->Height();
  }
  Report(state, points);
}
void BM_SharpenDib(benchmark::State& state) {
  Run(state, [] { return SharpenDib(Photo(), 30, NoProgress()); });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropResizeNearest50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropResizeNearest100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropResizeBilinear110)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CropResizeAverage50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeAverageTo1500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateDibByAngle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectDibBarrel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectDibPerspectiveH)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CorrectDibPerspectiveV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeWarpMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyComposedWarpMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharpenDib)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lentiva

// Freed images stay in the heap, so that each iteration reuses memory that is
// already mapped: fresh pages cost more than the pixel work in a virtual machine.
int main(int argc, char** argv) {
  // Both limits are 1 GiB, well above the photo's 72,000,000 pixel bytes. They are set before
  // Prepare() because they do not affect blocks already allocated.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  lentiva::Prepare();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
