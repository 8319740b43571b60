// The batch conversion at full size: 16 pairs of separate 6000 x 4000 JPEG
// files from make-pair (hard links to one generated pair) converted to
// side-by-side JPEGs with one compute thread and with every core, both timed
// in the same iteration as the floor: djpeg of both eyes, the two joined
// into one PPM, cjpeg of it at the same quality. Also: a red/cyan anaglyph
// with the right eye enlarged (Size_R 1020), rotated, with gamma and
// sharpening. Counters: per pair times, the ratios to the floor and between
// the pools, the peak memory, and the load average when the row started.
//
// The automatic alignment: textured 3000 x 2000 pairs aligned with the built-in
// matcher and written side by side, one thread beside min(8, cores) in the
// same iteration; the counters say whether both wrote the same bytes and log
// and how many entries the many-thread run aligned again in their turn.
//
// The pairs are made once in $TMPDIR (ImageMagick). LENTIVA_BENCH_PAIRS
// takes fewer pairs on a busy machine.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "batch/convert_worker.h"
#include "bench/batch_run.h"
#include "bench/peak_memory.h"
#include "core/parallel_rows.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/process.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace {

using namespace lentiva;
namespace fs = std::filesystem;
constexpr int kQuality = 92;

using bench::Convert;
using bench::Cores;
using bench::LoadAverage;
using bench::PairName;
using bench::TimedJob;

int Pairs() { return bench::BatchPairs(16); }

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-bench-batch/";
}

// A 3000 x 2000 pair the built-in matcher finds its points in (blurred
// noise: dark and light blobs at every scale; plasma is too smooth for it),
// the right eye rolled 40 px.
void MakeTexturedPair(const std::string& dir) {
  fs::create_directories(dir);
  platform::RunProgram({"convert", "-seed", "7", "-size", "3000x2000", "xc:", "+noise", "Random", "-channel", "G",
                        "-separate", "-blur", "0x6", "-auto-level", "-quality", "92", dir + "left.jpg"});
  platform::RunProgram({"convert", dir + "left.jpg", "-roll", "+40+0", "-quality", "92", dir + "right.jpg"});
}

