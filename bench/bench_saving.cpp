// The save dialog's size measurements: the exact size of a 1600 x 800 output
// (a full encoding plus the thumbnail's) and one quality step, which encodes
// only the thumbnail and must feel instant.
#include <benchmark/benchmark.h>

#include "core/packed_dib.h"
#include "core/temp_folder.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace {

DibPtr PhotoLike(int width, int height) {
  DibPtr dib = CreateDib(width, height, 24);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int(noise >> 27);
      row[3 * x] = uint8_t((x * 255 / width + n) & 0xFF);
      row[3 * x + 1] = uint8_t((y * 255 / height + n) & 0xFF);
      row[3 * x + 2] = uint8_t(((x + y) / 8 * 16 + n) & 0xFF);
    }
  }
  return dib;
}

void Prepare() {
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  saveState().saveFileType = SaveJpeg;
  frame().nQuality = 70;
}

void BM_ExactSize1600x800(benchmark::State& state) {
  Prepare();
  DibPtr image = PhotoLike(1600, 800);
  SaveHookSession session(image.get(), 1);
  for (auto _ : state) benchmark::DoNotOptimize(session.MeasureExactSize());
  state.counters["bytes"] = double(session.exactSize());
}
BENCHMARK(BM_ExactSize1600x800)->Unit(benchmark::kMillisecond);

void BM_QualityStep(benchmark::State& state) {
  Prepare();
  DibPtr image = PhotoLike(1600, 800);
  SaveHookSession session(image.get(), 1);
  int quality = 70;
  for (auto _ : state) {
    quality = quality == 70 ? 71 : 70;
    session.SetQuality(quality);
  }
}
BENCHMARK(BM_QualityStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lentiva

BENCHMARK_MAIN();
