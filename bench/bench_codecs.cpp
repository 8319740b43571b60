// Colour reduction and the GIF, PNG and TIFF codecs on a 12-megapixel photo
// (4000 x 3000), each next to ImageMagick's convert doing the same work in the
// same run. convert's times include reading its input (a BMP) and writing its
// output; the "convert_copy" entry times that reading and writing alone, so
// that the net work can be compared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "core/progress.h"
#include "formats/gif_reader.h"
#include "formats/gif_writer.h"
#include "formats/jpeg2000_reader.h"
#include "formats/png_file.h"
#include "formats/tiff_file.h"
#include "platform/process.h"

namespace lentiva {
namespace {

constexpr int kWidth = 4000, kHeight = 3000;

const std::string& WorkFolder() {
  // A fresh folder each run: the writers replace only files this run wrote.
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lentiva_bench_codecs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  return folder;
}

// A 12 MP photo: the test card of the sample corpus enlarged bilinearly,
// with a little sensor-like noise so that it has photo-like colour counts.
const PackedDib* Photo() {
  static DibPtr photo = [] {
    DibPtr card = LoadJpeg2000AsDib(std::string(LENTIVA_TEST_DATA_DIR) + "/corpus/jpeg2000/test-card-lossless.jp2", NoProgress());
    if (!card || GetDibBitCount(card.get()) != 24) std::abort();
    const int sw = GetDibWidth(card.get()), sh = GetDibHeight(card.get());
    DibPtr big = CreateDib(kWidth, kHeight, 24);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y) {
      const double fy = (y + 0.5) * sh / kHeight - 0.5;
      const int y0 = std::clamp(int(fy), 0, sh - 1), y1 = std::min(y0 + 1, sh - 1);
      const double wy = std::clamp(fy - y0, 0.0, 1.0);
      uint8_t* d = DibRow(big.get(), y);
      for (int x = 0; x < kWidth; ++x) {
        const double fx = (x + 0.5) * sw / kWidth - 0.5;
        const int x0 = std::clamp(int(fx), 0, sw - 1), x1 = std::min(x0 + 1, sw - 1);
        const double wx = std::clamp(fx - x0, 0.0, 1.0);
        for (int k = 0; k < 3; ++k) {
          const double v = (1 - wy) * ((1 - wx) * DibRow(card.get(), y0)[3 * x0 + k] + wx * DibRow(card.get(), y0)[3 * x1 + k]) +
                           wy * ((1 - wx) * DibRow(card.get(), y1)[3 * x0 + k] + wx * DibRow(card.get(), y1)[3 * x1 + k]);
          d[3 * x + k] = uint8_t(std::clamp(v + int(rng() % 7) - 3, 0.0, 255.0));
        }
      }
    }
    SaveDibAsBmp(WorkFolder() + "photo.bmp", big.get(), NoProgress());
    return big;
  }();
  return photo.get();
}

const PackedDib* Reduced() {
  static DibPtr reduced = [] {
    DibPtr r = ReduceDibColors(Photo(), ReductionParams{1}, NoProgress());
    SaveDibAsBmp(WorkFolder() + "reduced.bmp", r.get(), NoProgress());
    SaveDibAsGif(WorkFolder() + "reduced.gif", r.get(), NoProgress());
    return r;
  }();
  return reduced.get();
}

std::string Convert() { return std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert"; }

void RunConvert(benchmark::State& state, std::vector<std::string> args) {
  args.insert(args.begin(), Convert());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = platform::RunProgram(args);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (rc != 0) {
      state.SkipWithError("convert failed");
      return;
    }
  }
}

void BM_ReduceColours256(benchmark::State& state) {
  const PackedDib* photo = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(ReduceDibColors(photo, ReductionParams{1}, NoProgress()));
}
void BM_ConvertReduceColours256(benchmark::State& state) {
  Photo();
  RunConvert(state, {WorkFolder() + "photo.bmp", "-dither", "None", "-colors", "256", "BMP3:" + WorkFolder() + "im_reduced.bmp"});
}

void BM_GifEncode(benchmark::State& state) {
  const PackedDib* reduced = Reduced();
  for (auto _ : state) benchmark::DoNotOptimize(SaveDibAsGif(WorkFolder() + "ours.gif", reduced, NoProgress()).ok());
}
void BM_ConvertGifEncode(benchmark::State& state) {
  Reduced();
  RunConvert(state, {WorkFolder() + "reduced.bmp", WorkFolder() + "im.gif"});
}

void BM_GifDecode(benchmark::State& state) {
  Reduced();
  for (auto _ : state) benchmark::DoNotOptimize(LoadGifAsDib(WorkFolder() + "reduced.gif", DecodeOptions{}));
}
void BM_ConvertGifDecode(benchmark::State& state) {
  Reduced();
  RunConvert(state, {WorkFolder() + "reduced.gif", "null:"});
}

void BM_PngWriteLevel9(benchmark::State& state) {
  const PackedDib* photo = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(SaveDibAsPng(WorkFolder() + "ours.png", photo, NoProgress()));
}
void BM_ConvertPngWriteLevel9(benchmark::State& state) {
  Photo();
  // Quality 95: zlib level 9 with adaptive filtering, as libpng's default filters.
  RunConvert(state, {WorkFolder() + "photo.bmp", "-quality", "95", WorkFolder() + "im.png"});
}

void BM_TiffLzwWrite(benchmark::State& state) {
  const PackedDib* photo = Photo();
  for (auto _ : state) benchmark::DoNotOptimize(SaveDibAsTiff(WorkFolder() + "ours.tif", photo, TiffLzw, NoProgress()));
}
void BM_ConvertTiffLzwWrite(benchmark::State& state) {
  Photo();
  RunConvert(state, {WorkFolder() + "photo.bmp", "-compress", "LZW", "-define", "tiff:predictor=2", WorkFolder() + "im.tif"});
}

// Reading the BMP and writing it again: the part of every convert time above that is not the work compared.
void BM_ConvertCopy24(benchmark::State& state) {
  Photo();
  RunConvert(state, {WorkFolder() + "photo.bmp", "BMP3:" + WorkFolder() + "copy.bmp"});
}
void BM_ConvertCopy8(benchmark::State& state) {
  Reduced();
  RunConvert(state, {WorkFolder() + "reduced.bmp", "null:"});
}

BENCHMARK(BM_ReduceColours256)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertReduceColours256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertGifEncode)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertGifDecode)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK(BM_PngWriteLevel9)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertPngWriteLevel9)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_TiffLzwWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertTiffLzwWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ConvertCopy24)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ConvertCopy8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace lentiva

BENCHMARK_MAIN();
