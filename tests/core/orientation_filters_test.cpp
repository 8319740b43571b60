/*
 * Checks the orientation calls and the image filters on tiny images built in code, small enough
 * for each expected pixel to be worked out by hand. Rows are numbered from the bottom of the
 * image, so the orientation tables read through TopDown, which flips y, while the filter tests use
 * the row number as it stands. No expected image is stored: a test maps an output position back to
 * its source, undoes a turn with the opposite one, or compares with values written beside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "core/filters.h"
#include "core/orientation.h"
#include "tests/core/image_fixtures.h"

namespace lentiva {
namespace {

using test::Bgr;
using test::BlueAt;
using test::MakeGrey;
using test::MakeImage;
using test::MakePattern;
using test::PixelAt;

// Top-down pixel access for the orientation tables.
Bgr TopDown(const PackedDib* dib, int x, int y) { return PixelAt(dib, x, GetDibHeight(dib) - 1 - y); }

TEST(Orientation, ExifOrientationsFollowTheirTable) {
  // The sides differ, so a result that forgot to swap width and height, or mirrored along the
  // wrong side, can't pass.
  DibPtr src = MakePattern(4, 3);
  const int W = 4, H = 3;
  struct Case {
    int orientation;
    // Maps an output position to the source position it is taken from, both counted from the
    // top-left. For orientation 6, output (0, 0) takes (0, 3 - 1 - 0) = (0, 2), the bottom-left
    // source pixel.
    std::function<std::pair<int, int>(int, int)> from;
  };
  const Case cases[] = {
      {2, [&](int x, int y) { return std::pair{W - 1 - x, y}; }},
      {3, [&](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }},
      {4, [&](int x, int y) { return std::pair{x, H - 1 - y}; }},
      {5, [&](int x, int y) { return std::pair{y, x}; }},
      {6, [&](int x, int y) { return std::pair{y, H - 1 - x}; }},
      {7, [&](int x, int y) { return std::pair{W - 1 - y, H - 1 - x}; }},
      {8, [&](int x, int y) { return std::pair{W - 1 - y, x}; }},
  };
  for (const Case& c : cases) {
    DibPtr out = ApplyExifOrientation(src.get(), c.orientation);
    ASSERT_TRUE(out);
    const int w = GetDibWidth(out.get()), h = GetDibHeight(out.get());
    // Orientations 5 to 8 swap the sides, so 4 x 3 becomes 3 x 4.
    EXPECT_EQ(w, c.orientation >= 5 ? H : W);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        auto [ix, iy] = c.from(x, y);
        ASSERT_EQ(TopDown(out.get(), x, y), TopDown(src.get(), ix, iy)) << c.orientation << " " << x << "," << y;
      }
  }
  DibPtr wide = MakePattern(4, 2);
  DibPtr turned = ApplyExifOrientation(wide.get(), 6);
  EXPECT_EQ(TopDown(turned.get(), 1, 0), TopDown(wide.get(), 0, 0));  // top-right takes the top-left
  // Orientation 1 asks for no change, and it gives a null result just as the out-of-range 9 and
  // the 8-bit image do. A caller has to go on with its source image when it gets null.
  EXPECT_FALSE(ApplyExifOrientation(src.get(), 1));
  EXPECT_FALSE(ApplyExifOrientation(src.get(), 9));
  DibPtr pal = CreateDib(4, 3, 8);
  EXPECT_FALSE(ApplyExifOrientation(pal.get(), 3));
}

TEST(Orientation, QuarterTurnsRoundTripAtEveryDepth) {
  for (int bits : {1, 4, 8, 24}) {
    // Width 11 makes the 1-bit and 4-bit rows end inside a byte, where a turn has to handle single
    // pixels rather than whole bytes.
    DibPtr src = CreateDib(11, 5, bits);
    const int64_t rowBytes = GetDibRowBytes(11, bits);
    // Bytes that hold pixels, without the row padding: 2 at 1 bit, 6 at 4 bits, 11 at 8 bits and
    // 33 at 24 bits.
    const int used = (11 * bits + 7) / 8;
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < used; ++i) DibRow(src.get(), y)[i] = uint8_t(y * 53 + i * 29 + 1);
    // Clear the padding bits of the last byte so that only pixels are compared.
    if ((11 * bits) % 8) {
      // At 1 bit, 11 % 8 = 3 pixels lie in the last byte, so the mask is 0xFF << 5, cut to 0xE0.
      // At 4 bits one pixel is left and the mask is 0xF0.
      for (int y = 0; y < 5; ++y) DibRow(src.get(), y)[used - 1] &= uint8_t(0xFF << (8 - (11 * bits) % 8));
    }
    if (bits <= 8) GetDibColorTable(src.get())[1] = RgbQuad{1, 2, 3, 0};
    DibPtr cw = RotateDib90(src.get(), 1);
    ASSERT_TRUE(cw);
    EXPECT_EQ(GetDibWidth(cw.get()), 5);
    EXPECT_EQ(GetDibHeight(cw.get()), 11);
    // The size must follow the new shape: at 24 bits a row of 5 pixels takes 16 bytes, and 11 rows
    // make 176.
    EXPECT_EQ(cw->Header()->biSizeImage, uint32_t(GetDibRowBytes(5, bits) * 11)) << bits;
    EXPECT_EQ(GetDibBitCount(cw.get()), bits);
    // Direction 0 undoes direction 1, so the pair must restore the source.
    DibPtr back = RotateDib90(cw.get(), 0);
    ASSERT_TRUE(back);
    // The whole stride is compared, padding included. This works because the source padding is
    // zero, and the turned rows must leave theirs zero too.
    for (int y = 0; y < 5; ++y)
      EXPECT_EQ(std::memcmp(DibRow(back.get(), y), DibRow(src.get(), y), size_t(rowBytes)), 0) << bits << " row " << y;
    if (bits <= 8) {
      EXPECT_EQ(GetDibColorTable(back.get())[1].rgbGreen, 2);
    }
  }
}

TEST(Orientation, ClockwiseTurnPlacesTheBottomLeftAtTheTopLeft) {
  DibPtr src = MakePattern(3, 2);
  DibPtr cw = RotateDib90(src.get(), 1);
  // Top-down: output (x, y) takes input (y, H - 1 - x).
  EXPECT_EQ(TopDown(cw.get(), 0, 0), TopDown(src.get(), 0, 1));
  EXPECT_EQ(TopDown(cw.get(), 1, 2), TopDown(src.get(), 2, 0));
  // A 1-bit image 3 pixels high gives rows of 3 pixels in the first 3 bits.
  DibPtr mono = CreateDib(2, 3, 1);
  // 0xC0 sets both pixels of a 2-pixel row, so the whole image is set. After the turn, 0xE0 also
  // shows that the five unused bits stay clear.
  for (int y = 0; y < 3; ++y) DibRow(mono.get(), y)[0] = 0xC0;
  DibPtr turned = RotateDib90(mono.get(), 1);
  EXPECT_EQ(DibRow(turned.get(), 0)[0], 0xE0);
  EXPECT_EQ(DibRow(turned.get(), 1)[0], 0xE0);
}

TEST(Filters, SharpenKeepsFlatAreasAtStrengthZeroAndLowersThemByTheBiasTerm) {
  DibPtr pattern = MakePattern(6, 5);
  DibPtr same = SharpenDib(pattern.get(), 0, NoProgress());
  // 18 bytes are the 6 pixels of a row; the two padding bytes are left out.
  for (int y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(DibRow(same.get(), y), DibRow(pattern.get(), y), 18), 0);
  DibPtr flat = MakeGrey(5, 5, [](int, int) { return 100; });
  DibPtr sharp = SharpenDib(flat.get(), 10, NoProgress());
  // All neighbours are equal here, so there is no contrast to raise, and the step from 100 to 99
  // is the bias term alone.
  EXPECT_EQ(BlueAt(sharp.get(), 2, 2), 99);
  EXPECT_EQ(BlueAt(sharp.get(), 0, 2), 100);  // the outer ring is copied
  EXPECT_EQ(BlueAt(sharp.get(), 2, 4), 100);
  // A bright dot clamps at 255 and its dark neighbours at 0.
  DibPtr dot = MakeGrey(5, 5, [](int x, int y) { return x == 2 && y == 2 ? 200 : 20; });
  DibPtr clamped = SharpenDib(dot.get(), 30, NoProgress());
  EXPECT_EQ(BlueAt(clamped.get(), 2, 2), 255);
  EXPECT_EQ(BlueAt(clamped.get(), 1, 2), 0);
}

TEST(Filters, EdgesAreBlackLinesOnWhite) {
  // Neighbouring columns differ by 60, well above the threshold of 16, yet an image only 4 pixels
  // wide comes out all white.
  DibPtr tiny = MakeGrey(4, 9, [](int x, int) { return x * 60; });
  DibPtr white = DetectDibEdges(tiny.get(), 16, NoProgress());
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(PixelAt(white.get(), x, y), (Bgr{255, 255, 255}));
  DibPtr step = MakeGrey(12, 10, [](int x, int) { return x < 6 ? 20 : 220; });
  DibPtr edges = DetectDibEdges(step.get(), 16, NoProgress());
  int black = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool isBlack = PixelAt(edges.get(), x, y) == Bgr{0, 0, 0};
      black += isBlack;
      // The outer two pixels on each side stay white, which leaves columns 2 to 9 and rows 2 to 7
      // for lines.
      if (x < 2 || x > 9 || y < 2 || y > 7) {
        EXPECT_FALSE(isBlack);
      }
      if (isBlack) {
        // The grey level jumps between columns 5 and 6, so a line may lie only on these two.
        EXPECT_TRUE(x == 5 || x == 6);
      }
    }
  // An all-white result would pass every check in the loop, so at least one black pixel is
  // required.
  EXPECT_GT(black, 0);
  // A flat image has no edges, whatever the threshold (limited to 1..254).
  DibPtr flat = MakeGrey(8, 8, [](int, int) { return 90; });
  EXPECT_EQ(PixelAt(DetectDibEdges(flat.get(), -5, NoProgress()).get(), 4, 4), (Bgr{255, 255, 255}));
}

TEST(Filters, GradientTableIsBuiltOnceForAllThreads) {
  const int32_t* seen[4] = {};
  std::thread threads[4];
  // Each thread writes its own slot of seen, and the slots are read only after the joins, so no
  // lock is needed. The index is captured by copy because the loop changes i while the threads
  // run.
  for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { seen[i] = GradientMagnitudeTable(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  // The table is indexed by two signed differences a and b as (256 + a) * 512 + 256 + b. Here a =
  // 3 and b = -4 give sqrt(9 + 16) = 5.
  EXPECT_EQ(seen[0][(256 + 3) * 512 + 256 - 4], 5);
  EXPECT_EQ(seen[0][(256 - 1) * 512 + 256 + 1], 1);  // trunc(1.414)
}

TEST(Filters, AnaglyphEyes) {
  DibPtr moreGreen = MakeImage(3, 3, [](int, int) { return Bgr{10, 50, 200}; });
  // Pixels are blue, green, red. With mode 3, eye 1 spreads the red 200 over all three channels,
  // and eye 0 spreads the green 50, which is larger than the blue 10.
  EXPECT_EQ(PixelAt(ExtractAnaglyphEye(moreGreen.get(), 1, 3).get(), 1, 1), (Bgr{200, 200, 200}));
  EXPECT_EQ(PixelAt(ExtractAnaglyphEye(moreGreen.get(), 0, 3).get(), 1, 1), (Bgr{50, 50, 50}));
  DibPtr equal = MakeImage(3, 3, [](int, int) { return Bgr{40, 40, 200}; });
  DibPtr blueEye = ExtractAnaglyphEye(equal.get(), 0, 3);
  EXPECT_EQ(PixelAt(blueEye.get(), 0, 0), (Bgr{40, 40, 40}));
  // Mode 5 keeps blue and green as they are and puts the green value in the red channel.
  EXPECT_EQ(PixelAt(ExtractAnaglyphEye(moreGreen.get(), 0, 5).get(), 0, 0), (Bgr{10, 50, 50}));
  EXPECT_FALSE(ExtractAnaglyphEye(nullptr, 1, 3));
}

TEST(Filters, InterlacedFieldsFillTheRowsBetween) {
  const int rows[5] = {10, 20, 30, 40, 50};
  DibPtr src = MakeGrey(2, 5, [&](int, int y) { return rows[y]; });
  DibPtr even = ExtractInterlacedField(src.get(), 0);
  DibPtr odd = ExtractInterlacedField(src.get(), 1);
  // Row numbers count from the bottom, so rows[0] is the bottom row.
  const int expectEven[5] = {10, 20, 30, 30, 50};  // row 3: i >= H - 2 takes row 2
  // Row 0 has no odd row below it and takes the 20 of row 1.
  const int expectOdd[5] = {20, 30, 40, 40, 40};   // row 4: no row 5, takes row 3
  for (int y = 0; y < 5; ++y) {
    EXPECT_EQ(BlueAt(even.get(), 0, y), expectEven[y]) << y;
    EXPECT_EQ(BlueAt(odd.get(), 1, y), expectOdd[y]) << y;
  }
  // An image of one row has no odd row at all; both fields must still give an image, with the row
  // itself: 7 + 2 = 9 at x = 2.
  DibPtr one = MakeGrey(3, 1, [](int x, int) { return 7 + x; });
  for (int oddRows : {0, 1}) {
    DibPtr field = ExtractInterlacedField(one.get(), oddRows);
    ASSERT_TRUE(field);
    EXPECT_EQ(BlueAt(field.get(), 2, 0), 9);
  }
}

}  // namespace
}  // namespace lentiva
