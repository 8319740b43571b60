#include "core/rows_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel_rows.h"

namespace lentiva {
namespace {

// Row i holds i in every byte pair (low, high), so that a row handed over too
// early or after its slot was filled again shows.
void Fill(int i, uint8_t* out, size_t bytes) {
  for (size_t b = 0; b + 1 < bytes; b += 2) out[b] = uint8_t(i), out[b + 1] = uint8_t(i >> 8);
}
bool Holds(const uint8_t* row, int i, size_t bytes) {
  for (size_t b = 0; b + 1 < bytes; b += 2)
    if (row[b] != uint8_t(i) || row[b + 1] != uint8_t(i >> 8)) return false;
  return true;
}

TEST(RowsAhead, RowsInOrderAgainAndOutOfOrder) {
  struct Case {
    int count;
    size_t bytes;
  };
  // One row, a few rows, bands of many rows and rows larger than a band.
  for (const Case& c : {Case{1, 64}, Case{5, 6}, Case{3000, 1000}, Case{40, size_t(600) << 10}}) {
    std::atomic<int> made{0};
    RowsAhead rows(c.count, c.bytes, [&](int i, uint8_t* out) {
      ++made;
      Fill(i, out, c.bytes);
    });
    EXPECT_EQ(rows.Ahead(), c.count > 1 && std::thread::hardware_concurrency() > 1) << c.count;
    for (int pass = 0; pass < 2; ++pass)  // a second pass from the top, as a size search reads
      for (int i = 0; i < c.count; ++i) ASSERT_TRUE(Holds(rows.Row(i), i, c.bytes)) << c.count << " row " << i;
    for (int i : {c.count - 1, 0, c.count / 2, c.count / 2, c.count / 3})
      ASSERT_TRUE(Holds(rows.Row(i), i, c.bytes)) << c.count << " jump to " << i;
    EXPECT_EQ(rows.Row(-1), nullptr);
    EXPECT_EQ(rows.Row(c.count), nullptr);
  }
}

TEST(RowsAhead, AReaderThatStopsEarlyLeavesNoHelperBehind) {
  std::atomic<int> made{0};
  {
    RowsAhead rows(100000, 4096, [&](int i, uint8_t* out) {
      ++made;
      Fill(i, out, 4096);
    });
    ASSERT_TRUE(Holds(rows.Row(0), 0, 4096));
    ASSERT_TRUE(Holds(rows.Row(1), 1, 4096));
  }  // the helper is stopped and joined here, a few bands ahead at most
  const int after = made;
  EXPECT_LT(after, 100000);
  EXPECT_EQ(made, after);
  RowsAhead unread(1000, 64, [&](int, uint8_t*) { ++made; });  // never read: no helper started
  EXPECT_EQ(made, after);
}

TEST(RowsAhead, SerialWorkMakesEachRowOnTheCallingThread) {
  ScopedSerialWork serial;
  const std::thread::id caller = std::this_thread::get_id();
  int elsewhere = 0, made = 0;
  RowsAhead rows(500, 30, [&](int i, uint8_t* out) {
    elsewhere += std::this_thread::get_id() != caller;
    ++made;
    Fill(i, out, 30);
  });
  EXPECT_FALSE(rows.Ahead());
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(Holds(rows.Row(i), i, 30));
  EXPECT_EQ(elsewhere, 0);
  EXPECT_EQ(made, 500);  // made when asked for, none ahead
}

// A maker that fails (out of memory, or any other exception) on a helper or on
// the reader's thread: the reader gets its exception at or before that row,
// nothing is left running, and a second pass from the top makes the rows again.
TEST(RowsAhead, AMakerThatThrowsReachesTheReader) {
  struct Case {
    bool serial;
    bool outOfMemory;
  };
  for (const Case& c : {Case{false, true}, Case{false, false}, Case{true, true}, Case{true, false}}) {
    SCOPED_TRACE(testing::Message() << "serial " << c.serial << " out of memory " << c.outOfMemory);
    std::optional<ScopedSerialWork> serial;
    if (c.serial) serial.emplace();
    constexpr int kCount = 3000, kFailing = 1700;
    constexpr size_t kBytes = 1000;
    std::atomic<bool> thrown{false};
    RowsAhead rows(kCount, kBytes, [&](int i, uint8_t* out) {
      if (i == kFailing && !thrown.exchange(true)) {
        if (c.outOfMemory) throw std::bad_alloc();
        throw std::runtime_error("row");
      }
      Fill(i, out, kBytes);
    });
    int failedAt = -1;
    for (int i = 0; i < kCount && failedAt < 0; ++i) {
      try {
        ASSERT_TRUE(Holds(rows.Row(i), i, kBytes)) << i;
      } catch (const std::bad_alloc&) {
        EXPECT_TRUE(c.outOfMemory);
        failedAt = i;
      } catch (const std::runtime_error&) {
        EXPECT_FALSE(c.outOfMemory);
        failedAt = i;
      }
    }
    EXPECT_GE(failedAt, 0);
    EXPECT_LE(failedAt, kFailing);
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(Holds(rows.Row(i), i, kBytes)) << "again " << i;
  }
}

}  // namespace
}  // namespace lentiva
