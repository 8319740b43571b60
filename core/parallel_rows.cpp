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

}  // namespace

void ForRowBlocks(int count, int64_t work, const std::function<void(int, int)>& rows,
                  const std::function<void(int)>& done) {
  if (count <= 0) return;
  const int cores = int(std::clamp(std::thread::hardware_concurrency(), 1u, unsigned(kMaxThreads)));
  const int threads = int(std::clamp<int64_t>(std::min<int64_t>(work / kPointsPerThread, count), 1, cores));
  if (threads == 1) {
    rows(0, count);
    if (done) done(count);
    return;
  }
  // Several blocks per thread, so that a thread slowed by a busy machine does not hold up the rest.
  const int block = std::max(1, count / (threads * 8));
  std::atomic<int> next{0}, finished{0};
  auto share = [&](bool caller) {
    for (;;) {
      const int first = next.fetch_add(block);
      if (first >= count) return;
      const int last = std::min(count, first + block);
      rows(first, last);
      const int total = finished.fetch_add(last - first) + (last - first);
      if (caller && done) done(total);
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(size_t(threads - 1));
  for (int i = 1; i < threads; ++i) {
    try {
      helpers.emplace_back(share, false);
    } catch (const std::system_error&) {
      break;  // fewer threads then: the blocks are shared among those running
    }
  }
  share(true);
  for (std::thread& t : helpers) t.join();
  if (done) done(count);
}

}  // namespace lentiva
