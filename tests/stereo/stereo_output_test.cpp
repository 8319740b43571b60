/*
 * Composes pairs of tagged eyes into the display modes and compares chosen pixels with the eye,
 * row and column they must come from. Because the red channel names the eye, green the row and
 * blue the column, a wrong source pixel shows directly in the compared value. The mode table
 * relies on the helpers L and R, which turn a position in the common area into the expected pixel
 * for one fixed offset. Later tests cover refused input, wrapped panoramas, and the mirror, blend
 * and copy helpers. Rows count from the bottom, so row 0 of an output is its lowest.
 */
#include "stereo/stereo_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "stereo/patterns.h"
#include "test_eyes.h"

namespace lentiva {
namespace {

using test::At;
using test::Px;

// These tags go into the red channel and are far above the row and column numbers used here, so
// the two eyes cannot be confused.
constexpr int kL = 100, kR = 200;

// Two 13 x 12 eyes moved apart by (+2, +1): the common area is 11 x 11, starting
// at column 2, row 1 of the right eye and at 0, 0 of the left eye.
struct Pair {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
  // The pair already points at the slots when the images are set, so an image replaced or reset
  // later by a test is seen through it too.
  Pair(int w = 13, int h = 12) {
    left.image = test::TaggedEye(w, h, kL);
    right.image = test::TaggedEye(w, h, kR);
  }
};

Px L(int x, int y) { return {kL, y, x}; }
// The added 1 and 2 are the offsets passed to ComposeStereoOutput in the mode test and must change
// with them. R(3, 2), for example, is {200, 3, 5}.
Px R(int x, int y) { return {kR, y + 1, x + 2}; }  // common-area position in the right eye
// The sum is halved with truncation: rows 0 and 1 average to 0, not 1.
Px Avg(Px a, Px b) { return {(a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1}; }

// One row of the mode table: the size a mode must produce and a few pixels that pin down its
// arrangement.
struct ModeCase {
  int mode;
  int width, height;
  std::vector<std::tuple<int, int, Px>> pixels;  // x, y, expected
};

// A handful of pixels per mode is enough because the tags are unique within an eye; the samples
// sit at corners and seams, where a shifted or unmirrored copy would differ.
TEST(ComposeStereoOutput, EveryDisplayMode) {
  const ComposeParams params;  // grey and colour red/cyan
  // Truncates like an integer conversion. L(3, 2) = {100, 2, 3} gives 31.4, so 31, and R(3, 2) =
  // {200, 3, 5} gives 62.1, so the grey anaglyph pixel is {31, 62, 62}.
  auto grey = [](Px p) { return int(0.299 * p.r + 0.587 * p.g + 0.114 * p.b); };
  // Interlaced rows put the left eye on even rows, interlaced columns the right eye on even
  // columns; lines are averaged with the next one, except the last two. SharpLcd fills columns in
  // twos from the even source column: red and blue come from the left eye and green from the
  // right, then the reverse, and column 10, without a partner, stays black. DlpTv is a
  // checkerboard in which row 1 repeats source row 0, while the last row, 10, shows its own. In
  // the above/below modes the right eye fills rows 0 to 10, the lower half.
  const std::vector<ModeCase> cases = {
      {SideBySide, 22, 11, {{0, 0, L(0, 0)}, {10, 10, L(10, 10)}, {11, 0, R(0, 0)}, {21, 10, R(10, 10)}}},
      {MirrorRight, 22, 11, {{0, 0, L(0, 0)}, {11, 0, R(10, 0)}, {21, 2, R(0, 2)}}},
      {MirrorLeft, 22, 11, {{0, 0, L(10, 0)}, {10, 3, L(0, 3)}, {11, 0, R(0, 0)}}},
      {MirrorBoth, 22, 11, {{0, 0, L(10, 0)}, {11, 1, R(10, 1)}, {21, 1, R(0, 1)}}},
      {AboveBelow, 11, 22, {{0, 0, R(0, 0)}, {10, 10, R(10, 10)}, {0, 11, L(0, 0)}, {3, 21, L(3, 10)}}},
      {MirrorBottom, 11, 22, {{0, 0, R(0, 10)}, {0, 10, R(0, 0)}, {0, 11, L(0, 0)}}},
      {MirrorTop, 11, 22, {{0, 0, R(0, 0)}, {0, 11, L(0, 10)}, {2, 21, L(2, 0)}}},
      {MirrorBothAboveBelow, 11, 22, {{0, 0, R(0, 10)}, {0, 11, L(0, 10)}}},
      {Rirodazav, 11, 22, {{0, 0, R(0, 10)}, {0, 11, L(0, 10)}}},
      {AdjustmentView, 22, 11, {{0, 0, L(0, 0)}, {11, 0, R(0, 0)}}},
      {InterlacedRows, 11, 11,
       {{0, 0, Avg(L(0, 0), L(0, 1))}, {1, 1, Avg(R(1, 1), R(1, 2))}, {0, 9, R(0, 9)}, {0, 10, L(0, 10)}}},
      {GrayAnaglyph, 11, 11, {{3, 2, Px{grey(L(3, 2)), grey(R(3, 2)), grey(R(3, 2))}}}},
      {ColorAnaglyph, 11, 11, {{3, 2, Px{kL, R(3, 2).g, R(3, 2).b}}}},
      {SharpLcd, 11, 11, {{0, 0, Px{kL, 1, 0}}, {1, 0, Px{kR, 0, 2}}, {2, 1, Px{kL, 2, 2}}, {10, 0, Px{0, 0, 0}}}},
      {DlpTv, 11, 11, {{0, 0, L(0, 0)}, {1, 0, R(1, 0)}, {0, 1, R(0, 0)}, {1, 1, L(1, 0)}, {2, 10, L(2, 10)}}},
      {SingleImage, 13, 12, {{0, 0, Px{kL, 0, 0}}, {12, 11, Px{kL, 11, 12}}}},
      {LeftOnly, 11, 11, {{0, 0, L(0, 0)}, {10, 10, L(10, 10)}}},
      {RightOnly, 11, 11, {{0, 0, R(0, 0)}, {10, 10, R(10, 10)}}},
      {Alternate, 11, 11, {{1, 1, L(1, 1)}}},
      {InterlacedColumns, 11, 11,
       {{0, 0, Avg(R(0, 0), R(1, 0))}, {1, 0, Avg(L(1, 0), L(2, 0))}, {9, 0, L(9, 0)}, {10, 0, R(10, 0)}}},
      {FreeViewLeftRightLeft, 33, 11, {{0, 0, L(0, 0)}, {11, 0, R(0, 0)}, {22, 0, L(0, 0)}, {32, 10, L(10, 10)}}},
  };
  for (const ModeCase& c : cases) {
    Pair p;
    DibPtr out = ComposeStereoOutput(p.pair, c.mode, 2, 1, 0, params);
    ASSERT_TRUE(out) << "mode " << c.mode;
    EXPECT_EQ(GetDibWidth(out.get()), c.width) << "mode " << c.mode;
    EXPECT_EQ(GetDibHeight(out.get()), c.height) << "mode " << c.mode;
    EXPECT_EQ(GetDibBitCount(out.get()), 24);
    for (const auto& [x, y, expected] : c.pixels) EXPECT_EQ(At(out.get(), x, y), expected) << "mode " << c.mode << " at " << x << "," << y;
  }

  // The iZ3D output: front panel left, back panel (grey) right, from the pair's side-by-side image.
  Pair p;
  DibPtr iz = ComposeStereoOutput(p.pair, Iz3d, 2, 1, 0, params);
  ASSERT_TRUE(iz);
  EXPECT_EQ(GetDibWidth(iz.get()), 22);
  // Rebuilds the expected picture by hand: the side-by-side output of the same pair, sent through
  // the converter with default tables.
  DibPtr sbs = ComposeStereoOutput(p.pair, SideBySide, 2, 1, 0, params);
  DibPtr expected = ConvertToIz3dSideBySide(sbs.get(), Iz3dTableRefs{});
  // Leaves the 40 header bytes out of the count, so only the pixel rows are compared.
  EXPECT_EQ(0, std::memcmp(GetDibBits(iz.get()), GetDibBits(expected.get()), size_t(GetDibTotalSize(iz.get())) - 40));
  // Column 15 lies in the right half, columns 11 to 21, where the back panel must be grey.
  const Px back = At(iz.get(), 15, 2);
  EXPECT_TRUE(back.r == back.g && back.g == back.b);

  // Modes outside the table give nothing.
  for (int mode : {-1, 11, 19, 30, 98, 100}) EXPECT_FALSE(ComposeStereoOutput(p.pair, mode, 2, 1, 0, params)) << mode;
}

TEST(ComposeStereoOutput, MissingEyesSizesAndEmptyAreas) {
  Pair p;
  // With the right eye gone, modes that need it give nothing, while the single image still works
  // until the left eye is removed as well.
  p.right.image.reset();
  EXPECT_FALSE(ComposeStereoOutput(p.pair, SideBySide, 0, 0, 0, ComposeParams{}));
  EXPECT_FALSE(ComposeStereoOutput(p.pair, RightOnly, 0, 0, 0, ComposeParams{}));
  // The single image needs only the left eye and ignores the offsets.
  DibPtr single = ComposeStereoOutput(p.pair, SingleImage, 2, 1, 0, ComposeParams{});
  ASSERT_TRUE(single);
  EXPECT_EQ(GetDibWidth(single.get()), 13);
  EXPECT_EQ(GetDibHeight(single.get()), 12);
  p.left.image.reset();
  EXPECT_FALSE(ComposeStereoOutput(p.pair, SingleImage, 0, 0, 0, ComposeParams{}));

  Pair uneven;
  uneven.right.image = test::TaggedEye(12, 12, kR);
  // The eyes are 13 and 12 columns wide. Equal sizes are required even by LeftOnly, which shows
  // just one of them.
  for (int mode : {SideBySide, AboveBelow, InterlacedRows, GrayAnaglyph, ColorAnaglyph, SharpLcd, DlpTv, LeftOnly,
                   InterlacedColumns, FreeViewLeftRightLeft})
    EXPECT_FALSE(ComposeStereoOutput(uneven.pair, mode, 0, 0, 0, ComposeParams{})) << mode;

  // In panorama mode the horizontal offset is not limited: an offset of the
  // eye width leaves no common area.
  Pair wide(20, 12);
  ComposeParams panorama;
  panorama.panoramaMode = 1;
  EXPECT_FALSE(ComposeStereoOutput(wide.pair, SideBySide, 20, 0, 0, panorama));
  EXPECT_FALSE(ComposeStereoOutput(wide.pair, ColorAnaglyph, -25, 0, 0, panorama));
  // Outside it, 10 columns stay in common.
  DibPtr limited = ComposeStereoOutput(wide.pair, SideBySide, 500, 0, 0, ComposeParams{});
  ASSERT_TRUE(limited);
  // The offset of 500 is cut down to 10 for a 20-column eye, which leaves 10 columns per eye and
  // 20 side by side.
  EXPECT_EQ(GetDibWidth(limited.get()), 20);
}

// With the wrap argument set to 1 nothing is cut off: columns and rows pushed out at one edge
// return at the other, so the output is 2 x 20 columns by the full 12 rows.
TEST(ComposeStereoOutput, PanoramaWrapKeepsWholeEyes) {
  Pair p(20, 12);
  DibPtr out = ComposeStereoOutput(p.pair, SideBySide, 3, 2, 1, ComposeParams{});
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 40);
  EXPECT_EQ(GetDibHeight(out.get()), 12);
  EXPECT_EQ(At(out.get(), 0, 0), (Px{kL, 0, 0}));
  // Right-eye column x shows source column (x + 3) mod 20, and row y shows (y + 2) mod 12. Output
  // column 37 is eye column 17, so 20 mod 20 = 0; row 11 gives 13 mod 12 = 1.
  EXPECT_EQ(At(out.get(), 20, 0), (Px{kR, 2, 3}));
  EXPECT_EQ(At(out.get(), 36, 0), (Px{kR, 2, 19}));
  EXPECT_EQ(At(out.get(), 37, 0), (Px{kR, 2, 0}));   // the right eye's first columns come back at the end
  EXPECT_EQ(At(out.get(), 39, 11), (Px{kR, 1, 2}));  // and its bottom rows at the top
  // The three-part free view has no wrapped form and gives nothing.
  EXPECT_FALSE(ComposeStereoOutput(p.pair, FreeViewLeftRightLeft, 3, 2, 1, ComposeParams{}));
  // The single image is the shifted left eye; negative offsets shift the left eye.
  DibPtr single = ComposeStereoOutput(p.pair, SingleImage, -4, 0, 1, ComposeParams{});
  ASSERT_TRUE(single);
  EXPECT_EQ(At(single.get(), 0, 0), (Px{kL, 0, 4}));
  EXPECT_EQ(At(single.get(), 16, 0), (Px{kL, 0, 0}));
}

TEST(MirrorFamily, OddWidthsAndHalves) {
  DibPtr image = test::TaggedEye(5, 4, 7);
  DibPtr both = MirrorBothHalves(image.get());
  DibPtr left = MirrorLeftHalf(image.get());
  DibPtr right = MirrorRightHalf(image.get());
  // Half of 5 columns is 2. The left mirror swaps columns 0 and 1; the right one fills columns 2
  // and 3 from 4 and 3 and leaves column 4 as it was.
  const int bothCols[] = {1, 0, 4, 3, 4}, leftCols[] = {1, 0, 2, 3, 4}, rightCols[] = {0, 1, 4, 3, 4};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(At(both.get(), x, 2).b, bothCols[x]) << x;
    EXPECT_EQ(At(left.get(), x, 2).b, leftCols[x]) << x;
    EXPECT_EQ(At(right.get(), x, 2).b, rightCols[x]) << x;
  }
  DibPtr tall = test::TaggedEye(3, 6, 7);
  const int bottomRows[] = {2, 1, 0, 3, 4, 5}, topRows[] = {0, 1, 2, 5, 4, 3};
  DibPtr bottom = MirrorBottomHalf(tall.get()), top = MirrorTopHalf(tall.get()), vboth = MirrorBothHalvesVertically(tall.get());
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(At(bottom.get(), 1, y).g, bottomRows[y]);
    EXPECT_EQ(At(top.get(), 1, y).g, topRows[y]);
    // Mirroring both halves equals the bottom result in rows 0 to 2 and the top result in rows 3
    // to 5.
    EXPECT_EQ(At(vboth.get(), 1, y).g, y < 3 ? bottomRows[y] : topRows[y]);
  }
  EXPECT_FALSE(MirrorBothHalves(nullptr));
}

