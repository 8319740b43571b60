/*
 * Checks how one picture that holds both eyes is split into a left and a right image, and how the
 * two images of a pair are shifted or padded into a common frame. Most inputs are pictures with
 * four coloured quadrants, so the corner colours of a result show which part was cut out and how
 * it was turned. The colour helpers count rows from the top, while DibRow counts stored rows from
 * the bottom.
 */
#include "formats/stereo_layout.h"

#include <gtest/gtest.h>

#include "formats/pair_shift.h"
#include "tests/formats/stereo_fixtures.h"

namespace lentiva {
namespace {

using test::Corners;
using test::MakeQuadrants;

TEST(StereoLayout, SplitsEveryLayoutIntoTheRightParts) {
  struct Case {
    StereoFileLayout layout;
    int width, height;
    int leftW, leftH, rightW, rightH;
    const char* left;   // corners: top-left, top-right, bottom-left, bottom-right
    const char* right;
  };
  // In a 10 by 6 picture the colours change at column 5 and row 3, so SideBySide gives red over
  // blue on the left. LeftRightLeft cuts 9 columns into thirds: the right eye is columns 3 to 5,
  // and as the colours change at 9 / 2 = 4 it begins red and ends green, "rgbw". Against the
  // counter-clockwise halves, the right eye is one half as it stands and the left eye the other
  // with its columns in opposite order; TriDeltaHH and TriDeltaBB differ in which half goes to
  // which eye.
  const Case cases[] = {
      {StereoFileLayout::SideBySide, 10, 6, 5, 6, 5, 6, "rrbb", "ggww"},
      {StereoFileLayout::OverUnder, 10, 6, 10, 3, 10, 3, "rgrg", "bwbw"},
      // Odd sizes: the last column or row is dropped.
      {StereoFileLayout::OverUnder, 10, 7, 10, 3, 10, 3, "rgrg", "bwbw"},
      {StereoFileLayout::LeftRightLeft, 9, 6, 3, 6, 3, 6, "rrbb", "rgbw"},
      // Turned clockwise: the top half is blue | red, the bottom half white | green.
      {StereoFileLayout::RotatedOverUnder, 10, 6, 6, 5, 6, 5, "wgwg", "brbr"},
      // Turned counter-clockwise: the top half is green | white, the bottom half red | blue.
      {StereoFileLayout::TriDeltaHH, 10, 6, 6, 5, 6, 5, "wgwg", "rbrb"},
      {StereoFileLayout::TriDeltaBB, 10, 6, 6, 5, 6, 5, "brbr", "gwgw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.layout));
    DibPtr image = MakeQuadrants(c.width, c.height);
    StereoEyes eyes;
    ASSERT_TRUE(SplitStereoImage(NoStatusSink(), image.get(), c.layout, eyes));
    EXPECT_EQ(GetDibWidth(eyes.left.get()), c.leftW);
    EXPECT_EQ(GetDibHeight(eyes.left.get()), c.leftH);
    EXPECT_EQ(GetDibWidth(eyes.right.get()), c.rightW);
    EXPECT_EQ(GetDibHeight(eyes.right.get()), c.rightH);
    EXPECT_EQ(Corners(eyes.left.get()), c.left);
    EXPECT_EQ(Corners(eyes.right.get()), c.right);
  }
}

// With 11 columns each eye gets 11 / 2 = 5: columns 0 to 4 on the left, 5 to 9 on the right, and
// column 10 in neither.
TEST(StereoLayout, OddWidthSideBySideDropsTheLastColumn) {
  DibPtr image = MakeQuadrants(11, 4, 10);  // column 10 is yellow
  StereoEyes eyes;
  ASSERT_TRUE(SplitStereoImage(NoStatusSink(), image.get(), StereoFileLayout::SideBySide, eyes));
  EXPECT_EQ(GetDibWidth(eyes.right.get()), 5);
  EXPECT_EQ(Corners(eyes.right.get()), "ggww") << "the yellow column is not part of the right eye";
}

TEST(StereoLayout, InterlacedAndAnaglyphKeepTheSize) {
  DibPtr rows = CreateDib(6, 4, 24);
  // 3 - y turns the row from the top into the stored row, so stored rows 0 and 2 are red and rows
  // 1 and 3 green.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) test::SetColour(rows.get(), x, y, (3 - y) % 2 == 0 ? test::Red : test::Green);
  StereoEyes eyes;
  ASSERT_TRUE(SplitStereoImage(NoStatusSink(), rows.get(), StereoFileLayout::Interlaced, eyes));
  EXPECT_EQ(GetDibWidth(eyes.left.get()), 6);
  EXPECT_EQ(GetDibHeight(eyes.right.get()), 4);
  EXPECT_EQ(test::ColourAtTop(eyes.left.get(), 0, 3), test::Red) << "even rows from the bottom";
  // Stored row 0 was red in the source. It is green here because the right eye takes its bottom
  // row from stored row 1.
  EXPECT_EQ(test::ColourAtTop(eyes.right.get(), 0, 3), test::Green) << "odd rows moved down";

  DibPtr colour = CreateDib(4, 2, 24);
  // The three channels get different values, so the 200 found below can only come from red.
  for (int x = 0; x < 4; ++x) test::SetPixel(colour.get(), x, 0, 200, 50, 10), test::SetPixel(colour.get(), x, 1, 200, 50, 10);
  ASSERT_TRUE(SplitStereoImage(NoStatusSink(), colour.get(), StereoFileLayout::AnaglyphColour, eyes));
  const uint8_t* p = DibRow(eyes.left.get(), 0);
  EXPECT_EQ(p[0], 200);
  EXPECT_EQ(p[1], 200) << "the left eye is the red channel in grey";
  EXPECT_EQ(GetDibWidth(eyes.right.get()), 4);
}

TEST(StereoLayout, LayoutsWithoutASplitFail) {
  DibPtr image = MakeQuadrants(8, 4);
  StereoEyes eyes;
  // A layout that cannot be split must return false and leave both eyes null, including a value
  // below the enum's range.
  for (int layout : {10, 11, 19, 21, -1}) {
    EXPECT_FALSE(SplitStereoImage(NoStatusSink(), image.get(), StereoFileLayout(layout), eyes)) << layout;
    EXPECT_FALSE(eyes.left);
    EXPECT_FALSE(eyes.right);
  }
  // A single image counts as success with only the left eye set, so a caller must check the right
  // one before using it.
  ASSERT_TRUE(SplitStereoImage(NoStatusSink(), image.get(), StereoFileLayout::SingleImage, eyes));
  EXPECT_EQ(GetDibWidth(eyes.left.get()), 8);
  EXPECT_FALSE(eyes.right);
}

TEST(StereoLayout, PasteSplitsByTheInputLayout) {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  DibPtr image = MakeQuadrants(10, 6);
  ASSERT_EQ(PasteStereoImageIntoSlots(NoStatusSink(), image.get(), pair, 0, StereoFileLayout::OverUnder), 1);
  // A pasted image has no file, so the slot's title and path both carry a label naming the eye.
  EXPECT_EQ(left.title, "Coller Image - Gauche");
  EXPECT_EQ(right.path, "Coller Image - Droite");
  EXPECT_EQ(left.sourceType, ImageSourceType::Paste);
  EXPECT_EQ(Corners(left.image.get()), "rgrg");
  EXPECT_EQ(Corners(right.image.get()), "bwbw");
  EXPECT_EQ(left.loaded + right.loaded, 2);
  EXPECT_EQ(GetDibWidth(image.get()), 10) << "the pasted image stays the caller's";

  // With 1 instead of 0 the input layout is ignored: the whole image goes to the left slot, and
  // the right eye from the previous paste is removed.
  ASSERT_EQ(PasteStereoImageIntoSlots(NoStatusSink(), image.get(), pair, 1, StereoFileLayout::OverUnder), 1);
  EXPECT_EQ(GetDibWidth(left.image.get()), 10);
  EXPECT_FALSE(right.image);

  // A layout without a split leaves both slots empty and not loaded.
  EXPECT_EQ(PasteStereoImageIntoSlots(NoStatusSink(), image.get(), pair, 0, StereoFileLayout::SeparateFiles), 0);
  EXPECT_FALSE(left.image);
  EXPECT_EQ(left.loaded + right.loaded, 0);
}

TEST(PairShift, ShiftDrawsMovedOnBlack) {
  DibPtr image = MakeQuadrants(8, 6);
  // The result at (x, y) shows the source at (x + 2, y - 1). So (2, 1) shows column 4, the first
  // green one as 8 / 2 = 4, and (7, 5) would need column 9, which does not exist.
  DibPtr shifted = ShiftDib(NoStatusSink(), image.get(), 2, 1);  // drawn at (-2, +1)
  ASSERT_TRUE(shifted);
  EXPECT_EQ(test::ColourAtTop(shifted.get(), 0, 0), test::Other) << "uncovered top row is black";
  EXPECT_EQ(test::ColourAtTop(shifted.get(), 0, 1), test::Red);
  EXPECT_EQ(test::ColourAtTop(shifted.get(), 1, 1), test::Red);
  EXPECT_EQ(test::ColourAtTop(shifted.get(), 2, 1), test::Green) << "source column 4 is green";
  EXPECT_EQ(test::ColourAtTop(shifted.get(), 7, 5), test::Other) << "uncovered right columns are black";
  // Negating INT32_MIN does not fit in 32 bits, so offsets this large must not be handled with
  // plain int arithmetic.
  EXPECT_TRUE(ShiftDib(NoStatusSink(), image.get(), INT32_MIN, INT32_MAX)) << "far offsets give a black image";

  ImageSlot left, right;
  StereoPair pair{&left, &right};
  left.image = MakeQuadrants(10, 6);
  right.image = MakeQuadrants(8, 4);
  // Even with no shift, the 8 by 4 right image is redrawn in the left image's 10 by 6 frame.
  // Without a left image there is no frame, and the call returns 0.
  ASSERT_EQ(ShiftRightImageIntoLeftFrame(NoStatusSink(), pair, 0, 0), 1);
  EXPECT_EQ(GetDibWidth(right.image.get()), 10);
  EXPECT_EQ(GetDibHeight(right.image.get()), 6);
  left.image.reset();
  EXPECT_EQ(ShiftRightImageIntoLeftFrame(NoStatusSink(), pair, 0, 0), 0);
}

TEST(PairShift, PadCentresBothOnTheLargerSize) {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  left.image = MakeQuadrants(80, 60);
  right.image = MakeQuadrants(64, 70);
  // The common size takes the larger width from one image and the larger height from the other, 80
  // by 70. The left is moved down by (70 - 60) / 2 = 5, the right across by (80 - 64) / 2 = 8.
  ASSERT_EQ(PadPairToCommonSize(NoStatusSink(), pair), 1);
  for (ImageSlot* s : {&left, &right}) {
    EXPECT_EQ(GetDibWidth(s->image.get()), 80);
    EXPECT_EQ(GetDibHeight(s->image.get()), 70);
  }
  EXPECT_EQ(test::ColourAtTop(left.image.get(), 0, 0), test::Other) << "5 black rows above the left eye";
  EXPECT_EQ(test::ColourAtTop(left.image.get(), 0, 5), test::Red);
  EXPECT_EQ(test::ColourAtTop(right.image.get(), 7, 0), test::Other) << "8 black columns left of the right eye";
  EXPECT_EQ(test::ColourAtTop(right.image.get(), 8, 0), test::Red);
  EXPECT_EQ(PadPairToCommonSize(NoStatusSink(), pair), 1) << "same size: nothing to do";
}

}  // namespace
}  // namespace lentiva