// The pairs named p00_L.jpg / p00_R.jpg ..., links to one generated pair
// (6000 x 4000 from make-pair, or the textured pair for the alignment).
std::string InputFolder(bool textured = false) {
  const std::string pair = textured ? "textured/" : "pair/";
  const std::string dir = Folder() + (textured ? "align" : "in") + std::to_string(Pairs()) + "/";
  if (!fs::exists(dir + PairName(Pairs() - 1) + "_R.jpg")) {
    if (!fs::exists(Folder() + pair + "right.jpg")) {
      if (textured)
        MakeTexturedPair(Folder() + pair);
      else
        platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", Folder() + pair, "6000", "4000"});
    }
    bench::LinkPairs(Folder() + pair, dir, Pairs());
  }
  return dir;
}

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

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor for the pairs: djpeg both eyes, join the rows, cjpeg once.
void Floor() {
  const std::string in = InputFolder(), work = Folder() + "floor/";
  fs::create_directories(work);
  for (int i = 0; i < Pairs(); ++i) {
    const std::string name = PairName(i);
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

// Separate files to side-by-side JPEG: the floor, one compute thread and
// every core in one iteration, so that the ratios share the machine's load.
void BM_SideBySide(benchmark::State& state) {
  const BatchJob job = JobOf(false);
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_bench");
  const int pairs = Pairs();
  double floor = 0, one = 0, all = 0, peak = 0, oneCpu = 0, allCpu = 0;
  state.counters["load1"] = LoadAverage();
  for (auto _ : state) {
    floor = Seconds(Floor);
    one = TimedJob(job, 1, &peak, &oneCpu);
    all = TimedJob(job, Cores(), &peak, &allCpu);
  }
  state.counters["pairs"] = pairs;
  state.counters["cores"] = Cores();
  state.counters["floor_s_per_pair"] = floor / pairs;
  state.counters["one_s_per_pair"] = one / pairs;
  state.counters["all_s_per_pair"] = all / pairs;
  state.counters["one_x_floor"] = one / floor;
  state.counters["all_speedup"] = one / all;
  state.counters["all_cpu_x_one"] = allCpu / oneCpu;
  state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_SideBySide)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The anaglyph with the right eye's corrections, one thread and every core.
void BM_Anaglyph(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? 1 : Cores();
  const BatchJob job = JobOf(true);
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_bench");
  double ours = 0, peak = 0;
  state.counters["load1"] = LoadAverage();
  for (auto _ : state) ours = TimedJob(job, threads, &peak);
  state.counters["threads"] = threads;
  state.counters["s_per_pair"] = ours / Pairs();
  state.counters["peak_MB"] = peak / 1e6;
}
BENCHMARK(BM_Anaglyph)->Arg(0)->Arg(1)->ArgName("allcores")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The log of one job, in order.
class RecordingLog : public BatchLog {
 public:
  void Clear() override { lines.push_back("<clear>"); }
  void Append(const std::string& text) override { lines.push_back(text); }
  void Finished() override {}
  std::vector<std::string> lines;
};

uint64_t Fnv1a(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct AlignedJob {
  double seconds = 0;
  std::map<std::string, uint64_t> outputs;
  std::vector<std::string> log;  // the times of each file and of the whole masked
  int repeats = 0, matched = 0;
};

// One aligning job into its own output folder, the value files of an
// earlier run removed first (they would be reused after a question).
AlignedJob RunAligned(BatchJob job, int threads, const std::string& outName) {
  fs::remove_all(job.processFolder + "alignment");
  job.options.OutputFolder = Folder() + outName;
  fs::remove_all(job.options.OutputFolder);
  fs::create_directories(job.options.OutputFolder);
  const AlignmentValues startValues = currentAlignment();
  const ShellState startShell = shell();
  RecordingLog log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  AlignedJob r;
  r.seconds = Seconds([&] { RunConvertWorker(job, context, threads); });
  // Each run starts from the same window state.
  currentAlignment() = startValues;
  shell() = startShell;
  r.repeats = context.recomputedEntries();
  if (std::getenv("LENTIVA_BENCH_SHOW_LOG"))
    for (const std::string& l : log.lines) std::fprintf(stderr, "%s", l.c_str());
  const std::string fileTime = LoadResString(2859), totalTime = LoadResString(2860);
  const std::regex figures("[0-9]+");
  for (const std::string& l : log.lines) {
    const bool timed = l.rfind(fileTime.substr(0, fileTime.find('%')), 0) == 0 ||
                       l.rfind(totalTime.substr(0, totalTime.find('%')), 0) == 0;
    std::string line = timed ? std::regex_replace(l, figures, "#") : l;
    for (size_t at; (at = line.find(job.options.OutputFolder)) != std::string::npos;)
      line.replace(at, job.options.OutputFolder.size(), "OUT");
    r.log.push_back(line);
    r.matched += l.find("->Match(") != std::string::npos;
  }
  for (const auto& e : fs::directory_iterator(job.options.OutputFolder)) {
    std::ifstream in(e.path(), std::ios::binary);
    r.outputs[e.path().filename().string()] = Fnv1a(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return r;
}

// Automatic alignment on one thread and on min(8, cores) in one iteration.
void BM_AutoAlignment(benchmark::State& state) {
  BatchJob job;
  job.processFolder = InputFolder(true);
  for (const auto& e : fs::directory_iterator(job.processFolder))
    if (e.is_regular_file()) job.files.push_back(e.path().filename().string());
  job.last = int(job.files.size());
  BatchOptions& o = job.options;
  o.InputFileType = 4;
  o.OutputFileExt = 1;
  o.OutputFileType = 0;
  o.nQuality = kQuality;
  o.AutoAlignment = 1;
  if (RunTempFolderName().empty()) AdvanceTempFolderNumber();
  shell().aligner.featureMatcherKind = 0;
  const int pairs = Pairs(), many = std::min(8, Cores());
  state.counters["load1"] = LoadAverage();
  AlignedJob one, rows, all;
  for (auto _ : state) {
    {
      // One core: one file at a time, and its rows on the same thread.
      ScopedSerialWork oneCore;
      one = RunAligned(job, 1, "align-one");
    }
    // One file at a time with its rows shared among the cores (how such a
    // job ran while the aligner kept program-wide state).
    rows = RunAligned(job, 1, "align-rows");
    all = RunAligned(job, many, "align-many");
  }
  state.counters["pairs"] = pairs;
  state.counters["cores"] = Cores();
  state.counters["threads"] = many;
  state.counters["one_s_per_pair"] = one.seconds / pairs;
  state.counters["rows_s_per_pair"] = rows.seconds / pairs;
  state.counters["eight_s_per_pair"] = all.seconds / pairs;
  state.counters["speedup"] = one.seconds / all.seconds;
  state.counters["speedup_vs_rows"] = rows.seconds / all.seconds;
  state.counters["same_bytes"] =
      one.outputs == all.outputs && rows.outputs == all.outputs && int(one.outputs.size()) == pairs;
  state.counters["same_log"] = one.log == all.log && rows.log == all.log;
  state.counters["matched"] = one.matched;  // pairs with a match count (not an alignment error)
  state.counters["repeats"] = all.repeats;
}
BENCHMARK(BM_AutoAlignment)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
