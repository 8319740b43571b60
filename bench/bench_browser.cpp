// The file browser on 2,000 JPEGs of 1600 x 1200 with 160 x 120 Exif
// thumbnails (hard links of one file): listing the folder, and filling the
// 160-pixel thumbnails from the embedded ones, timed beside exiftool
// extracting the same thumbnails in the same run. Squares decoded from the
// whole picture (100 files without an Exif thumbnail at 160 pixels, 100 at
// 420) beside ImageMagick making thumbnails of the same files in one process
// on one thread. And the browser window itself filling: the longest stall of
// its event loop, as the lateness of a 10 ms timer, while the squares arrive.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <string>

#include "browser/browser_records.h"
#include "browser/browser_window.h"
#include "browser/thumbnail_thread.h"
#include "core/temp_folder.h"
#include "platform/process.h"
#include "shell/base/frame_state.h"

namespace lentiva {
namespace fs = std::filesystem;

constexpr int kFewFiles = 100;

struct Fixture {
  std::string root, folder, plain, out, empty;
  int count = 2000;

  Fixture() {
    char pattern[] = "/tmp/lentiva-bench-browser-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    root = std::string(pattern) + "/";
    folder = root + "pics/";
    plain = root + "plain/";
    out = root + "out/";
    empty = root + "empty/";
    for (const std::string& d : {folder, plain, out, empty}) fs::create_directories(d);
    // One 1600 x 1200 photograph, linked 100 times as it is, and 2,000 times
    // with a 160 x 120 Exif thumbnail added.
    if (platform::RunProgram({std::string(LENTIVA_BENCH_DIR) + "/make-pair", root, "1600", "1200"}) != 0) std::abort();
    fs::copy_file(root + "left.jpg", root + "plain.jpg");
    if (platform::RunProgram({"convert", root + "left.jpg", "-resize", "160x120", root + "thumb.jpg"}) != 0 ||
        platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-ThumbnailImage<=" + root + "thumb.jpg",
                              root + "left.jpg"}) != 0)
      std::abort();
    for (int i = 0; i < count; ++i) fs::create_hard_link(root + "left.jpg", folder + "p" + std::to_string(i) + ".jpg");
    for (int i = 0; i < kFewFiles; ++i) fs::create_hard_link(root + "plain.jpg", plain + "q" + std::to_string(i) + ".jpg");
  }
  ~Fixture() { fs::remove_all(root); }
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

