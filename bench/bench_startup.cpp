// Start-up: the empty Lentiva window painted, beside a plain Qt main window
// with a menu bar, in the same run and interleaved. Each round starts both
// programs as processes (so that loading their libraries counts); each
// reports the time from its start to its first painted window and its
// resident memory then. Counters: both times, their ratio, both resident
// sizes in MB and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/process.h"

namespace {

struct Painted {
  double ms = 0;
  double residentMb = 0;
  bool ok = false;
};

Painted Start(const char* program) {
  const std::string report = std::filesystem::temp_directory_path() / "lentiva-startup-report.txt";
  std::filesystem::remove(report);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long ns = now.tv_sec * 1000000000LL + now.tv_nsec;
  Painted p;
  if (lentiva::platform::RunProgram({program, std::to_string(ns), report}) != 0) return p;
  std::ifstream in(report);
  long kb = 0;
  p.ok = bool(in >> p.ms >> kb);
  p.residentMb = double(kb) / 1024.0;
  return p;
}

void BM_StartupPainted(benchmark::State& state) {
  // Without a display the programs paint offscreen.
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  double plainMs = 0, lentivaMs = 0, plainMb = 0, lentivaMb = 0;
  for (auto _ : state) {
    const Painted plain = Start(LENTIVA_STARTUP_PLAIN);
    const Painted lentiva = Start(LENTIVA_STARTUP_LENTIVA);
    if (!plain.ok || !lentiva.ok) {
      state.SkipWithError("a program did not report its first paint");
      return;
    }
    plainMs += plain.ms, lentivaMs += lentiva.ms;
    plainMb = std::max(plainMb, plain.residentMb), lentivaMb = std::max(lentivaMb, lentiva.residentMb);
    state.SetIterationTime(lentiva.ms / 1000.0);
  }
  const double n = double(state.iterations());
  state.counters["plain_ms"] = plainMs / n;
  state.counters["lentiva_ms"] = lentivaMs / n;
  state.counters["ratio"] = plainMs > 0 ? lentivaMs / plainMs : 0;
  state.counters["plain_MB"] = plainMb;
  state.counters["lentiva_MB"] = lentivaMb;
  state.counters["rss_ratio"] = plainMb > 0 ? lentivaMb / plainMb : 0;
}
BENCHMARK(BM_StartupPainted)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
