// View building on 12-megapixel eyes (side by side and colour anaglyph, zoom
// 25, 50 and 100, fast and high-quality scaling), and loading a pair of
// 12-megapixel JPEG files into the slots.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/photo_eye.h"
#include "core/packed_dib.h"
#include "formats/image_slot.h"
#include "formats/jpeg_writer.h"
#include "formats/slot_loader.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/view_builder.h"

namespace {

using namespace lentiva;

// Both benchmarks draw their eyes from PhotoEye but feed them in differently. One rebuilds the
// view from a pair held in memory and leaves the result in the global viewState(); the other
// decodes files from disk into new slots. Each prepares its input once, in a function-local
// static, before the timed loop.
constexpr int kWidth = 4000, kHeight = 3000;  // 12 megapixels

using bench::PhotoEye;

// The pair holds the addresses of this object's own slots, so a copied or moved Eyes would still
// point into the old one; use it by reference.
struct Eyes {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  Eyes() {
    left.image = PhotoEye(kWidth, kHeight, 0);
    right.image = PhotoEye(kWidth, kHeight, 40);
    left.loaded = right.loaded = 1;
    left.title = "left.jpg";
    right.title = "right.jpg";
  }
};

// Built on the first call and then shared by all 3 x 2 x 2 = 12 argument combinations.
Eyes& SharedEyes() {
  static Eyes eyes;
  return eyes;
}

// Arguments: zoom, display mode, 1 for high-quality scaling.
void BM_RebuildStereoView(benchmark::State& state) {
  Eyes& eyes = SharedEyes();
  AlignmentValues alignment;
  alignment.alignOffsetX = 40;
  alignment.alignOffsetY = -20;
  ViewParams params;
  params.quality = state.range(2) == 1 ? ResampleQuality::High : ResampleQuality::Fast;
  params.zoomPercent = int(state.range(0)), params.mode = int(state.range(1));
  params.offsetX = alignment.alignOffsetX, params.offsetY = alignment.alignOffsetY;
  for (auto _ : state) {
    RebuildStereoView(NoViewTexts(), NoStatusSink(), eyes.pair, params, viewState());
    benchmark::DoNotOptimize(viewState().viewLeftImage.get());
  }
}
BENCHMARK(BM_RebuildStereoView)
    ->ArgNames({"zoom", "mode", "quality"})
    ->ArgsProduct({{25, 50, 100}, {SideBySide, ColorAnaglyph}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

struct JpegPair {
  std::string folder, left, right;
  JpegPair() {
    folder = (std::filesystem::temp_directory_path() / "lentiva_bench_view").string();
    std::filesystem::create_directories(folder);
    left = folder + "/left.jpg";
    right = folder + "/right.jpg";
    int i = 0;
    for (const std::string& path : {left, right}) {
      // The shift is 0 for the left file and 40 for the right, the same as in Eyes, so the list
      // order matters.
      DibPtr eye = PhotoEye(kWidth, kHeight, 40 * i++);
      RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(eye.get()), kWidth, kHeight);
      SaveRgbAsJpeg(path, rgb.get(), kWidth, kHeight, JpegSaveKind::Colour, 90, JpegEncodeParams{}, NoProgress());
    }
  }
  ~JpegPair() { std::filesystem::remove_all(folder); }
};

void BM_LoadJpegPairIntoSlots(benchmark::State& state) {
  // Google Benchmark may call this function several times while settling the iteration count; the
  // static writes the files only once.
  static JpegPair files;
  for (auto _ : state) {
    // New slots on each pass, so their construction and release are timed along with the decoding.
    ImageSlot left, right;
    left.undoHistory = right.undoHistory = nullptr;
    benchmark::DoNotOptimize(LoadImageIntoSlot(files.left, left, DecodeOptions{}) + LoadImageIntoSlot(files.right, right, DecodeOptions{}));
  }
}
BENCHMARK(BM_LoadJpegPairIntoSlots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
