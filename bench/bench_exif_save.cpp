// The saves of a camera's pair, 24 MP per eye, with the camera's Exif kept
// ("Garder les données Exif", nSamnail 1) and its thumbnail made anew
// (nRethum 0), each beside the same save without Exif (nSamnail 0) and
// beside the floor, in the same iteration and in an order that alternates
// from one iteration to the next, so that the ratios share the machine's
// load. One round of the three goes before the timed ones, not counted: the
// process's first save (or batch) is slower, whichever comes first, for the
// memory its threads touch for the first time, and the save timed first would
// carry it.
//
// The pair: make-pair's 6000 x 4000 eyes, each given the Exif APP1 segment of
// a compact camera's file (tests/data/corpus/jpeg/flower.jpg: a Canon's Exif
// with its own 5 KB thumbnail, its picture size set to the eye's) right after
// the start of image, as a camera writes it; so a save with the Exif kept
// takes the copy path a user's pictures take.
//
// ExifSave/save:0  the side-by-side save (2010, then 2001) of the offscreen
//                  main window, from the open (2072) to the written file, its
//                  save dialog answered by the quiet port after the size text
//                  and the thumbnail were made as the real dialog makes them.
// ExifSave/save:1  the same for the colour anaglyph, red/cyan (1521, 2001).
// ExifSave/save:2  the MPO save (2010, then 2108).
// The floor of each (bench/jpeg_floor.h): libjpeg-turbo decoding both eyes on
// two threads, composing and encoding once; for the Exif it keeps the left
// (for the MPO: each eye's) source's Exif block, makes its thumbnail anew from
// the picture in memory and writes both as the encoder's APP1 marker.
//
// ExifBatch/allcores:0 and :1  the batch of separate files to side-by-side
//                  JPEG (LENTIVA_BENCH_PAIRS camera pairs, default 4) on one
//                  compute thread and on every core; its floor is the floor
//                  above for each pair, the pairs on as many threads, each
//                  pair's eyes decoded one after the other.
//
// Counters: the times per save (wall, and processor time of every thread) of
// the save with Exif, without it and of the floor; with_x_without and
// with_x_floor (wall) and their processor-time ratios, without_x_floor;
// goal_met is 1 when with_x_without is at most 1.10. with_x_without_median is
// the median over the iterations of each iteration's with ÷ without (the two
// run one after the other, so each ratio shares one moment's load: a load
// spike that falls on one save moves one ratio, not the median), and
// median_goal_met the goal on it. The outputs' sizes and
// hashes (two builds that write the same bytes show the same hash; the MPO
// without the sources' Exif is dated at its save, so its hash changes from
// run to run), and the size of the Exif payload each output carries (0: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/anaglyph_save_parameters.h"
#include "bench/batch_run.h"
#include "bench/camera_exif.h"
#include "bench/jpeg_floor.h"
#include "bench/save_timing.h"
#include "bench/window_bench.h"
#include "core/temp_folder.h"
#include "platform/process.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"

namespace {

using namespace lentiva;
namespace fs = std::filesystem;
using bench::ProcessCpuSeconds;
using bench::Seconds;

constexpr int kQuality = bench::kAnaglyphSaveQuality;
constexpr int kW = 6000, kH = 4000;
constexpr double kGoal = 1.10;
const char* const kCameraSample = LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg";

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-exif-save/";
}

// The camera's pair, made once: make-pair's eyes with the sample's Exif.
std::string CameraPair() {
  const std::string plain = Folder() + "plain/", camera = Folder() + "camera/";
  if (fs::exists(camera + "right.jpg")) return camera;
  if (!fs::exists(plain + "right.jpg"))
    platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", plain, std::to_string(kW), std::to_string(kH)});
  const std::vector<uint8_t> exif = bench::CameraExifPayload(bench::ReadAll(kCameraSample), kW, kH);
  if (exif.empty()) return {};
  fs::create_directories(camera);
  // The right eye last: its presence says the pair is whole.
  for (const char* eye : {"left.jpg", "right.jpg"}) {
    const std::vector<uint8_t> jpeg = bench::CameraJpeg(bench::ReadAll(plain + eye), exif);
    if (jpeg.empty() || !bench::WriteFileBytes(camera + eye + std::string(".part"), jpeg)) return {};
    fs::rename(camera + eye + std::string(".part"), camera + eye);
  }
  return camera;
}

// The size of the Exif payload of the file's first picture (0: none).
double ExifBytes(const std::string& path) { return double(bench::ExifPayloadOf(bench::ReadAll(path)).size()); }

