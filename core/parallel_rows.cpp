#include "core/parallel_rows.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace lentiva {

namespace {

// Below this many points per thread a thread's start costs more than it saves.
constexpr int64_t kPointsPerThread = 65536;
constexpr int kMaxThreads = 8;

// Set on the helpers' threads, and on the caller while it takes its share, so
// work they start stays where it is.
thread_local bool serialWork = false;

}  // namespace

ScopedSerialWork::ScopedSerialWork() : previous_(serialWork) { serialWork = true; }
ScopedSerialWork::~ScopedSerialWork() { serialWork = previous_; }
bool ScopedSerialWork::Active() { return serialWork; }

int RunWorkers(int count, const std::function<void(int)>& worker) {
  if (count <= 0) return 0;
  if (serialWork) count = 1;
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(count - 1));
  for (int k = 1; k < count; ++k) {
    try {
      helpers.emplace_back([&worker, k] {
        serialWork = true;
        worker(k);
      });
    } catch (const std::system_error&) {
      break;  // fewer threads then: the work is shared among those running
    }
  }
  {
    ScopedSerialWork serial;
    worker(0);
  }
  for (std::thread& t : helpers) t.join();
  return int(helpers.size()) + 1;
}

void ForRowBlocks(int count, int64_t work, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done) {
  if (count <= 0) return;
  const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxThreads)));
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
  RunWorkers(threads, share);
  if (done) done(count);
}

}  // namespace lentiva
