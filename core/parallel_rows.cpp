#include "core/parallel_rows.h"

#include <algorithm>
#include <atomic>

#include "core/worker_pool.h"

namespace lentiva {

namespace {

// Below this many points per thread a thread's start costs more than it saves.
constexpr int64_t kPointsPerThread = 65536;
constexpr int kMaxThreads = 8;

// Set on the caller while it takes its share (the pool sets it on its own
// threads), so work they start stays where it is.
thread_local bool serialWork = false;

}  // namespace

ScopedSerialWork::ScopedSerialWork() : previous_(serialWork) { serialWork = true; }
ScopedSerialWork::~ScopedSerialWork() { serialWork = previous_; }
bool ScopedSerialWork::Active() { return serialWork; }

int RunWorkers(WorkerPool& pool, int count, const std::function<void(int)>& worker) {
  if (count <= 0) return 0;
  return pool.Run(count, worker);
}

int RunWorkers(int count, const std::function<void(int)>& worker) {
  return RunWorkers(WorkerPool::Shared(), count, worker);
}

void ForRowBlocks(WorkerPool& pool, int count, int64_t work, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done) {
  if (count <= 0) return;
  const int cores = std::clamp(pool.Size(), 1, kMaxThreads);
  const int threads =
      serialWork ? 1 : int(std::clamp<int64_t>(std::min<int64_t>(work / kPointsPerThread, count), 1, cores));
  if (threads == 1) {
    rows(0, count);
    if (done) done(count);
    return;
  }
  // Several blocks per thread, so that a thread slowed by a busy machine does not hold up the rest.
  const int block = std::max(1, count / (threads * 8));
  std::atomic<int> next{0}, finished{0};
  auto share = [&](int k) {
    const bool caller = k == 0;
    for (;;) {
      const int first = next.fetch_add(block);
      if (first >= count) return;
      const int last = std::min(count, first + block);
      rows(first, last);
      const int total = finished.fetch_add(last - first) + (last - first);
      if (caller && done) done(total);
    }
  };
  RunWorkers(pool, threads, share);
  if (done) done(count);
}

void ForRowBlocks(int count, int64_t work, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done) {
  ForRowBlocks(WorkerPool::Shared(), count, work, rows, done);
}

}  // namespace lentiva