// Wall and processor time of a run, summed over the iterations, and each
// iteration's wall time.
struct Times {
  double wall = 0, cpu = 0;
  std::vector<double> walls;
  template <typename F>
  bool Add(F&& run) {
    const double c0 = ProcessCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = run();
    const double took = Seconds(std::chrono::steady_clock::now() - t0);
    wall += took;
    walls.push_back(took);
    cpu += ProcessCpuSeconds() - c0;
    return ok;
  }
};

// The median of the iterations' with ÷ without.
double MedianRatio(const Times& with, const Times& without) {
  std::vector<double> ratios;
  for (size_t i = 0; i < with.walls.size() && i < without.walls.size(); ++i)
    if (without.walls[i] > 0) ratios.push_back(with.walls[i] / without.walls[i]);
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  const size_t n = ratios.size();
  return n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
}

void RatioCounters(benchmark::State& state, const Times& with, const Times& without, const Times& floor,
                   double per) {
  state.counters["with_ms"] = 1000 * with.wall / per;
  state.counters["without_ms"] = 1000 * without.wall / per;
  state.counters["floor_ms"] = 1000 * floor.wall / per;
  state.counters["with_cpu_ms"] = 1000 * with.cpu / per;
  state.counters["without_cpu_ms"] = 1000 * without.cpu / per;
  state.counters["floor_cpu_ms"] = 1000 * floor.cpu / per;
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
  state.counters["with_x_without"] = ratio(with.wall, without.wall);
  state.counters["with_x_without_cpu"] = ratio(with.cpu, without.cpu);
  state.counters["with_x_floor"] = ratio(with.wall, floor.wall);
  state.counters["with_x_floor_cpu"] = ratio(with.cpu, floor.cpu);
  state.counters["without_x_floor"] = ratio(without.wall, floor.wall);
  state.counters["goal_met"] = without.wall > 0 && with.wall <= kGoal * without.wall;
  const double median = MedianRatio(with, without);
  state.counters["with_x_without_median"] = median;
  state.counters["median_goal_met"] = median > 0 && median <= kGoal;
}

void OutputCounters(benchmark::State& state, const std::string& with, const std::string& without) {
  state.counters["with_bytes"] = bench::FileBytes(with);
  state.counters["with_hash"] = bench::FileHash(with);
  state.counters["with_exif_bytes"] = ExifBytes(with);
  state.counters["without_bytes"] = bench::FileBytes(without);
  state.counters["without_hash"] = bench::FileHash(without);
  state.counters["without_exif_bytes"] = ExifBytes(without);
}

std::unique_ptr<bench::SavingWindow> gWindow;  // made once, gone before the application

enum Save : int { kSideBySideSave = 0, kAnaglyphSave = 1, kMpoSave = 2 };

// The save parameters, with or without the camera's Exif; the MPO eyes keep
// their size either way (no fit for the small screen).
void SetParameters(bool exif) {
  bench::SetAnaglyphSaveParameters();
  frame().nSamnail = exif ? 1 : 0;
  frame().n3dsresize = 0;
  shell().nRethum = 0;
}

void BM_ExifSave(benchmark::State& state) {
  const int save = int(state.range(0));
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  const std::string dir = CameraPair();
  if (dir.empty()) {
    state.SkipWithError("the camera's pair could not be made");
    return;
  }
  if (!gWindow) gWindow = std::make_unique<bench::SavingWindow>();
  const std::string ext = save == kMpoSave ? ".mpo" : ".jpg";
  const std::string withOut = Folder() + "with" + ext, withoutOut = Folder() + "without" + ext,
                    floorOut = Folder() + "floor" + ext;
  const std::vector<int> commands = save == kSideBySideSave ? std::vector<int>{2010, 2001}
                                    : save == kAnaglyphSave ? std::vector<int>{1521, 2001}
                                                            : std::vector<int>{2010, 2108};
  Times with, without, floor;
  double open = 0;
  auto saveOnce = [&](bool exif, double* openTime) {
    const std::string& out = exif ? withOut : withoutOut;
    // A new file each time, as a first save is.
    fs::remove(out);
    return gWindow->OpenAndSave(dir, out, [exif] { SetParameters(exif); }, commands, openTime) && fs::exists(out);
  };
  auto floorOnce = [&] {
    const std::string left = dir + "left.jpg", right = dir + "right.jpg";
    if (save == kSideBySideSave) bench::SideBySideFloor(left, right, floorOut, kQuality, true, true);
    else if (save == kAnaglyphSave) bench::AnaglyphFloor(left, right, floorOut, kQuality, true, true);
    else bench::TwoEyeFloor(left, right, floorOut, kQuality, true, true);
    return true;
  };
  // One round not timed: the process's first save pays for the memory its
  // threads first touch, whichever save comes first.
  double untimedOpen = 0;
  if (!saveOnce(false, &untimedOpen) || !saveOnce(true, &untimedOpen)) {
    state.SkipWithError("the command did not write the file");
    return;
  }
  floorOnce();
  bool withFirst = true;
  for (auto _ : state) {
    auto command = [&](bool exif) { return (exif ? with : without).Add([&] { return saveOnce(exif, &open); }); };
    const double withBefore = with.wall;
    if (!command(withFirst) || !command(!withFirst)) {
      state.SkipWithError("the command did not write the file");
      return;
    }
    withFirst = !withFirst;
    floor.Add(floorOnce);
    state.SetIterationTime(with.wall - withBefore);
  }
  const double n = double(state.iterations());
  RatioCounters(state, with, without, floor, n);
  state.counters["open_ms"] = 1000 * open / (2 * n);
  OutputCounters(state, withOut, withoutOut);
  state.counters["floor_exif_bytes"] = ExifBytes(floorOut);
}
BENCHMARK(BM_ExifSave)
    ->ArgName("save")
    ->DenseRange(kSideBySideSave, kMpoSave)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// The camera's pairs for the batch, links to the camera's pair.
