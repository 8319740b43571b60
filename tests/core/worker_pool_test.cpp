#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/parallel_rows.h"

namespace lentiva {
namespace {

TEST(WorkerPool, EveryWorkerRunsOnceAndNestedWorkStaysOnItsThread) {
  WorkerPool pool(4);
  std::vector<std::atomic<int>> runs(16);
  std::atomic<int> nestedOnOtherThread{0};
  EXPECT_EQ(pool.Run(16, [&](int k) {
              ++runs[size_t(k)];
              const std::thread::id self = std::this_thread::get_id();
              // Work started from inside a worker is not shared again.
              EXPECT_EQ(pool.Run(3, [&](int j) {
                if (std::this_thread::get_id() != self || j != 0) ++nestedOnOtherThread;
              }), 1);
            }),
            16);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
  EXPECT_EQ(nestedOnOtherThread.load(), 0);
}

TEST(WorkerPool, ACallerDoesNotWaitForAPoolBusyWithPostedWork) {
  WorkerPool pool(2);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> holding{0};
  for (int i = 0; i < 2; ++i)
    pool.Post([&] {
      ++holding;
      std::unique_lock<std::mutex> lock(m);
      cv.wait(lock, [&] { return release; });
    });
  while (holding.load() < 2) std::this_thread::yield();
  // Both threads are held: the caller runs all three workers itself.
  std::vector<std::thread::id> ran(3);
  EXPECT_EQ(pool.Run(3, [&](int k) { ran[size_t(k)] = std::this_thread::get_id(); }), 3);
  for (const auto& id : ran) EXPECT_EQ(id, std::this_thread::get_id());
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
}

TEST(WorkerPool, UnderSerialWorkOnlyTheCallerRuns) {
  WorkerPool pool(4);
  ScopedSerialWork serial;
  std::atomic<int> count{0};
  EXPECT_EQ(pool.Run(8, [&](int) { ++count; }), 1);
  EXPECT_EQ(count.load(), 1);
}

}  // namespace
}  // namespace lentiva
