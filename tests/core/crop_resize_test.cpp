/*
 * Checks cropping, resizing, canvases and margins on small made-up images whose results can be
 * worked out by hand. Pixel rows count from the bottom, while the rectangles given to CropDib
 * count from the top. The fast quality picks single pixels and the high one averages or
 * interpolates, so many tests run the same image through both. Bad sizes must give no image,
 * failures go to a status sink, and long operations report to a progress object.
 */
#include "core/crop_resize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "core/canvas.h"
#include "core/filters.h"
#include "tests/core/image_fixtures.h"

namespace lentiva {
namespace {

using test::Bgr;
using test::BlueAt;
using test::MakeGrey;
using test::MakePattern;
using test::PixelAt;

// Compares width * 3 bytes per row, so both images must be 24-bit. The padding at the row ends is
// left out, as its content carries no meaning: 13 pixels fill 39 of 40 bytes.
bool SamePixels(const PackedDib* a, const PackedDib* b) {
  if (GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (std::memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
  return true;
}

TEST(CropResize, FullSizeWithZeroOriginsIsAnExactCopyOnBothPaths) {
  DibPtr src = MakePattern(13, 7);
  for (auto quality : {ResampleQuality::Fast, ResampleQuality::High}) {
    DibPtr out = CropResizeDib(NoStatusSink(), src.get(), 13, 7, {}, 0, quality);
    ASSERT_TRUE(out);
    EXPECT_TRUE(SamePixels(src.get(), out.get()));
  }
  // A width and height of 0 stand for the image's own size.
  DibPtr same = ResizeDib(src.get(), 0, 0, NoProgress());
  ASSERT_TRUE(same);
  EXPECT_TRUE(SamePixels(src.get(), same.get()));
}

TEST(CropResize, AreaAveragingShrinksWithTruncatedThirteenBitWeights) {
  const int values[4] = {0, 100, 200, 255};
  DibPtr src = MakeGrey(4, 1, [&](int x, int) { return values[x]; });
  DibPtr out = ResizeDib(src.get(), 2, 1, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(BlueAt(out.get(), 0, 0), 50);
  // Two source pixels fall on each output pixel: (0 + 100) / 2 is 50, and (200 + 255) / 2 is
  // 227.5, cut to 227.
  EXPECT_EQ(BlueAt(out.get(), 1, 0), 227);
  DibPtr view = CropResizeDib(NoStatusSink(), src.get(), 2, 1, {}, 0, ResampleQuality::High);
  ASSERT_TRUE(view);
  EXPECT_EQ(BlueAt(view.get(), 1, 0), 227);
}

TEST(CropResize, EnlargingInterpolatesButCopiesTheLastColumnAndTopRow) {
  // 0 and 255 side by side in both rows, the top row brighter.
  DibPtr src = MakeGrey(2, 2, [](int x, int y) { return x ? 255 : 0 + y * 40; });
  DibPtr out = ResizeDib(src.get(), 4, 4, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(BlueAt(out.get(), 0, 0), 0);
  EXPECT_EQ(BlueAt(out.get(), 1, 0), 128);  // P[255][128] with fy = 0
  EXPECT_EQ(BlueAt(out.get(), 2, 0), 255);  // last source column copied
  EXPECT_EQ(BlueAt(out.get(), 0, 2), 40);   // top source row copied
}

TEST(CropResize, NearestNeighbourCropsTheNamedEye) {
  DibPtr src = MakePattern(10, 6);
  OverlapOrigins o{2, 1, 3, 0};  // area 5 x 5
  // The last argument picks the eye: 1 takes the first pair of origins, 0 the second. The area
  // loses both origins on each axis, 10 - 2 - 3 = 5 wide and 6 - 1 - 0 = 5 high. The size passed
  // in is that of the whole image, so at 10 x 6 the area keeps its scale.
  DibPtr right = CropResizeDib(NoStatusSink(), src.get(), 10, 6, o, 1, ResampleQuality::Fast);
  DibPtr left = CropResizeDib(NoStatusSink(), src.get(), 10, 6, o, 0, ResampleQuality::Fast);
  ASSERT_TRUE(right && left);
  EXPECT_EQ(GetDibWidth(right.get()), 5);
  EXPECT_EQ(GetDibHeight(right.get()), 5);
  EXPECT_EQ(PixelAt(right.get(), 0, 0), PixelAt(src.get(), 2, 1));
  // The left eye starts at (3, 0), so its pixel (4, 4) is source pixel (7, 4).
  EXPECT_EQ(PixelAt(left.get(), 4, 4), PixelAt(src.get(), 7, 4));
  // Half size: every second pixel.
  DibPtr half = CropResizeDib(NoStatusSink(), src.get(), 5, 3, {}, 0, ResampleQuality::Fast);
  ASSERT_TRUE(half);
  EXPECT_EQ(PixelAt(half.get(), 2, 1), PixelAt(src.get(), 4, 2));
}

TEST(CropResize, BadSizesAndAreasGiveNoImage) {
  DibPtr src = MakePattern(10, 6);
  // A 5-pixel area of a 10-pixel image at full width 1 would be 0 wide.
  EXPECT_FALSE(CropResizeDib(NoStatusSink(), src.get(), 1, 6, {5, 0, 0, 0}, 1, ResampleQuality::Fast));
  EXPECT_FALSE(CropResizeDib(NoStatusSink(), src.get(), 1, 6, {5, 0, 0, 0}, 1, ResampleQuality::High));
  // The origins 6 and 6 use up more than the 10 columns there are.
  EXPECT_FALSE(CropResizeDib(NoStatusSink(), src.get(), 10, 6, {6, 0, 6, 0}, 0, ResampleQuality::Fast));
  // A negative origin is refused here, whereas the wrapped variant brings it back into the image.
  EXPECT_FALSE(CropResizeDib(NoStatusSink(), src.get(), 10, 6, {-2, 0, 0, 0}, 1, ResampleQuality::High));
  EXPECT_FALSE(CropResizeDib(NoStatusSink(), nullptr, 10, 6, {}, 0, ResampleQuality::Fast));
  EXPECT_FALSE(ResizeDibToGray(nullptr, 4, 4));
}

TEST(CropResize, PublicEntryTakesTheQualityGiven) {
  const int values[4] = {0, 100, 200, 255};
  DibPtr src = MakeGrey(4, 1, [&](int x, int) { return values[x]; });
  DibPtr quality = CropResizeDib(NoStatusSink(), src.get(), 2, 1, {}, 0, ResampleQuality::High);
  DibPtr fast = CropResizeDib(NoStatusSink(), src.get(), 2, 1, {}, 0, ResampleQuality::Fast);
  EXPECT_EQ(BlueAt(quality.get(), 0, 0), 50);
  // The fast path takes source columns 0 and 2 unchanged, where averaging gave 50 for the first
  // pixel.
  EXPECT_EQ(BlueAt(fast.get(), 0, 0), 0);
  EXPECT_EQ(BlueAt(fast.get(), 1, 0), 200);
}

TEST(CropResize, WrappedOriginsAreReducedIntoTheImage) {
  DibPtr src = MakePattern(8, 4);
  DibPtr base = CropResizeDibWrapped(NoStatusSink(), src.get(), 8, 4, {3, 1, 0, 0}, 1, ResampleQuality::Fast);
  // 11, 27 and -5 all leave 3 when reduced by the width of 8. The negative one needs care, as % in
  // C++ would give -5.
  for (int originX : {3 + 8, 3 + 24, 3 - 8}) {
    DibPtr out =
        CropResizeDibWrapped(NoStatusSink(), src.get(), 8, 4, {originX, 1, 0, 0}, 1, ResampleQuality::Fast);
    ASSERT_TRUE(out);
    EXPECT_TRUE(SamePixels(base.get(), out.get())) << originX;
  }
  // Wrapping keeps the full 8 x 4 size, because what runs off one side comes in from the other.
  EXPECT_EQ(PixelAt(base.get(), 0, 0), PixelAt(src.get(), 3, 1));
  EXPECT_EQ(PixelAt(base.get(), 5, 3), PixelAt(src.get(), 0, 0));  // column 8 and row 4 wrap
  // Area averaging over the whole wrapped image at its own size is the shifted copy.
  DibPtr averaged = CropResizeDibWrapped(NoStatusSink(), src.get(), 8, 4, {3, 1, 0, 0}, 1, ResampleQuality::High);
  EXPECT_TRUE(SamePixels(base.get(), averaged.get()));
}

TEST(CropResize, WrappedBilinearTakesColumnZeroAsTheLastColumnsNeighbour) {
  DibPtr src = MakeGrey(2, 3, [](int x, int) { return x ? 200 : 100; });
  DibPtr out = CropResizeDibWrappedBilinear(src.get(), 4, 3, {}, 0);
  ASSERT_TRUE(out);
  // Column 3 sits half-way between the last column (200) and column 0 (100).
  EXPECT_EQ(BlueAt(out.get(), 3, 0), 99 + 50);  // P[200][127] + P[100][128]
  // Column 1 lies half-way between 100 and 200 and loses the same unit to truncation, giving 149
  // and not 150.
  EXPECT_EQ(BlueAt(out.get(), 1, 1), 50 + 99);
  // The output row whose source is the top row stays black.
  EXPECT_EQ(PixelAt(out.get(), 0, 2), (Bgr{0, 0, 0}));
}

TEST(CropResize, GreyResizeStoresTheTopRowFirst) {
  // Row 0 is the bottom row, so the red pixels lie below the blue ones.
  DibPtr src = test::MakeImage(3, 2, [](int, int y) { return y == 0 ? Bgr{0, 0, 255} : Bgr{255, 0, 0}; });
  DibPtr grey = ResizeDibToGray(src.get(), 3, 2);
  ASSERT_TRUE(grey);
  EXPECT_EQ(GetDibBitCount(grey.get()), 8);
  // Pure blue weighs 0.114 * 255, about 29, and pure red 0.299 * 255, about 76. The first bytes
  // hold the top row, the reverse of the usual order, so DibRow would read this image upside down.
  EXPECT_EQ(GetDibBits(grey.get())[0], 29);                                  // blue top row
  EXPECT_EQ(GetDibBits(grey.get())[GetDibRowBytes(3, 8)], 76);              // red bottom row
  EXPECT_EQ(GetDibColorTable(grey.get())[200].rgbGreen, 200);
}

TEST(CropResize, CropDibClipsAndKeepsDepthAndPalette) {
  DibPtr src = MakePattern(6, 5);
  DibPtr out = CropDib(NoStatusSink(), src.get(), -3, 1, 4, 99);  // clipped to 0..4 x 1..5
  ASSERT_TRUE(out);
  // The right and bottom edges are exclusive: columns 0 to 3 and rows 1 to 4 remain, 4 x 4 pixels.
  EXPECT_EQ(GetDibWidth(out.get()), 4);
  EXPECT_EQ(GetDibHeight(out.get()), 4);
  EXPECT_EQ(PixelAt(out.get(), 0, 3), PixelAt(src.get(), 0, 3));  // top-down row 1 is bottom-up row 3
  // The first rectangle starts beyond the 6 columns, and the second has equal left and right
  // edges; both are empty.
  EXPECT_FALSE(CropDib(NoStatusSink(), src.get(), 7, 0, 9, 5));
  EXPECT_FALSE(CropDib(NoStatusSink(), src.get(), 2, 2, 2, 4));

  DibPtr mono = CreateDib(10, 3, 1);
  GetDibColorTable(mono.get())[1] = RgbQuad{9, 8, 7, 0};
  DibRow(mono.get(), 0)[0] = 0x2C;  // pixels 2, 4, 5 set
  // The crop starts in the middle of a byte, so the bits have to move: 0x2C is 0010 1100, and its
  // pixels 2 to 5 are 1011, stored from the top bit as 0xB0. Row 2 from the top is row 0 from the
  // bottom.
  DibPtr bits = CropDib(NoStatusSink(), mono.get(), 2, 2, 6, 3);
  ASSERT_TRUE(bits);
  EXPECT_EQ(GetDibBitCount(bits.get()), 1);
  EXPECT_EQ(DibRow(bits.get(), 0)[0], 0xB0);  // pixels 0, 2, 3 of the crop
  EXPECT_EQ(GetDibColorTable(bits.get())[1].rgbBlue, 9);
}

TEST(CropResize, CentredCanvasAndMargins) {
  DibPtr src = MakePattern(4, 2);
  DibPtr canvas = CenterDibOnBlackCanvas(NoStatusSink(), src.get(), 8, 5);
  ASSERT_TRUE(canvas);
  // x offset 2, top offset 1: bottom-up the image starts at row 5 - 2 - 1 = 2.
  EXPECT_EQ(PixelAt(canvas.get(), 2, 2), PixelAt(src.get(), 0, 0));
  EXPECT_EQ(PixelAt(canvas.get(), 1, 2), (Bgr{0, 0, 0}));
  // A canvas smaller than the image cuts it: the x offset is (2 - 4) / 2 = -1, so the first column
  // drops out.
  DibPtr smaller = CenterDibOnBlackCanvas(NoStatusSink(), src.get(), 2, 1);
  // (1 - 2) / 2 truncates to 0: the canvas keeps the image's top row.
  EXPECT_EQ(PixelAt(smaller.get(), 0, 0), PixelAt(src.get(), 1, 1));
  DibPtr margins = CropDibMargins(NoStatusSink(), src.get(), {1, 0, 2, 1}, 1);
  ASSERT_TRUE(margins);
  // Both eyes' margins come off: 4 - 1 - 2 = 1 column and 2 - 0 - 1 = 1 row, starting at the
  // origin (1, 0) of the eye asked for.
  EXPECT_EQ(GetDibWidth(margins.get()), 1);
  EXPECT_EQ(PixelAt(margins.get(), 0, 0), PixelAt(src.get(), 1, 0));
}

// The canvas takes the background colour unless it is forced black or the
// caller's JPEG sampling is 2 (the no-subsampling thumbnails stay black).
TEST(CropResize, CanvasBackgroundBySampling) {
  DibPtr src = MakePattern(2, 2);
  // Red sits in the low byte of this colour value, while a pixel holds it as its third byte.
  const uint32_t red = 0x0000FF;
  struct Case {
    int forceBlack, sampling;
    Bgr corner;
  } cases[] = {{0, 0, {0, 0, 255}}, {0, 1, {0, 0, 255}}, {0, 2, {0, 0, 0}}, {1, 0, {0, 0, 0}}};
  for (const Case& c : cases) {
    DibPtr canvas = CenterDibOnCanvas(src.get(), 6, 4, c.forceBlack, red, c.sampling);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(PixelAt(canvas.get(), 0, 0), c.corner) << c.forceBlack << " " << c.sampling;
    // The image starts at (6 - 2) / 2 = 2 and (4 - 2) / 2 = 1, whatever the background.
    EXPECT_EQ(PixelAt(canvas.get(), 2, 1), PixelAt(src.get(), 0, 0));
  }
}

TEST(CropResize, PaletteImagesAreStretchedIn24Bits) {
  DibPtr pal = CreateDib(4, 4, 8);
  // RgbQuad begins with blue, as 24-bit pixels do, so the entry's bytes reappear in the same
  // order.
  GetDibColorTable(pal.get())[1] = RgbQuad{10, 20, 30, 0};
  for (int y = 0; y < 4; ++y) std::memset(DibRow(pal.get(), y), 1, 4);
  DibPtr out = CropResizeDib(NoStatusSink(), pal.get(), 2, 2, {}, 0, ResampleQuality::Fast);
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibBitCount(out.get()), 24);
  EXPECT_EQ(PixelAt(out.get(), 1, 1), (Bgr{10, 20, 30}));
}

TEST(CropResize, OnlyAnImageThatCannotBeMadeIsReported) {
  DibPtr src = MakePattern(4, 2);
  struct Case {
    const char* name;
    std::function<DibPtr(StatusSink&)> make;
    bool reported;
  };
  // An empty selection is a normal outcome and stays silent, even though it gives no image either.
  // The margin of 9 exceeds the 4 columns, and the canvas is one pixel over the largest side.
  const Case cases[] = {
      {"empty crop", [&](StatusSink& s) { return CropDib(s, src.get(), 3, 0, 3, 2); }, false},
      {"no common area", [&](StatusSink& s) { return CropDibMargins(s, src.get(), {9, 0, 0, 0}, 1); }, false},
      {"canvas too wide", [&](StatusSink& s) { return CenterDibOnBlackCanvas(s, src.get(), kMaxDibSide + 1, 2); },
       true},
  };
  for (const Case& c : cases) {
    // A new sink per case keeps an earlier message from being counted again.
    CollectingSink sink;
    EXPECT_FALSE(c.make(sink)) << c.name;
    ASSERT_EQ(sink.messages.size(), c.reported ? 1u : 0u) << c.name;
    if (c.reported) {
      EXPECT_EQ(sink.messages[0].textId, 2588);
      EXPECT_EQ(sink.messages[0].captionId, 2505);
    }
  }
}

// The long whole-image operations report to the object they are handed,
// rising to the end (sharpening, which skips the last row, to the row before).
TEST(CropResize, LongOperationsReportToTheHandedObject) {
  DibPtr src = MakePattern(40, 30);
  struct Case {
    const char* name;
    // The percentage expected at the end. Sharpening 30 rows ends at row 28 of 29, and 2800 / 29
    // is 96 in whole numbers.
    int last;
    std::function<DibPtr(ProgressStop&)> run;
  };
  const std::vector<Case> cases = {
      {"shrink", 100, [&](ProgressStop& p) { return ResizeDib(src.get(), 17, 11, p); }},
      {"enlarge", 100, [&](ProgressStop& p) { return ResizeDib(src.get(), 61, 45, p); }},
      {"sharpen", 28 * 100 / 29, [&](ProgressStop& p) { return SharpenDib(src.get(), 10, p); }},
      {"edges", 100, [&](ProgressStop& p) { return DetectDibEdges(src.get(), 16, p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgressRecorder recorder;
    ASSERT_TRUE(c.run(recorder));
    recorder.ExpectRisingTo(c.last);
  }
}

}  // namespace
}  // namespace lentiva
