#include "core/parallel_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lentiva {
namespace {

TEST(ParallelRows, EveryRowOnceAndProgressOnTheCallingThread) {
  struct Case {
    int count;
    int64_t work;
  };
  for (const Case& c : {Case{1000, int64_t(1) << 30}, Case{7, int64_t(1) << 30}, Case{1000, 100}, Case{1, 1}}) {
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
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_LE(reported[i - 1], reported[i]) << c.count;
  }
  bool called = false;
  ForRowBlocks(0, 1000, [&](int, int) { called = true; });
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace lentiva
