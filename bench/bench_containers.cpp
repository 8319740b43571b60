// Stereo container speed on a two-image MPO of two 12-megapixel eyes: the
// segment parse and serialise of both images (what the MPO splitter does),
// and opening the MPO as one side-by-side image. The eyes are made at start
// with the shared make-pair tool and written as an MPO once; the folder is
// removed at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/temp_folder.h"
#include "formats/jpeg_segment_list.h"
#include "formats/mpo_file.h"
#include "formats/temp_files.h"
#include "platform/process.h"

namespace lentiva {
namespace {

struct MpoFixture {
  std::string folder, mpo, bytes;

  MpoFixture() {
    char pattern[] = "/tmp/lentiva-bench-mpo-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    setenv("TMPDIR", folder.c_str(), 1);
    SetRunTempFolderName("lva_tmp_bench");
    mpo = folder + "/pair.mpo";
    MpoWriteParams params;
    params.templates.nMpotype = 1;  // Nintendo 3DS eyes
    if (platform::RunProgram({std::string(LENTIVA_BENCH_DIR) + "/make-pair", folder, "4000", "3000"}) != 0 ||
        !WriteMpoFile(mpo, folder + "/left.jpg", folder + "/right.jpg", params, NoProgress(), NoStatusSink(), NoStatusSink()).ok() || !ReadWholeFile(mpo, bytes))
      std::abort();
  }
  ~MpoFixture() { std::filesystem::remove_all(folder); }
};

MpoFixture& Mpo() {
  static MpoFixture fixture;
  return fixture;
}

void BM_MpoSegmentParseAndSerialise(benchmark::State& state) {
  const auto* data = reinterpret_cast<const uint8_t*>(Mpo().bytes.data());
  const size_t size = Mpo().bytes.size();
  for (auto _ : state) {
    JpegSegmentList first = ParseJpegSegmentList(0, data, size);
    JpegSegmentList second = ParseJpegSegmentList(first.endOffset, data, size);
    auto a = SerializeJpegSegmentList(first);
    auto b = SerializeJpegSegmentList(second);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_MpoSegmentParseAndSerialise)->Unit(benchmark::kMillisecond);

void BM_OpenMpoAsSideBySide(benchmark::State& state) {
  for (auto _ : state) {
    StoredParallax parallax;
    DibPtr pair = OpenMpoAsSideBySide(NoStatusSink(), Mpo().mpo, &parallax, NoProgress());
    if (!pair) state.SkipWithError("MPO did not open");
    benchmark::DoNotOptimize(pair.get());
  }
}
BENCHMARK(BM_OpenMpoAsSideBySide)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lentiva

BENCHMARK_MAIN();
