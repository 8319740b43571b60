// Scheduling a slide-show list for the batch: the list read once and its
// entries taken from memory, beside a plain read of the same file (bytes read
// and lines counted). Both grow with the list's size alone, at 1k, 10k and
// 100k entries; reading each entry from the file on its own is shown at 1k.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/batch_runner.h"
#include "batch/convert_worker.h"
#include "formats/slide_show_list.h"

namespace {

using namespace lentiva;

// A list of `n` pair entries with offsets and comments, written once per size.
std::string ListOf(int n) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("lentiva_bench_list_" + std::to_string(n) + ".txt")).string();
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) return path;
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < n; ++i)
    out << "21,30,0," << (i % 40 - 20) << ",3,photos/p" << i << "_l.jpg,photos/p" << i << "_r.jpg,Entrée " << i
        << ",\r\n";
  return path;
}

BatchJob JobFor(const std::string& list, int n) {
  BatchJob job;
  job.processFolder = list;
  job.files.assign(size_t(n), std::string());
  job.last = n;
  job.options.OutputFolder = "/tmp/out";
  return job;
}

void BM_ScheduleListReadOnce(benchmark::State& state) {
  const int n = int(state.range(0));
  const BatchJob job = JobFor(ListOf(n), n);
  for (auto _ : state) {
    SlideShowList list;
    list.Load(job.processFolder);
    auto entries = ScheduleListEntries(job, [&](int k, SlideShowEntry& e) { return list.Entry(k, e); });
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_ScheduleListReadOnce)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_PlainReadOfTheList(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string path = ListOf(n);
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    benchmark::DoNotOptimize(std::count(bytes.begin(), bytes.end(), '\n'));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_PlainReadOfTheList)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// Each entry read from the file by itself: the time grows with the square of the size.
void BM_ScheduleListEntryByEntry(benchmark::State& state) {
  const int n = int(state.range(0));
  const BatchJob job = JobFor(ListOf(n), n);
  for (auto _ : state) {
    auto entries = ScheduleListEntries(
        job, [&](int k, SlideShowEntry& e) { return ReadSlideShowEntry(job.processFolder, k, e).ok(); });
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ScheduleListEntryByEntry)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
