// The batch conversion at full size: 16 pairs of separate 6000 x 4000 JPEG
// files from make-pair converted to side-by-side JPEGs with one compute
// thread and with every core, timed in the same run as the floor: djpeg of
// both eyes, the two joined into one PPM, cjpeg of it at the same quality.
// Also: a red/cyan anaglyph with the right eye enlarged (Size_R 1020),
// rotated, with gamma and sharpening. Counters: per pair times, the ratio to
// the floor, and the peak memory.
//
// The pairs are made once in $TMPDIR (ImageMagick).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "batch/convert_worker.h"
#include "core/program_state.h"
#include "platform/process.h"

namespace {

using namespace lentiva;
namespace fs = std::filesystem;
constexpr int kPairs = 16;
constexpr int kQuality = 92;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-bench-batch/";
}

// 16 pairs named p00_L.jpg / p00_R.jpg ..., copies of one generated pair.
std::string InputFolder() {
  const std::string dir = Folder() + "in/";
  if (!fs::exists(dir + "p15_R.jpg")) {
    platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", Folder() + "pair/", "6000", "4000"});
    fs::create_directories(dir);
    for (int i = 0; i < kPairs; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "p%02d", i);
      fs::copy_file(Folder() + "pair/left.jpg", dir + name + "_L.jpg", fs::copy_options::overwrite_existing);
      fs::copy_file(Folder() + "pair/right.jpg", dir + name + "_R.jpg", fs::copy_options::overwrite_existing);
    }
  }
  return dir;
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

class NullLog : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string&) override {}
  void Finished() override {}
};

BatchJob JobOf(bool anaglyph) {
  BatchJob job;
  job.processFolder = InputFolder();
  for (const auto& e : fs::directory_iterator(job.processFolder)) job.files.push_back(e.path().filename().string());
  job.last = int(job.files.size());
  BatchOptions& o = job.options;
  o.InputFileType = 4;
  o.OutputFileExt = 1;
  o.nQuality = kQuality;
  o.OutputFolder = Folder() + (anaglyph ? "anaglyph" : "out");
  fs::create_directories(o.OutputFolder);
  if (anaglyph) {
    o.OutputFileType = 13;
    o.ValueAlignOn = 1;
    o.alignment.Size_R = 1020;
    o.alignment.Rotation_R = 5;
    o.GammaOn = 1;
    o.Gamma_L = o.Gamma_R = 120;
    o.SharpenOn = 1;
    o.Sharpen = 20;
  }
  return job;
}

void Convert(const BatchJob& job, int threads) {
  NullLog log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  RunConvertWorker(job, context, threads);
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor for the 16 pairs: djpeg both eyes, join the rows, cjpeg once.
void Floor() {
  const std::string in = InputFolder(), work = Folder() + "floor/";
  fs::create_directories(work);
  for (int i = 0; i < kPairs; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%02d", i);
    platform::RunProgram({"djpeg", "-outfile", work + "l.ppm", in + name + "_L.jpg"});
    platform::RunProgram({"djpeg", "-outfile", work + "r.ppm", in + name + "_R.jpg"});
    std::ifstream l(work + "l.ppm", std::ios::binary), r(work + "r.ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    l >> magic >> w >> h >> max;
    l.get();
    r >> magic >> w >> h >> max;
    r.get();
    std::ofstream joined(work + "j.ppm", std::ios::binary);
    joined << "P6\n" << 2 * w << " " << h << "\n255\n";
    std::vector<char> a(size_t(w) * 3), b(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
      l.read(a.data(), std::streamsize(a.size()));
      r.read(b.data(), std::streamsize(b.size()));
      joined.write(a.data(), std::streamsize(a.size()));
      joined.write(b.data(), std::streamsize(b.size()));
    }
    joined.close();
    platform::RunProgram({"cjpeg", "-quality", std::to_string(kQuality), "-outfile", work + "j.jpg", work + "j.ppm"});
  }
}

int Cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

void BM_Convert(benchmark::State& state) {
  const bool anaglyph = state.range(0) == 1;
  const int threads = state.range(1) == 0 ? 1 : Cores();
  const BatchJob job = JobOf(anaglyph);
  if (shell().tempFolderName.empty()) shell().tempFolderName = "lva_bench";
  double floor = 0, ours = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    floor = anaglyph ? 0 : Seconds(Floor);
    fs::remove_all(job.options.OutputFolder);
    fs::create_directories(job.options.OutputFolder);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS:");
    state.ResumeTiming();
    ours = Seconds([&] { Convert(job, threads); });
    state.PauseTiming();
    peak = double(StatusKb("VmHWM:") - before) * 1024.0;
    state.ResumeTiming();
  }
  state.counters["threads"] = threads;
  state.counters["s_per_pair"] = ours / kPairs;
  if (floor > 0) {
    state.counters["floor_s_per_pair"] = floor / kPairs;
    state.counters["x_floor"] = ours / floor;
  }
  state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_Convert)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"anaglyph", "allcores"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
