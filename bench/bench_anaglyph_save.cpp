// The colour anaglyph save as a whole command, 24 MP per eye: from the pair
// on disk (make-pair) to the written file, as the user runs it.
//
// AnaglyphSaveCommand: in this process, the offscreen main window opens the
// pair (2072), goes to the red/cyan colour anaglyph (1521) and saves (2001),
// its save dialog answered by the quiet port after the size text and the
// thumbnail were made as the real dialog makes them. Beside it in each
// iteration, the floor (bench/jpeg_floor.h): both eyes decoded on two
// threads, composed and encoded once.
//
// AnaglyphSaveProcess: the same as a whole process of the Release program
// (bench/whole_save/anaglyph_save_program: the program's own start with the
// pair on its command line, the real save dialog accepted, the exit), beside
// the floor as a process.
//
// Counters: wall and processor (user + system, every thread; for a process,
// its own rusage) times of both and their ratios; the output's size and a
// hash of its bytes, so that two builds are seen to write the same file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/jpeg_floor.h"
#include "bench/quiet_ui.h"
#include "bench/anaglyph_save_parameters.h"
#include "bench/save_dialog_work.h"
#include "bench/save_timing.h"
#include "core/temp_folder.h"
#include "platform/process.h"
#include "shell/state/pair_records.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

#include "bench/window_bench.h"

namespace {

using namespace lentiva;
namespace fs = std::filesystem;

constexpr int kQuality = bench::kAnaglyphSaveQuality;
constexpr int kW = 6000, kH = 4000;

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/lentiva-anaglyph-save/";
}

// The pair, made once with the generator beside this file.
std::string PairFolder() {
  const std::string dir = Folder() + "pair/";
  if (!fs::exists(dir + "right.jpg"))
    platform::RunProgram({LENTIVA_BENCH_DIR "/make-pair", dir, std::to_string(kW), std::to_string(kH)});
  return dir;
}

using bench::FileBytes;
using bench::FileHash;
using bench::ProcessCpuSeconds;
using bench::Seconds;
using bench::TimevalSeconds;

std::unique_ptr<bench::SavingWindow> gWindow;  // made once, gone before the application

// The command's times beside its floor's, per iteration, and its output.
void FloorCounters(benchmark::State& state, double wall, double cpu, double floorWall, double floorCpu,
                   const std::string& out) {
  const double n = double(state.iterations());
  state.counters["floor_ms"] = 1000 * floorWall / n;
  state.counters["floor_cpu_ms"] = 1000 * floorCpu / n;
  state.counters["ratio"] = floorWall > 0 ? wall / floorWall : 0;
  state.counters["cpu_ratio"] = floorCpu > 0 ? cpu / floorCpu : 0;
  state.counters["bytes"] = FileBytes(out);
  state.counters["hash"] = FileHash(out);
}

void BM_AnaglyphSaveCommand(benchmark::State& state) {
  if (RunTempFolderName().empty()) SetRunTempFolderName("lva_tmp_bench");
  const std::string dir = PairFolder();
  if (!fs::exists(dir + "right.jpg")) {
    state.SkipWithError("the pair could not be made");
    return;
  }
  if (!gWindow) gWindow = std::make_unique<bench::SavingWindow>();
  const std::string out = Folder() + "command.jpg", floorOut = Folder() + "floor.jpg";
  using Clock = std::chrono::steady_clock;
  double wall = 0, cpu = 0, open = 0, floorWall = 0, floorCpu = 0;
  for (auto _ : state) {
    // A new file each time, as a first save is.
    fs::remove(out);
    const auto t0 = Clock::now();
    const double c0 = ProcessCpuSeconds();
    // The colour anaglyph, red/cyan (1521), then the save.
    const bool saved = gWindow->OpenAndSave(dir, out, bench::SetAnaglyphSaveParameters, {1521, 2001}, &open);
    const double c1 = ProcessCpuSeconds();
    const auto t1 = Clock::now();
    if (!saved || !fs::exists(out)) {
      state.SkipWithError("the command did not write the file");
      return;
    }
    bench::AnaglyphFloor(dir + "left.jpg", dir + "right.jpg", floorOut, kQuality, true);
    const double c2 = ProcessCpuSeconds();
    const auto t2 = Clock::now();
    wall += Seconds(t1 - t0);
    cpu += c1 - c0;
    floorWall += Seconds(t2 - t1);
    floorCpu += c2 - c1;
    state.SetIterationTime(Seconds(t1 - t0));
  }
  const double n = double(state.iterations());
  state.counters["cpu_ms"] = 1000 * cpu / n;
  state.counters["open_ms"] = 1000 * open / n;
  FloorCounters(state, wall, cpu, floorWall, floorCpu, out);
}
BENCHMARK(BM_AnaglyphSaveCommand)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

struct Run {
  double wall = 0, cpu = 0;
  int status = -1;
};

// The child with these arguments, in a private home, offscreen; its wall
// time and the processor time of it and its own children.
Run RunChild(const std::vector<std::string>& args, const std::string& home) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The environment is made before the fork: the child only calls execve.
  std::vector<std::string> own = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                  "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share",
                                  "XDG_RUNTIME_DIR=" + home + "/runtime",
                                  "QT_QPA_PLATFORM=offscreen"};
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& o : own) replaced = replaced || entry.compare(0, o.find('=') + 1, o, 0, o.find('=') + 1) == 0;
    if (!replaced) envp.push_back(*e);
  }
  for (std::string& o : own) envp.push_back(o.data());
  envp.push_back(nullptr);
  Run run;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return run;
  run.wall = Seconds(std::chrono::steady_clock::now() - t0);
  run.cpu = TimevalSeconds(u.ru_utime) + TimevalSeconds(u.ru_stime);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

void BM_AnaglyphSaveProcess(benchmark::State& state) {
  const std::string dir = PairFolder();
  const std::string home = Folder() + "home", out = Folder() + "process.jpg", floorOut = Folder() + "floor-process.jpg";
  fs::remove_all(home);
  fs::create_directories(home + "/runtime");
  fs::permissions(home + "/runtime", fs::perms::owner_all);
  // A first start in a fresh home makes the caches Qt keeps there: not timed.
  fs::remove(out);
  RunChild({LENTIVA_SAVE_PROGRAM, dir + "left.jpg", dir + "right.jpg", out}, home);
  double wall = 0, cpu = 0, floorWall = 0, floorCpu = 0;
  for (auto _ : state) {
    fs::remove(out);
    const Run whole = RunChild({LENTIVA_SAVE_PROGRAM, dir + "left.jpg", dir + "right.jpg", out}, home);
    if (whole.status != 0 || !fs::exists(out)) {
      state.SkipWithError(("the program ended with " + std::to_string(whole.status) + " or wrote nothing").c_str());
      return;
    }
    const Run floor = RunChild({LENTIVA_SAVE_PROGRAM, "--floor", dir + "left.jpg", dir + "right.jpg", floorOut}, home);
    wall += whole.wall, cpu += whole.cpu;
    floorWall += floor.wall, floorCpu += floor.cpu;
    state.SetIterationTime(whole.wall);
  }
  const double n = double(state.iterations());
  state.counters["cpu_ms"] = 1000 * cpu / n;
  FloorCounters(state, wall, cpu, floorWall, floorCpu, out);
}
BENCHMARK(BM_AnaglyphSaveProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lentiva::bench::RunWindowBenchmarks(argc, argv, [] { gWindow.reset(); });
}
