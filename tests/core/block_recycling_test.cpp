#include "core/block_recycling.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/packed_dib.h"
#include "core/warp_map.h"

namespace lentiva {
namespace {

TEST(BlockRecycling, ImagesAndMapsTakeTheMemoryFreedBeforeThemOnlyInAScope) {
  DibPtr outlives;
  {
    ScopedBlockRecycling scope;
    DibPtr eye = CreateDib(1500, 1000, 24);  // 4.5 MB: on huge pages
    const uint8_t* memory = eye->Data();
    eye.reset();
    // Larger than what is kept: fresh memory; the same size again: the kept block, zeroed as asked.
    DibPtr larger = CreateDib(2000, 1200, 24);
    EXPECT_NE(larger->Data(), memory);
    DibPtr again = CreateDib(1500, 1000, 24);
    ASSERT_EQ(again->Data(), memory);
    EXPECT_EQ(GetDibBits(again.get())[GetDibTotalSize(again.get()) - 200], 0);
    // A map may take an image's memory too; another thread keeps its own
    // unless it works for this one.
    again.reset();
    std::thread([memory] {
      ScopedBlockRecycling theirs;
      DibPtr other = CreateDib(1500, 1000, 24);
      EXPECT_NE(other->Data(), memory);
    }).join();
    std::thread([memory, store = CurrentBlockStore()] {
      ScopedBlockRecycling helping(store);
      DibPtr other = CreateDib(1500, 1000, 24);
      EXPECT_EQ(other->Data(), memory);
    }).join();
    WarpMapPtr map = CreateWarpMap(700, 700);
    EXPECT_EQ(static_cast<const void*>(map->Points()), static_cast<const void*>(memory));
    map.reset();
    outlives = CreateDib(1500, 1000, 24);
    outlives->Data()[0] = 7;
  }
  // Made from kept memory, it stays whole after the scope; without a scope nothing is kept.
  EXPECT_EQ(outlives->Data()[0], 7);
  const uint8_t* memory = outlives->Data();
  outlives.reset();
  DibPtr fresh = CreateDib(100, 100, 24);
  EXPECT_NE(fresh->Data(), memory);
}

}  // namespace
}  // namespace lentiva
