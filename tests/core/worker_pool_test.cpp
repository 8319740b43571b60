/*
 * Exercises a pool that spreads numbered workers over the calling thread and its own threads, and
 * that also takes posted tasks nobody waits for. Run calls the function with the worker's number
 * and returns how many workers ran, which is 1 when the work may not be shared. The tests pin down
 * what callers lean on: a worker runs at most once per call, Run does not return or throw while
 * one of its workers is still going, and an exception leaves the pool usable. Atomics and flags
 * are used to force the thread orders that matter.
 */
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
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
                // Nested work must be worker 0 alone on the thread that asked for it; either
                // another number or another thread counts as a failure.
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
    // The flag changes under the mutex the waiting tasks test it under, so none can see it false
    // and then miss the notification.
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
}

// Waits up to a bound for `flag`; whether it came.
bool AwaitFlag(const std::atomic<bool>& flag, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  // The wait is bounded so that a pool that loses a task fails the test instead of hanging it.
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!flag.load()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(WorkerPool, TheCallersExceptionWaitsForTheRunningWorkers) {
  WorkerPool pool(2);
  std::atomic<bool> started{false}, finished{false}, caught{false}, finishedBeforeCatch{false};
  try {
    pool.Run(2, [&](int k) {
      if (k == 0) {
        // Worker 0 runs on the calling thread. It throws only once worker 1 has begun, as
        // otherwise there might be no running worker to wait for.
        AwaitFlag(started);
        throw std::runtime_error("caller");
      }
      started = true;
      // Holds on until the caller has caught, or a while: a caller that
      // returned early would catch while this worker still runs.
      AwaitFlag(caught, std::chrono::milliseconds(300));
      finished = true;
    });
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    // Read before `caught` is set: setting it first would release the worker, which could then
    // finish in time to hide an early return.
    finishedBeforeCatch = finished.load();
    caught = true;
    EXPECT_STREQ(e.what(), "caller");
  }
  EXPECT_TRUE(finishedBeforeCatch.load());
}

TEST(WorkerPool, APoolWorkersExceptionReachesTheCallerAndThePoolGoesOn) {
  WorkerPool pool(3);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::atomic<int>> runs(12);
    bool thrown = false;
    try {
      pool.Run(12, [&](int k) {
        ++runs[size_t(k)];
        if (k == 5) throw std::bad_alloc();
      });
    } catch (const std::bad_alloc&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(runs[5].load(), 1);
    // Workers that had not begun when the exception came may be left out, so the others are held
    // only to at most one run.
    for (auto& r : runs) EXPECT_LE(r.load(), 1);
  }
  // Still whole: every worker of a later call runs.
  std::vector<std::atomic<int>> runs(12);
  EXPECT_EQ(pool.Run(12, [&](int k) { ++runs[size_t(k)]; }), 12);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(WorkerPool, APostedTaskThatThrowsEndsOnlyItself) {
  WorkerPool pool(1);
  std::atomic<bool> after{false};
  // With a single thread, the second task can run only if that thread outlived the first one's
  // exception.
  pool.Post([] { throw std::bad_alloc(); });
  pool.Post([&] { after = true; });
  EXPECT_TRUE(AwaitFlag(after));
}

TEST(WorkerPool, UnderSerialWorkOnlyTheCallerRuns) {
  WorkerPool pool(4);
  ScopedSerialWork serial;
  std::atomic<int> count{0};
  EXPECT_EQ(pool.Run(8, [&](int) { ++count; }), 1);
  EXPECT_EQ(count.load(), 1);
}

TEST(WorkerPool, SameRowsOnSizeOneAndEight) {
  // Row blocks and counter-shared workers over a pool of one thread and one of
  // eight: every row once, the same values, progress only on the caller.
  static constexpr int kRows = 1500;
  auto rowsOver = [](WorkerPool& pool) {
    std::vector<uint32_t> out(kRows, 0);
    std::vector<std::atomic<int>> visits(kRows);
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    int last = 0;
    ForRowBlocks(
        pool, kRows, int64_t(1) << 30,
        [&](int first, int end) {
          for (int y = first; y < end; ++y) {
            ++visits[size_t(y)];
            out[size_t(y)] = uint32_t(y) * 2654435761u;
          }
        },
        [&](int done) {
          // `elsewhere` and `last` are plain variables, which works only because progress is
          // reported on the calling thread.
          elsewhere |= std::this_thread::get_id() != caller;
          EXPECT_LE(last, done);
          last = done;
        });
    for (auto& v : visits) EXPECT_EQ(v.load(), 1);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(last, kRows);
    std::atomic<int> next{0};
    std::vector<std::atomic<int>> taken(kRows);
    RunWorkers(pool, 4, [&](int) {
      // The shared counter hands each row to one worker; a worker ends when the number it draws is
      // past the last row.
      for (int y; (y = next.fetch_add(1)) < kRows;) ++taken[size_t(y)];
    });
    for (auto& v : taken) EXPECT_EQ(v.load(), 1);
    return out;
  };
  WorkerPool one(1), eight(8);
  EXPECT_EQ(rowsOver(one), rowsOver(eight));
}

}  // namespace
}  // namespace lentiva
