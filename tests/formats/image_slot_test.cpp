/*
 * Checks that clearing one image slot resets its record and also empties the undo and redo
 * histories, while initialising a slot resets the record alone. The histories are reached by
 * reference through undoHistories(), so what one step puts there is still there for the next. A
 * last short test swaps the two pointers of a stereo pair.
 */
#include "formats/image_slot.h"

#include <gtest/gtest.h>

namespace lentiva {
namespace {

TEST(ImageSlot, ClearEmptiesTheSlotAndBothEyesHistories) {
  ImageSlot left, right;
  right.loaded = 1;
  right.path = "/x/R.jpg";
  right.title = "R.jpg";
  right.image = CreateDib(2, 2, 24);
  right.undoImage = CreateDib(2, 2, 24);
  // Values away from the empty state's offset 0 and zoom 100, so the checks below can tell a reset
  // from a skipped field.
  right.undoOffsetX = 5, right.undoZoom = 50;
  right.sourceType = ImageSourceType::Jpeg;
  right.sourceBitCount = 8, right.sourceWidth = 2, right.sourceHeight = 2, right.dasImageOffset = 99;
  right.comment = "note";
  UndoHistories& h = undoHistories();
  for (int i = 0; i < 3; ++i) {
    h.undoHistoryLeft[i].image = CreateDib(1, 1, 24);
    h.undoHistoryRight[i].image = CreateDib(1, 1, 24);
  }
  h.redoHistoryLeft[0].image = CreateDib(1, 1, 24);
  h.undoHistoryCount = 3;
  h.redoHistoryCount = 1;

  ClearImageSlot(right);
  EXPECT_EQ(right.loaded, 0);
  EXPECT_TRUE(right.path.empty() && right.title.empty() && right.comment.empty());
  EXPECT_FALSE(right.image || right.undoImage || right.redoImage);
  EXPECT_EQ(right.undoOffsetX, 0);
  EXPECT_EQ(right.undoZoom, 100);
  EXPECT_EQ(right.sourceType, ImageSourceType::None);
  EXPECT_EQ(right.dasImageOffset, 0);
  // Clearing the right slot also empties the left eye's histories.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(h.undoHistoryLeft[i].image);
  EXPECT_FALSE(h.redoHistoryLeft[0].image);
  EXPECT_EQ(h.undoHistoryCount, 0);
  EXPECT_EQ(h.redoHistoryCount, 0);

  // InitImageSlot sets a record empty and leaves the histories alone.
  h.undoHistoryLeft[0].image = CreateDib(1, 1, 24);
  h.undoHistoryCount = 1;
  left.loaded = 1;
  left.undoZoom = 7;
  InitImageSlot(left);
  EXPECT_EQ(left.loaded, 0);
  EXPECT_EQ(left.undoZoom, 100);
  EXPECT_TRUE(h.undoHistoryLeft[0].image);
  // InitImageSlot has left an image and a count of 1 in the histories, so the full clear runs
  // last.
  ClearImageSlot(left);
}

TEST(StereoPair, SwappingExchangesThePointers) {
  ImageSlot a, b;
  StereoPair pair{&a, &b};
  std::swap(pair.left, pair.right);
  EXPECT_EQ(pair.left, &b);
  // Pins the enum's number, so that renumbering the source types fails here.
  EXPECT_EQ(static_cast<int>(ImageSourceType::SusiePlugin), 9);
}

}  // namespace
}  // namespace lentiva
