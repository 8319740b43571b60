// What the batch benchmarks share: the input folder of pairs (hard links to
// one generated pair), the conversion worker run with a number of compute
// threads into a fresh output folder, and the machine's load.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "batch/convert_worker.h"
#include "bench/peak_memory.h"
#include "bench/save_timing.h"

namespace lentiva::bench {

// LENTIVA_BENCH_PAIRS pairs (1 to 64), else `fallback`.
inline int BatchPairs(int fallback) {
  const char* n = std::getenv("LENTIVA_BENCH_PAIRS");
  const int v = n ? std::atoi(n) : 0;
  return v > 0 && v <= 64 ? v : fallback;
}

inline std::string PairName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "p%02d", i);
  return name;
}

// `dir` holds `count` pairs named p00_L.jpg / p00_R.jpg ..., hard links to
// (or copies of) pairDir/left.jpg and pairDir/right.jpg.
inline void LinkPairs(const std::string& pairDir, const std::string& dir, int count) {
  std::filesystem::create_directories(dir);
  for (int i = 0; i < count; ++i) {
    for (const char* eye : {"left", "right"}) {
      const std::string link = dir + PairName(i) + (eye[0] == 'l' ? "_L.jpg" : "_R.jpg");
      std::error_code ec;
      std::filesystem::remove(link, ec);
      std::filesystem::create_hard_link(pairDir + eye + ".jpg", link, ec);
      if (ec) std::filesystem::copy_file(pairDir + eye + ".jpg", link);
    }
  }
}

inline double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0;
  in >> one;
  return one;
}

inline int Cores() { return int(std::max(1u, std::thread::hardware_concurrency())); }

class NullLog : public BatchLog {
 public:
  void Clear() override {}
  void Append(const std::string&) override {}
  void Finished() override {}
};

inline void Convert(const BatchJob& job, int threads) {
  NullLog log;
  std::atomic<bool> stop{false};
  BatchWorkerContext context(log, stop);
  RunConvertWorker(job, context, threads);
}

// One job into a fresh output folder; its time, the peak memory it added and
// the processor time it took (on a busy machine the pool's speed-up is bounded
// by the free cores; equal processor times show the pool wastes none).
inline double TimedJob(const BatchJob& job, int threads, double* peakBytes, double* cpu = nullptr) {
  std::filesystem::remove_all(job.options.OutputFolder);
  std::filesystem::create_directories(job.options.OutputFolder);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS:");
  const double cpu0 = ProcessCpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  Convert(job, threads);
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  if (cpu) *cpu = ProcessCpuSeconds() - cpu0;
  if (peakBytes) *peakBytes = std::max(*peakBytes, double(StatusKb("VmHWM:") - before) * 1024.0);
  return s;
}

}  // namespace lentiva::bench
