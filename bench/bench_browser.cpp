// The file browser on 2,000 JPEGs of 1600 x 1200 with 160 x 120 Exif
// thumbnails (hard links of one file): listing the folder, and filling the
// 160-pixel thumbnails from the embedded ones, timed beside exiftool
// extracting the same thumbnails in the same run; then the 420-pixel squares
// decoded from the full pictures, beside ImageMagick making 420-pixel
// thumbnails of the same files.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <atomic>
#include <filesystem>
#include <string>

#include "browser/browser_records.h"
#include "browser/thumbnail_thread.h"
#include "core/program_state.h"
#include "platform/process.h"

namespace lentiva {
namespace fs = std::filesystem;

struct Fixture {
  std::string folder, out;
  int count = 2000;

  Fixture() {
    char pattern[] = "/tmp/lentiva-bench-browser-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = std::string(pattern) + "/pics/";
    out = std::string(pattern) + "/out/";
    fs::create_directories(folder);
    fs::create_directories(out);
    // One 1600 x 1200 photograph with a 160 x 120 Exif thumbnail, linked 2,000 times.
    std::string base = std::string(pattern) + "/";
    if (platform::RunProgram({std::string(LENTIVA_BENCH_DIR) + "/make-pair", base, "1600", "1200"}) != 0 ||
        platform::RunProgram({"convert", base + "left.jpg", "-resize", "160x120", base + "thumb.jpg"}) != 0 ||
        platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + base + "thumb.jpg",
                              base + "left.jpg"}) != 0)
      std::abort();
    for (int i = 0; i < count; ++i) fs::create_hard_link(base + "left.jpg", folder + "p" + std::to_string(i) + ".jpg");
  }
  ~Fixture() { fs::remove_all(fs::path(folder).parent_path().parent_path()); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_ListFolder(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    if (ListBrowserFolder(f.folder, {}).size() != size_t(f.count)) state.SkipWithError("listing failed");
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

void FillThumbnails(benchmark::State& state, int size) {
  Fixture& f = fixture();
  ThumbnailJob job;
  job.folder = f.folder;
  for (const BrowserFileRecord& r : ListBrowserFolder(f.folder, {})) job.names.push_back(r.name);
  job.thumbnailSize = size;
  size_t wanted = state.range(0) ? size_t(state.range(0)) : job.names.size();
  job.names.resize(std::min(wanted, job.names.size()));
  for (auto _ : state) {
    std::atomic<int> done{0};
    ThumbnailThread thread;
    thread.Start(job, [&](int, QImage) { ++done; });
    while (thread.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.Stop();
    if (done.load() != int(job.names.size())) state.SkipWithError("fill incomplete");
  }
}

void BM_FillExifThumbnails160(benchmark::State& state) { FillThumbnails(state, 160); }
BENCHMARK(BM_FillExifThumbnails160)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ExiftoolExtractThumbnails(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    if (platform::RunProgram({"exiftool", "-q", "-b", "-ThumbnailImage", "-w", f.out + "%f.thm", f.folder}) != 0)
      state.SkipWithError("exiftool failed");
}
BENCHMARK(BM_ExiftoolExtractThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 420-pixel squares decode the whole picture: 100 files, beside ImageMagick.
void BM_Fill420From100Pictures(benchmark::State& state) { FillThumbnails(state, 420); }
BENCHMARK(BM_Fill420From100Pictures)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ConvertThumbnail420Of100Pictures(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    for (int i = 0; i < 100; ++i)
      if (platform::RunProgram({"convert", f.folder + "p" + std::to_string(i) + ".jpg", "-thumbnail", "420x420",
                                f.out + "t.jpg"}) != 0)
        state.SkipWithError("convert failed");
}
BENCHMARK(BM_ConvertThumbnail420Of100Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace lentiva

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);  // the squares are drawn with QPainter
  lentiva::shell().tempFolderName = "lva_bench";
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