TEST(TwoEyeLayouts, BlendAndExtract) {
  DibPtr a = test::Uniform(4, 3, {255, 1, 100});
  DibPtr b = test::Uniform(4, 3, {255, 1, 51});
  DibPtr blend = ComposeBlendedPair(a.get(), b.get(), OverlapOrigins{});
  ASSERT_TRUE(blend);
  // The eyes are halved before they are added: 127 + 127 = 254, 0 + 0 = 0 and 50 + 25 = 75.
  // Halving the sum would give 255 and 1 in the first two channels.
  EXPECT_EQ(At(blend.get(), 3, 2), (Px{254, 0, 75}));
  EXPECT_FALSE(ComposeBlendedPair(a.get(), nullptr, OverlapOrigins{}));
  EXPECT_FALSE(ExtractEyeView(nullptr, b.get(), OverlapOrigins{}, 1));
  EXPECT_FALSE(ComposeSideBySide(a.get(), b.get(), OverlapOrigins{-1, 0, 0, 0}));
}

TEST(DuplicateDib24, WritesACleanHeader) {
  // A 24-bit image whose header names a two-entry colour table in front of its rows.
  const int rowBytes = GetDibRowBytes(3, 24);
  DibPtr odd = PackedDib::Allocate(40 + 8 + 2 * rowBytes, true);
  BitmapInfoHeader* h = odd->Header();
  h->biSize = 40, h->biWidth = 3, h->biHeight = 2, h->biPlanes = 1, h->biBitCount = 24, h->biClrUsed = 2;
  // The header has to be filled in before this, because the place of the rows depends on the table
  // size it names. The numbering covers padding bytes too, so the comparison below includes them.
  for (int i = 0; i < 2 * rowBytes; ++i) GetDibBits(odd.get())[i] = uint8_t(i + 1);
  DibPtr copy = DuplicateDib24(odd.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Header()->biSize, 40u);
  EXPECT_EQ(copy->Header()->biClrUsed, 0u);
  EXPECT_EQ(copy->BlockSize(), size_t(40 + 2 * rowBytes));
  EXPECT_EQ(0, std::memcmp(GetDibBits(copy.get()), GetDibBits(odd.get()), 2 * rowBytes));
  DibPtr pal = CreateDib(3, 2, 8);
  EXPECT_FALSE(DuplicateDib24(pal.get()));
}

}  // namespace
}  // namespace lentiva
