/*
 * Checks the clone brush masks, grey images that run from 0 on the brush to 255 outside it, over
 * shapes, sizes, borders and zooms. The brush settings are also packed into one integer and read
 * back within their limits, as are those of the grid. The last test fills the masks that the
 * program shares and empties them again.
 */
#include "core/clone_brush.h"

#include <gtest/gtest.h>


namespace lentiva {
namespace {

// Rows count from the bottom, as in DibRow, so a high r lies near the top of the brush.
int At(const DibPtr& mask, int i, int r) { return DibRow(mask.get(), r)[i]; }

TEST(CloneBrush, MaskSizesAndValues) {
  DibPtr one = MakeCloneBrushMask(100, Round, 1, 50);
  ASSERT_TRUE(one);
  EXPECT_EQ(GetDibWidth(one.get()), 1);
  EXPECT_EQ(At(one, 0, 0), 0);
  EXPECT_EQ(GetDibWidth(MakeCloneBrushMask(50, Round, 1, 50).get()), 1) << "at least one pixel";
  EXPECT_EQ(GetDibColorTable(one.get())[200].rgbGreen, 200) << "grey ramp";

  DibPtr hard = MakeCloneBrushMask(100, Round, 20, 100);  // e = k = 10
  EXPECT_EQ(GetDibWidth(hard.get()), 20);
  EXPECT_EQ(At(hard, 10, 10), 0);
  EXPECT_EQ(At(hard, 0, 10), 0) << "distance 10";
  EXPECT_EQ(At(hard, 0, 0), 255) << "distance 14";

  DibPtr soft = MakeCloneBrushMask(100, Round, 20, 1);  // k = 0
  EXPECT_EQ(At(soft, 10, 10), 0);
  EXPECT_EQ(At(soft, 11, 10), 255 / 11);
  // With e = 10 and k = 0 the value is distance * 255 / (e + 1), cut to a whole number: 115 at
  // distance 5.
  EXPECT_EQ(At(soft, 15, 10), 5 * 255 / 11);

  DibPtr line = MakeCloneBrushMask(100, HorizontalLine, 20, 1);
  EXPECT_EQ(At(line, 0, 10), 0) << "the line runs across the whole width";
  // One row off the line weighs as much as distance 5 from the centre of the round brush.
  EXPECT_EQ(At(line, 10, 11), 5 * 255 / 11);
  DibPtr diagonal = MakeCloneBrushMask(100, DiagonalRight, 20, 1);
  EXPECT_EQ(At(diagonal, 19, 19), 0) << "from bottom-left to top-right";
  EXPECT_EQ(At(diagonal, 19, 0), 255);
}

TEST(CloneBrush, OutOfRangeValuesAreLimited) {
  // A border above 100 would divide by zero; a huge size or zoom would allocate gigabytes.
  DibPtr m = MakeCloneBrushMask(100, 9, 5000, 1000);
  ASSERT_TRUE(m);
  EXPECT_EQ(GetDibWidth(m.get()), 200);
  EXPECT_EQ(GetDibWidth(MakeCloneBrushMask(1000000, Round, 200, 50).get()), kCloneBrushMaxSide);
  EXPECT_EQ(GetDibWidth(MakeCloneBrushMask(-50, Round, 20, 50).get()), 1);
}

TEST(CloneBrush, PackedSettingsRoundTripAndAreClamped) {
  const CloneBrushSettings s = DecodeCloneBrushSetting(EncodeCloneBrushSetting({Square, 20, 50}));
  EXPECT_EQ(s.cloneBrushShape, Square);
  EXPECT_EQ(s.cloneBrushSize, 20);
  EXPECT_EQ(s.cloneBrushBorder, 50);
  EXPECT_EQ(DecodeCloneBrushSetting(200500).cloneBrushShape, Round);
  const CloneBrushSettings bad = DecodeCloneBrushSetting(99999999);
  EXPECT_EQ(bad.cloneBrushSize, 200);
  EXPECT_EQ(bad.cloneBrushBorder, 100);
  EXPECT_EQ(bad.cloneBrushShape, 5);
  // A packed 0 still gives border 1, and a negative number gives shape 0.
  EXPECT_EQ(DecodeCloneBrushSetting(0).cloneBrushBorder, 1);
  EXPECT_EQ(DecodeCloneBrushSetting(-7).cloneBrushShape, 0);

  const GridSettings g = DecodeGridSetting(EncodeGridSetting({1, 25, 12}));
  EXPECT_EQ(g.gridVisible, 1);
  EXPECT_EQ(g.gridVerticalLines, 25);
  EXPECT_EQ(g.gridHorizontalLines, 12);
  const GridSettings big = DecodeGridSetting(5009990);
  EXPECT_EQ(big.gridVerticalLines, 100);
  EXPECT_EQ(big.gridHorizontalLines, 100);
  EXPECT_EQ(DecodeGridSetting(0).gridVerticalLines, 1);
}

TEST(CloneBrush, RebuildMakesBothMasksAtTheViewZoom) {
  EXPECT_EQ(RebuildCloneBrush(Round, 20, 50, 50), 0);
  EXPECT_EQ(GetDibWidth(cloneBrush().cloneBrushMask.get()), 20);
  EXPECT_EQ(GetDibWidth(cloneBrush().cloneBrushZoomedMask.get()), 10);
  // The masks outlive this test, so they are emptied for whatever runs later in the process.
  cloneBrush() = CloneBrushMasks{};
}

}  // namespace
}  // namespace lentiva
