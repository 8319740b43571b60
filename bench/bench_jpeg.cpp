// JPEG codec speed on a 24-megapixel photo-like picture: full-size and
// thumbnail decoding, encoding at quality 95 and the byte-limited save, each
// next to libjpeg-turbo's own djpeg / cjpeg on the same file in the same run.
// The pictures are made at start into a temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/packed_dib.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "platform/process.h"

namespace lentiva {

struct Fixture {
  std::string folder, jpeg, ppm;
  DibPtr image;
  RgbBuffer rgb;
  int width = 0, height = 0;

  Fixture() {
    char pattern[] = "/tmp/lentiva-bench-jpeg-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    jpeg = folder + "/left.jpg";
    ppm = folder + "/left.ppm";
    if (platform::RunProgram({std::string(LENTIVA_BENCH_DIR) + "/make-pair", folder}) != 0 ||
        platform::RunProgram({"djpeg", "-outfile", ppm, jpeg}) != 0)
      std::abort();
    image = LoadJpegAsDib(jpeg, nullptr, nullptr, 0, NoProgress());
    if (!image) std::abort();
    width = GetDibWidth(image.get());
    height = GetDibHeight(image.get());
    rgb = CopyDibBitsToRgb(GetDibBits(image.get()), width, height);
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& Pair() {
  static Fixture fixture;
  return fixture;
}

namespace {

void BM_DecodeFull(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadJpegAsDib(Pair().jpeg, nullptr, nullptr, 0, NoProgress()));
  state.counters["megapixels"] = Pair().width * double(Pair().height) / 1e6;
}

void BM_DjpegFull(benchmark::State& state) {
  for (auto _ : state) platform::RunProgram({"djpeg", "-bmp", "-outfile", "/dev/null", Pair().jpeg});
}

void BM_DecodeThumbnail(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LoadJpegAsDib(Pair().jpeg, nullptr, nullptr, 1, NoProgress()));
}

void BM_DjpegScaled(benchmark::State& state) {
  // djpeg's nearest thumbnail path: DCT scaling by 1/8 (a faster, different method).
  for (auto _ : state) platform::RunProgram({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", Pair().jpeg});
}

void BM_EncodeQuality95(benchmark::State& state) {
  std::string out = Pair().folder + "/q95.jpg";
  for (auto _ : state)
    SaveRgbAsJpeg(out, Pair().rgb.get(), Pair().width, Pair().height, JpegSaveKind::Colour, 95, JpegEncodeParams{}, NoProgress());
}

void BM_CjpegQuality95(benchmark::State& state) {
  std::string out = Pair().folder + "/cjpeg95.jpg";
  for (auto _ : state)
    platform::RunProgram({"cjpeg", "-quality", "95", "-sample", "2x2", "-outfile", out, Pair().ppm});
}

void BM_EncodeWithinSize(benchmark::State& state) {
  std::string out = Pair().folder + "/fit.jpg";
  for (auto _ : state)
    SaveRgbAsJpegWithinSize(out, Pair().rgb.get(), Pair().width, Pair().height, JpegSaveKind::Colour,
                            3 * 1024 * 1024, JpegEncodeParams{}, NoProgress());
  state.counters["quality"] = lastFittedJpegQuality();
}

BENCHMARK(BM_DecodeFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DjpegFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DjpegScaled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodeQuality95)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CjpegQuality95)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodeWithinSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace lentiva

// The pictures are made before the first benchmark, so that no timing includes them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  lentiva::Pair();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
