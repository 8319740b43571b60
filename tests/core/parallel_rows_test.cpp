/*
 * Checks how row work is shared among threads. ForRowBlocks hands out half-open row ranges that
 * together cover the count once, and reports progress on the calling thread; RunWorkers runs one
 * numbered job per worker and returns how many ran. Data written by several workers is atomic or
 * has one slot per worker, while plain variables are used where a single thread is expected.
 */
#include "core/parallel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/worker_pool.h"

namespace lentiva {
namespace {

TEST(ParallelRows, EveryRowOnceAndProgressOnTheCallingThread) {
  struct Case {
    int count;
    int64_t work;
  };
  // The cases mix large and small work with many rows, few rows and a single one.
  for (const Case& c : {Case{1000, int64_t(1) << 30}, Case{7, int64_t(1) << 30}, Case{1000, 100}, Case{1, 1}}) {
    // Blocks may run at the same time, hence the atomic counters; a row handed out twice would
    // show as 2.
    std::vector<std::atomic<int>> visits(size_t(c.count));
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> reported;
    bool elsewhere = false;
    ForRowBlocks(
        c.count, c.work,
        [&](int first, int last) {
          ASSERT_LE(0, first);
          ASSERT_LE(last, c.count);
          for (int i = first; i < last; ++i) ++visits[size_t(i)];
        },
        [&](int done) {
          if (std::this_thread::get_id() != caller) elsewhere = true;
          reported.push_back(done);
        });
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(visits[size_t(i)], 1) << c.count << " row " << i;
    EXPECT_FALSE(elsewhere) << c.count;
    ASSERT_FALSE(reported.empty()) << c.count;
    EXPECT_EQ(reported.back(), c.count) << c.count;
    // Equal neighbours are allowed: progress may repeat but not fall.
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_LE(reported[i - 1], reported[i]) << c.count;
  }
  bool called = false;
  ForRowBlocks(0, 1000, [&](int, int) { called = true; });
  EXPECT_FALSE(called);
}

TEST(ParallelRows, WorkersRunAtOnceAndStayHomeUnderASerialScope) {
  // As many as the idle pool and the caller can run together (four at most).
  const int count = std::min(4, WorkerPool::Shared().Size() + 1);
  std::vector<std::thread::id> where(static_cast<size_t>(count));
  std::atomic<int> arrived{0};
  EXPECT_EQ(RunWorkers(count, [&](int k) {
              where[size_t(k)] = std::this_thread::get_id();
              // Each worker waits until all have arrived, so the test finishes only if they really
              // overlap. That is why count is held to what the pool and the caller can run; a
              // larger one could wait for ever.
              ++arrived;
              while (arrived < count) std::this_thread::yield();  // all of them are running together
            }),
            count);
  EXPECT_EQ(where[0], std::this_thread::get_id());
  for (int k = 1; k < count; ++k) EXPECT_NE(where[size_t(k)], where[0]) << k;

  // Inside a worker, and under the scope, everything runs on the calling thread.
  std::atomic<int> nested{0};
  // Each of the two outer workers gets 1 back from its inner call, which makes 2.
  RunWorkers(2, [&](int) { nested += RunWorkers(3, [](int) {}); });
  EXPECT_EQ(nested, 2);
  // Stays in force to the end of the test and so covers both calls below.
  ScopedSerialWork serial;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  EXPECT_EQ(RunWorkers(3, [&](int k) { elsewhere |= k != 0 || std::this_thread::get_id() != caller; }), 1);
  ForRowBlocks(1000, int64_t(1) << 30, [&](int, int) { elsewhere |= std::this_thread::get_id() != caller; });
  EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace lentiva
