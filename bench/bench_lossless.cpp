// Lossless split of a 2 x 12-megapixel side-by-side JPEG (one in-process read
// of the coefficients, both halves coded row by row as it goes),
// next to the lossy way to the same halves: djpeg decoding each half (with
// its own crop) and cjpeg encoding it again, in the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/temp_folder.h"
#include "formats/lossless_jpeg.h"
#include "platform/process.h"

namespace lentiva {

struct Fixture {
  std::string folder, sbs;
  int width = 0, height = 0;

  Fixture() {
    char pattern[] = "/tmp/lentiva-bench-lossless-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    SetRunTempFolderName("lva_bench");
    sbs = folder + "/sbs.jpg";
    if (platform::RunProgram({std::string(LENTIVA_BENCH_DIR) + "/make-pair", folder, "4000", "3000"}) != 0 ||
        JoinSideBySideJpegLossless(sbs, folder + "/left.jpg", folder + "/right.jpg", 0, LosslessParams{}) != 1 ||
        ReadJpegHeaderInfo(sbs) != 1)
      std::abort();
    width = jpegHeaderWidth();
    height = jpegHeaderHeight();
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_LosslessSplit(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    if (SplitSideBySideJpegLossless(f.sbs, f.folder + "/l.jpg", f.folder + "/r.jpg", 0, LosslessParams{}) != 1)
      state.SkipWithError("split failed");
}
BENCHMARK(BM_LosslessSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeCropEncodeHalves(benchmark::State& state) {
  Fixture& f = fixture();
  const int half = f.width / 2;
  const std::string ppm = f.folder + "/half.ppm";
  for (auto _ : state)
    for (int x : {0, half}) {
      char crop[64];
      std::snprintf(crop, sizeof crop, "%dx%d+%d+0", half, f.height, x);
      if (platform::RunProgram({"djpeg", "-crop", crop, "-outfile", ppm, f.sbs}) != 0 ||
          platform::RunProgram({"cjpeg", "-quality", "92", "-outfile", f.folder + "/h.jpg", ppm}) != 0)
        state.SkipWithError("djpeg/cjpeg failed");
    }
}
BENCHMARK(BM_DecodeCropEncodeHalves)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace lentiva

BENCHMARK_MAIN();