std::string BatchInput(int pairs) {
  const std::string dir = Folder() + "batch-in" + std::to_string(pairs) + "/", camera = CameraPair();
  if (camera.empty()) return {};
  if (!fs::exists(dir + bench::PairName(pairs - 1) + "_R.jpg")) bench::LinkPairs(camera, dir, pairs);
  return dir;
}

BatchJob SideBySideJob(const std::string& input, bool exif) {
  BatchJob job;
  job.processFolder = input;
  for (const auto& e : fs::directory_iterator(input)) job.files.push_back(e.path().filename().string());
  job.last = int(job.files.size());
  BatchOptions& o = job.options;
  o.InputFileType = 4;
  o.OutputFileExt = 1;
  o.nQuality = kQuality;
  o.nSamnail = exif ? 1 : 0;
  o.nRethum = 0;
  o.OutputFolder = Folder() + (exif ? "batch-with" : "batch-without");
  return job;
}

void BM_ExifBatch(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? 1 : bench::Cores();
  const int pairs = bench::BatchPairs(4);
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  const std::string input = BatchInput(pairs);
  if (input.empty()) {
    state.SkipWithError("the camera's pair could not be made");
    return;
  }
  shell().nRethum = 0;
  const BatchJob withJob = SideBySideJob(input, true), withoutJob = SideBySideJob(input, false);
  const std::string floorFolder = Folder() + "batch-floor/";
  fs::create_directories(floorFolder);
  state.counters["load1"] = bench::LoadAverage();
  Times with, without, floor;
  double peak = 0;
  auto floorOnce = [&] {
    bench::OnThreads(pairs, threads, [&](int i) {
      const std::string name = input + bench::PairName(i);
      bench::SideBySideFloor(name + "_L.jpg", name + "_R.jpg", floorFolder + bench::PairName(i) + ".jpg", kQuality,
                             false, true);
    });
    return true;
  };
  // One round not timed, as for the saves: the first job's threads touch
  // their memory first.
  bench::TimedJob(withoutJob, threads, nullptr);
  bench::TimedJob(withJob, threads, nullptr);
  floorOnce();
  bool withFirst = true;
  for (auto _ : state) {
    const double withBefore = with.wall;
    auto job = [&](bool exif) {
      double cpu = 0;
      const double wall = bench::TimedJob(exif ? withJob : withoutJob, threads, &peak, &cpu);
      (exif ? with : without).wall += wall;
      (exif ? with : without).walls.push_back(wall);
      (exif ? with : without).cpu += cpu;
    };
    job(withFirst);
    job(!withFirst);
    withFirst = !withFirst;
    floor.Add(floorOnce);
    state.SetIterationTime(with.wall - withBefore);
  }
  // Per pair.
  RatioCounters(state, with, without, floor, double(state.iterations()) * pairs);
  state.counters["pairs"] = pairs;
  state.counters["threads"] = threads;
  state.counters["peak_MB"] = peak / 1e6;
  // The first pair's outputs.
  auto first = [&](const BatchJob& job) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(job.options.OutputFolder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
  };
  OutputCounters(state, first(withJob), first(withoutJob));
  state.counters["outputs"] = double(std::distance(fs::directory_iterator(withJob.options.OutputFolder), fs::directory_iterator()));
}
BENCHMARK(BM_ExifBatch)
    ->ArgName("allcores")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lentiva::bench::RunWindowBenchmarks(argc, argv, [] { gWindow.reset(); });
}