void FillThumbnails(benchmark::State& state, const std::string& folder, int size) {
  ThumbnailJob job;
  job.folder = folder;
  for (const BrowserFileRecord& r : ListBrowserFolder(folder, {})) job.names.push_back(r.name);
  job.thumbnailSize = size;
  for (auto _ : state) {
    std::atomic<int> done{0};
    ThumbnailThread thread;
    thread.Start(job, [&](int, QImage) { ++done; });
    while (thread.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.Stop();
    if (done.load() != int(job.names.size())) state.SkipWithError("fill incomplete");
  }
  state.counters["files"] = double(job.names.size());
}

void BM_FillExifThumbnails160(benchmark::State& state) { FillThumbnails(state, fixture().folder, 160); }
BENCHMARK(BM_FillExifThumbnails160)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ExiftoolExtractThumbnails(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    if (platform::RunProgram({"exiftool", "-q", "-b", "-ThumbnailImage", "-w", f.out + "%f.thm", f.folder}) != 0)
      state.SkipWithError("exiftool failed");
}
BENCHMARK(BM_ExiftoolExtractThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Squares from the whole picture: 100 files without Exif thumbnails at 160
// pixels, and 100 at 420 (never taken from Exif).
void BM_Fill160From100PicturesWithoutExif(benchmark::State& state) { FillThumbnails(state, fixture().plain, 160); }
BENCHMARK(BM_Fill160From100PicturesWithoutExif)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Fill420From100Pictures(benchmark::State& state) { FillThumbnails(state, fixture().plain, 420); }
BENCHMARK(BM_Fill420From100Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// ImageMagick on the same files, one process and one thread, reading each
// JPEG at the smallest DCT scale that still covers twice the square (as a
// shrink-on-load thumbnailer does).
void ImageMagickThumbnails(benchmark::State& state, int size) {
  Fixture& f = fixture();
  const std::string side = std::to_string(size);
  std::vector<std::string> argv = {"mogrify", "-limit", "thread", "1", "-path", f.out,
                                   "-define", "jpeg:size=" + std::to_string(2 * size) + "x" + std::to_string(2 * size),
                                   "-thumbnail", side + "x" + side};
  for (int i = 0; i < kFewFiles; ++i) argv.push_back(f.plain + "q" + std::to_string(i) + ".jpg");
  for (auto _ : state)
    if (platform::RunProgram(argv) != 0) state.SkipWithError("mogrify failed");
}
void BM_ImageMagickThumbnail160Of100Pictures(benchmark::State& state) { ImageMagickThumbnails(state, 160); }
BENCHMARK(BM_ImageMagickThumbnail160Of100Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
void BM_ImageMagickThumbnail420Of100Pictures(benchmark::State& state) { ImageMagickThumbnails(state, 420); }
BENCHMARK(BM_ImageMagickThumbnail420Of100Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The browser window opens the folder and fills; a 10 ms timer on its thread
// measures how late the event loop runs it. Reported: the longest stall
// (lateness beyond the 10 ms) while the squares arrive, the target being 50 ms.
// The listing before the fill (BM_ListFolder) is not part of it.
void UiStallWhileFilling(benchmark::State& state, const std::string& folder, int size) {
  double longest = 0;
  for (auto _ : state) {
    // The browser is open on an empty folder; the user opens this one.
    frame().OpenFolder = fixture().empty;
    frame().Listview[2] = size;
    frame().ExtraSize = 420;
    BrowserWindow window{BrowserHost{}};
    window.show();
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    window.OpenFolder(folder);
    // The application's own loop runs until the last square is in.
    const int wanted = int(window.records().size());
    QEventLoop loop;
    QElapsedTimer clock, since;
    double stall = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      stall = std::max(stall, double(since.nsecsElapsed()) / 1e6 - 10);
      since.restart();
      if (window.thumbnailsDelivered() >= wanted || clock.elapsed() > 600000) loop.quit();
    });
    clock.start();
    since.start();
    tick.start(10);
    loop.exec();
    tick.stop();
    if (window.thumbnailsDelivered() < wanted) state.SkipWithError("fill incomplete");
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    longest = std::max(longest, stall);
    window.close();
  }
  state.counters["stall_ms"] = longest;
  state.counters["files"] = double(ListBrowserFolder(folder, {}).size());
}
// The floor: the same timer in the same window left idle for 5 s, which is
// what the machine's load alone does to the loop.
void BM_UiStallIdleFloor(benchmark::State& state) {
  double longest = 0;
  for (auto _ : state) {
    frame().OpenFolder = fixture().empty;
    BrowserWindow window{BrowserHost{}};
    window.show();
    QEventLoop loop;
    QElapsedTimer clock, since;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      if (clock.elapsed() > 300) longest = std::max(longest, double(since.nsecsElapsed()) / 1e6 - 10);
      since.restart();
      if (clock.elapsed() > 5300) loop.quit();
    });
    clock.start();
    since.start();
    tick.start(10);
    loop.exec();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    window.close();
  }
  state.counters["stall_ms"] = longest;
}
BENCHMARK(BM_UiStallIdleFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
void BM_UiStallWhileFillingExif160(benchmark::State& state) { UiStallWhileFilling(state, fixture().folder, 160); }
BENCHMARK(BM_UiStallWhileFillingExif160)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
void BM_UiStallWhileFilling420(benchmark::State& state) { UiStallWhileFilling(state, fixture().plain, 420); }
BENCHMARK(BM_UiStallWhileFilling420)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace lentiva

int main(int argc, char** argv) {
  // The window runs offscreen, and its settings and sockets go to a folder of
  // this run, never the user's.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char pattern[] = "/tmp/lentiva-bench-home-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string home = pattern;
  for (const char* name : {"config", "data", "runtime"}) std::filesystem::create_directories(home + "/" + name);
  std::filesystem::permissions(home + "/runtime", std::filesystem::perms::owner_all);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  {
    QApplication app(argc, argv);
    lentiva::SetRunTempFolderName("lva_bench");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  std::filesystem::remove_all(home);
  return 0;
}
