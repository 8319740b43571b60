// The undo push before an edit: depth nUndoBC, the emptied redo side, the
// right eye's negated offsets, and the restore after a failed edit.
#include <gtest/gtest.h>

#include "shell/base/undo_push.h"

namespace lentiva {
namespace {

struct Undo : ::testing::Test {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  UndoHistories h;
  int modified = 0;
  int edits = 0;

  // One edit: the push, then new current images whose width numbers the edit.
  void Edit(int depth) {
    PushUndoState(pair, h, depth, UndoViewValues{7, -3, 10, 20, 50 + edits}, modified);
    ++edits;
    left.image = CreateDib(10 + edits, 4, 24);
    right.image = CreateDib(10 + edits, 4, 24);
  }
  void SetUp() override {
    left.image = CreateDib(10, 4, 24);
    right.image = CreateDib(10, 4, 24);
  }
};

TEST_F(Undo, DepthKeepsThatManyStepsPlusTheSlotsOwn) {
  for (int i = 0; i < 5; ++i) Edit(3);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(h.undoHistoryCount, 3);
  // Newest first: the slot holds the state before edit 5, the history those before 4, 3, 2.
  EXPECT_EQ(GetDibWidth(left.undoImage.get()), 14);
  EXPECT_EQ(GetDibWidth(h.undoHistoryLeft[0].image.get()), 13);
  EXPECT_EQ(GetDibWidth(h.undoHistoryRight[2].image.get()), 11);
  EXPECT_FALSE(h.undoHistoryLeft[3].image) << "the state before the first edit is freed";
  EXPECT_FALSE(h.undoHistoryRight[3].image);
  EXPECT_EQ(left.undoZoom, 54);
  EXPECT_EQ(left.undoOffsetX, 7);
  EXPECT_EQ(right.undoOffsetX, -7) << "the right eye keeps the offsets negated";
  EXPECT_EQ(right.undoOffsetY, 3);
  EXPECT_EQ(h.undoHistoryLeft[0].zoom, 53);
  EXPECT_EQ(right.undoScrollY, 20);
}

TEST_F(Undo, AnEditEmptiesTheRedoSide) {
  Edit(98);
  left.redoImage = CreateDib(2, 2, 24);
  right.redoImage = CreateDib(2, 2, 24);
  h.redoHistoryLeft[0].image = CreateDib(2, 2, 24);
  h.redoHistoryRight[0].image = CreateDib(2, 2, 24);
  h.redoHistoryCount = 1;
  Edit(98);
  EXPECT_FALSE(left.redoImage);
  EXPECT_FALSE(right.redoImage);
  EXPECT_FALSE(h.redoHistoryLeft[0].image);
  EXPECT_EQ(h.redoHistoryCount, 0);
}

TEST_F(Undo, HistoriesOfBothEyesMoveTogether) {
  Edit(98);
  right.undoImage.reset();  // an eye without an undo step
  Edit(98);
  EXPECT_EQ(h.undoHistoryCount, 1);
  EXPECT_TRUE(h.undoHistoryLeft[0].image);
  EXPECT_FALSE(h.undoHistoryRight[0].image) << "an empty step keeps the eyes in step";
}

TEST_F(Undo, AFailedEditGetsItsPicturesBack) {
  Edit(98);
  Edit(98);
  PushUndoState(pair, h, 98, UndoViewValues{}, modified);
  // The edit fails: no new images.
  RestorePushedUndoState(pair, h);
  EXPECT_EQ(GetDibWidth(left.image.get()), 12);
  EXPECT_EQ(GetDibWidth(right.image.get()), 12);
  EXPECT_EQ(GetDibWidth(left.undoImage.get()), 11);
  EXPECT_EQ(GetDibWidth(h.undoHistoryRight[0].image.get()), 10);
  EXPECT_EQ(h.undoHistoryCount, 1);
  EXPECT_FALSE(h.undoHistoryLeft[1].image);
}

}  // namespace
}  // namespace lentiva
