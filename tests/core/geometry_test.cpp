/*
 * Checks the geometric corrections (rotation, barrel, perspective, tilt), the warp maps that carry
 * the same corrections as positions, and the wall picture that fills uncovered areas. A warp map
 * holds a source position for each target pixel, so a chain of corrections can move positions
 * first and sample the picture once, in ApplyWarpMap; several tests run two routes side by side
 * and compare pixels or hashes. Rotation angles are in tenths of a degree, map positions in 1/1024
 * pixel, and image and map rows count from the bottom. Rotation, vertical perspective and tilt
 * blacken the outer line of the picture they are given, so expected values must allow for that.
 * The fixtures share a camera model and a fill, which tests alter before the call that reads them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "core/background_fill.h"
#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/geometric_correction.h"
#include "core/warp_map.h"
#include "tests/core/image_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::Bgr;
using test::BlueAt;
using test::MakeGrey;
using test::MakeImage;
using test::MakePattern;
using test::PixelAt;

const Bgr kBlack{0, 0, 0};

// Tells whether a call blackened the outermost rows and columns of its input. Callers rely on
// MakePattern giving a ring that is not wholly black, or the check would prove nothing.
bool RingIsBlack(const PackedDib* dib) {
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  for (int x = 0; x < w; ++x)
    if (PixelAt(dib, x, 0) != kBlack || PixelAt(dib, x, h - 1) != kBlack) return false;
  for (int y = 0; y < h; ++y)
    if (PixelAt(dib, 0, y) != kBlack || PixelAt(dib, w - 1, y) != kBlack) return false;
  return true;
}

// Compares only the three bytes of each pixel, so padding at the end of a row cannot make equal
// images differ. Both images must have 24 bits per pixel.
bool SamePixels(const PackedDib* a, const PackedDib* b) {
  if (GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (std::memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
  return true;
}

// The camera model and the fill the corrections are given.
class Geometry : public ::testing::Test {
 protected:
  CameraModel camera_;
  // The wall is switched on from the start, but WallPicture alone points the fill at a folder that
  // can hold a picture.
  WarpFill fill_{true, {}};
};

TEST_F(Geometry, RotationByZeroClearsTheRingAndIsNoExactCopy) {
  DibPtr src = MakePattern(9, 7);
  DibPtr keep = DuplicateDib(src.get());
  // The two zeros after the angle are the canvas size and keep that of the source; other tests
  // pass 320 and 230 here to get a larger canvas.
  DibPtr out = RotateDibByAngle(src.get(), 0, 0, 0, fill_, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_TRUE(RingIsBlack(src.get()));  // the caller's image changed
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      // Sampling interpolates towards the right and upper neighbour, so the last column and the
      // top row have nothing to pair with and stay background: x = 8 and y = 6 in a 9 by 7 image.
      const bool unsampled = x == 8 || y == 6;
      // Read from the source after the call, so the left column and bottom row are expected in
      // their blackened state.
      const Bgr expected = unsampled ? kBlack : PixelAt(src.get(), x, y);
      ASSERT_EQ(PixelAt(out.get(), x, y), expected) << x << "," << y;
    }
  // The copy taken beforehand shows that this ring pixel had a colour, so the ring check above
  // could not have passed by itself.
  EXPECT_NE(PixelAt(keep.get(), 0, 3), kBlack);
}

TEST_F(Geometry, QuarterTurnClockwiseOnTheScreen) {
  // A bright spot right of the centre moves below it (rows from the bottom).
  DibPtr src = MakeGrey(21, 21, [](int x, int y) { return x == 15 && y == 10 ? 250 : 10; });
  // 900 is 90 degrees. The centre is (10, 10), so the spot 5 to the right of it, at (15, 10), must
  // land 5 below it, at (10, 5).
  DibPtr out = RotateDibByAngle(src.get(), 900, 0, 0, fill_, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(BlueAt(out.get(), 10, 5), 250);
  EXPECT_EQ(BlueAt(out.get(), 15, 10), 10);
}

TEST_F(Geometry, BarrelZeroKeepsThePixelsAndLeavesTheInputAlone) {
  DibPtr src = MakePattern(10, 8);
  DibPtr out = CorrectDibBarrel(src.get(), 0, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_FALSE(RingIsBlack(src.get()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      // Same unsampled edge as in a rotation by zero, but here the left column and bottom row keep
      // their colours, because the barrel does not blacken its input.
      const Bgr expected = x == 9 || y == 7 ? kBlack : PixelAt(src.get(), x, y);
      ASSERT_EQ(PixelAt(out.get(), x, y), expected) << x << "," << y;
    }
  // A pincushion correction keeps the corners in place; a barrel correction
  // keeps the middles of the longer sides and reads the corners from inside.
  EXPECT_EQ(PixelAt(CorrectDibBarrel(src.get(), -600, NoProgress()).get(), 0, 0), PixelAt(src.get(), 0, 0));
  EXPECT_NE(PixelAt(CorrectDibBarrel(src.get(), 600, NoProgress()).get(), 0, 0), PixelAt(src.get(), 0, 0));
}

// Angles beyond 899 either way are held to that value, so 1200 must give the very image that 899
// gives. Each call gets its own copy of the pattern, since a call may change its input.
TEST_F(Geometry, PerspectiveAnglesAreLimited) {
  DibPtr a = MakePattern(30, 20), b = MakePattern(30, 20), c = MakePattern(30, 20);
  DibPtr limited = CorrectDibPerspectiveH(a.get(), 899, 0, 0, camera_, fill_, NoProgress());
  DibPtr beyond = CorrectDibPerspectiveH(b.get(), 1200, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(limited && beyond);
  EXPECT_TRUE(SamePixels(limited.get(), beyond.get()));
  DibPtr negative = CorrectDibPerspectiveV(c.get(), -1200, 0, 0, 0, camera_, fill_, NoProgress());
  DibPtr d = MakePattern(30, 20);
  EXPECT_TRUE(
      SamePixels(negative.get(), CorrectDibPerspectiveV(d.get(), -899, 0, 0, 0, camera_, fill_, NoProgress()).get()));
}

TEST_F(Geometry, VerticalPerspectiveCanvasAndReverseModel) {
  // Each unit adds a tenth of the height to the canvas of the vertical correction: 100 + 100 * 5 /
  // 10 = 150 rows.
  camera_.canvasHeight = 5;
  DibPtr src = MakePattern(100, 100);
  DibPtr out = CorrectDibPerspectiveV(src.get(), 50, 0, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 100);
  EXPECT_EQ(GetDibHeight(out.get()), 150);
  EXPECT_TRUE(RingIsBlack(src.get()));
  camera_.reversePerspective = 1;
  DibPtr reverse = CorrectDibPerspectiveV(src.get(), 50, 0, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(reverse);
  // In the reverse model the same setting widens the canvas instead: 150 columns, with the height
  // left at 100.
  EXPECT_EQ(GetDibWidth(reverse.get()), 150);
  EXPECT_EQ(GetDibHeight(reverse.get()), 100);
  DibPtr reverseH = CorrectDibPerspectiveH(src.get(), 50, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(reverseH);
  // The horizontal correction must still draw the picture in the middle of its canvas; the exact
  // colour is not held here.
  EXPECT_NE(PixelAt(reverseH.get(), 50, 50), kBlack);
}

TEST_F(Geometry, AtAngleZeroThePerspectivesKeepTheMiddle) {
  // A flat grey makes the result independent of rounding in the sampled position, so only a middle
  // left unsampled or wrongly weighted can fail.
  DibPtr src = MakeGrey(40, 30, [](int, int) { return 120; });
  for (int reverse : {0, 1}) {
    camera_.reversePerspective = reverse;
    DibPtr h = CorrectDibPerspectiveH(src.get(), 0, 0, 0, camera_, fill_, NoProgress());
    DibPtr v = CorrectDibPerspectiveV(src.get(), 0, 0, 0, 0, camera_, fill_, NoProgress());
    ASSERT_TRUE(h && v);
    EXPECT_EQ(BlueAt(h.get(), 20, 15), 120) << reverse;
    EXPECT_EQ(BlueAt(v.get(), 20, 15), 120) << reverse;
  }
}

TEST_F(Geometry, DegenerateSetUpsAndFieldsOfViewGiveNoCrash) {
  DibPtr narrow = MakePattern(1, 20);
  EXPECT_FALSE(CorrectDibPerspectiveH(narrow.get(), 100, 0, 0, camera_, fill_, NoProgress()));  // half width 0
  DibPtr src = MakeGrey(30, 20, [](int, int) { return 80; });
  // Zero, negative and very wide fields of view must still return an image; what it shows is left
  // open.
  for (int fov : {0, -50, 900, 2000}) {
    camera_.fieldOfView = fov;
    DibPtr out = CorrectDibPerspectiveH(src.get(), 100, 0, 0, camera_, fill_, NoProgress());
    DibPtr v = CorrectDibPerspectiveV(src.get(), 100, 0, 0, 0, camera_, fill_, NoProgress());
    EXPECT_TRUE(out && v) << fov;
  }
  // Zero for both canvas sides means the source size, but zero for one side alone is taken as it
  // stands and refused.
  EXPECT_FALSE(RotateDibByAngle(src.get(), 10, 0, 5, fill_, NoProgress()));  // a 0-wide canvas
}

TEST_F(Geometry, WideImagesDoNotOverflowTheSetUp) {
  // 6,000 pixels: A x 1048576 leaves 32 bits above about 4,094 pixels.
  DibPtr src = MakeGrey(6000, 8, [](int, int) { return 100; });
  DibPtr out = CorrectDibPerspectiveH(src.get(), 30, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(out);
  // A flat 100 interpolates to 99 or 100 through the product table; an overflow gives black.
  for (int x : {1000, 3000, 5000}) EXPECT_NEAR(BlueAt(out.get(), x, 4), 100, 1) << x;
  // The reverse model has a set-up of its own and gets a fresh picture, so nothing the first call
  // did to its input can affect the result.
  DibPtr again = MakeGrey(6000, 8, [](int, int) { return 100; });
  camera_.reversePerspective = 1;
  DibPtr reverse = CorrectDibPerspectiveH(again.get(), 30, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(reverse);
  EXPECT_NEAR(BlueAt(reverse.get(), 3000, 4), 100, 1);
}

// After the image, the dispatcher takes barrel, rotation, horizontal angle, vertical angle, forced
// vertical angle, canvas width, canvas height and shift. A step runs only if its values ask for
// it, and which steps run decides the canvas size and whether the input is altered.
TEST_F(Geometry, DispatcherChoosesItsSteps) {
  camera_.canvasHeight = 5;
  DibPtr a = MakePattern(40, 30), b = MakePattern(40, 30);
  // Only the perspective about the vertical axis: no rotation step, no higher canvas.
  DibPtr chained = CorrectDibGeometry(a.get(), 0, 0, 30, 0, 0, 0, 0, 0, camera_, fill_, NoProgress());
  DibPtr alone = CorrectDibPerspectiveH(b.get(), 30, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(chained && alone);
  EXPECT_TRUE(SamePixels(chained.get(), alone.get()));
  // With a rotation the chain ends in the vertical step because of the canvas height.
  DibPtr c = MakePattern(40, 30);
  DibPtr full = CorrectDibGeometry(c.get(), 0, 10, 30, 0, 0, 0, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(full);
  // The vertical step runs with no vertical angle at all, just to raise the canvas: 30 + 30 * 5 /
  // 10 = 45 rows.
  EXPECT_EQ(GetDibHeight(full.get()), 45);
  // A barrel alone leaves the caller's image as it was.
  DibPtr d = MakePattern(40, 30);
  DibPtr barrel = CorrectDibGeometry(d.get(), 100, 0, 0, 0, 0, 0, 0, 0, camera_, fill_, NoProgress());
  ASSERT_TRUE(barrel);
  EXPECT_FALSE(RingIsBlack(d.get()));
}

TEST_F(Geometry, TiltDrawsOnALargerCanvasAndCropsToTheDrawnArea) {
  DibPtr src = MakeGrey(100, 100, [](int, int) { return 77; });
  // The background has red in its lowest byte, while Bgr lists blue first, so the expected pixel
  // below reads 0x33, 0x66, 0x99.
  const uint32_t background = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  DibPtr out = TiltDibPerspective(NoStatusSink(), src.get(), 0, background);
  ASSERT_TRUE(out);
  // Drawn: source columns 1..97 at canvas columns 6..102, cropped to 4..103;
  // source rows 1..98 at canvas rows 6..103, cropped to top-down rows 7..103.
  EXPECT_EQ(GetDibWidth(out.get()), 100);
  EXPECT_EQ(GetDibHeight(out.get()), 97);
  // The crop starts two columns before the drawn picture (4 against 6), so column 0 of the result
  // still shows the background.
  EXPECT_EQ(PixelAt(out.get(), 0, 40), (Bgr{0x33, 0x66, 0x99}));
  EXPECT_EQ(BlueAt(out.get(), 50, 40), 77);
  EXPECT_TRUE(RingIsBlack(src.get()));
}

TEST_F(Geometry, RotatedPointAboutTheCentre) {
  DibPtr src = MakePattern(20, 10);
  // The centre of a 20 by 10 image is (10, 5). The point lies 5 along x from it, and a quarter
  // turn makes that 5 along y, giving (10, 10).
  const DibPoint p = RotatePointAboutDibCenter(src.get(), 900, 15, 5, 0);
  EXPECT_EQ(p.x, 10);
  EXPECT_EQ(p.y, 10);
  // The last argument scales the distance from the centre in thousandths on top of 1: 500 turns an
  // offset of 4 into 4 * 1.5 = 6, hence x = 16.
  const DibPoint scaled = RotatePointAboutDibCenter(src.get(), 0, 14, 5, 500);
  EXPECT_EQ(scaled.x, 16);
  EXPECT_EQ(scaled.y, 5);
}

TEST_F(Geometry, IdentityMapReproducesTheImageButItsLastColumnAndTopRow) {
  DibPtr src = MakePattern(12, 9);
  WarpMapPtr map = CreateWarpMap(12, 9);
  FillIdentityWarpMap(map.get());
  // Positions are stored in 1/1024 pixel, so column 3 is 3 << 10 = 3072. The lower ten bits hold
  // the fraction between two pixels.
  EXPECT_EQ(map->At(3, 2).x, 3 << 10);
  EXPECT_EQ(map->At(3, 2).y, 2 << 10);
  DibPtr out = ApplyWarpMap(map.get(), src.get(), fill_);
  ASSERT_TRUE(out);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      ASSERT_EQ(PixelAt(out.get(), x, y), x == 11 || y == 8 ? kBlack : PixelAt(src.get(), x, y));
  WarpRect r;
  // All four sides of the rectangle are inclusive: a 12 by 9 map gives right 11 and bottom 8. It
  // covers positions inside the source, even the edge that sampling leaves black.
  FindValidWarpRect(&r, map.get(), src.get());
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 11);
  EXPECT_EQ(r.bottom, 8);
}

// Runs each correction twice: directly on an image, and on an identity map that then samples the
// same picture. Both results must have the same size and agree exactly wherever the sampled
// position is away from the edge.
TEST_F(Geometry, MapFormsMatchTheImageFormsInside) {
  // Away from the map's outer line both forms sample the very same positions.
  struct Case {
    const char* name;
    std::function<DibPtr(PackedDib*)> image;
    std::function<WarpMapPtr(const WarpMap*)> map;
  };
  const Case cases[] = {
      {"rotate", [&](PackedDib* d) { return RotateDibByAngle(d, 70, 0, 0, fill_, NoProgress()); },
       [](const WarpMap* m) { return RotateWarpMap(m, 70, 0, 0, NoProgress()); }},
      {"barrel", [](PackedDib* d) { return CorrectDibBarrel(d, 300, NoProgress()); },
       [](const WarpMap* m) { return CorrectWarpMapBarrel(m, 300, NoProgress()); }},
      {"perspectiveH", [&](PackedDib* d) { return CorrectDibPerspectiveH(d, 120, 0, 0, camera_, fill_, NoProgress()); },
       [&](const WarpMap* m) { return CorrectWarpMapPerspectiveH(m, 120, 0, 0, camera_, NoProgress()); }},
      {"perspectiveV", [&](PackedDib* d) { return CorrectDibPerspectiveV(d, -120, 0, 0, 40, camera_, fill_, NoProgress()); },
       [&](const WarpMap* m) { return CorrectWarpMapPerspectiveV(m, -120, 0, 0, 40, camera_, NoProgress()); }},
      {"geometry",
       [&](PackedDib* d) { return CorrectDibGeometry(d, 0, 0, 0, 80, 0, 0, 0, 0, camera_, fill_, NoProgress()); },
       [&](const WarpMap* m) { return CorrectWarpMapGeometry(m, 0, 0, 0, 80, 0, 0, 0, 0, camera_, NoProgress()); }},
  };
  for (const Case& c : cases) {
    DibPtr src = MakePattern(40, 30);
    WarpMapPtr identity = CreateWarpMap(40, 30);
    FillIdentityWarpMap(identity.get());
    WarpMapPtr moved = c.map(identity.get());
    ASSERT_TRUE(moved) << c.name;
    DibPtr reference = MakePattern(40, 30);
    ClearDibBorder(reference.get());  // as the image forms leave their input
    DibPtr viaMap = ApplyWarpMap(moved.get(), reference.get(), fill_);
    DibPtr direct = c.image(src.get());
    ASSERT_TRUE(viaMap && direct) << c.name;
    ASSERT_EQ(GetDibWidth(viaMap.get()), GetDibWidth(direct.get())) << c.name;
    ASSERT_EQ(GetDibHeight(viaMap.get()), GetDibHeight(direct.get())) << c.name;
    int compared = 0;
    for (int y = 0; y < moved->Height(); ++y)
      for (int x = 0; x < moved->Width(); ++x) {
        const WarpPoint p = moved->At(x, y);
        // Keeps positions from column 1 to below 38 and row 1 to below 28. Interpolation then
        // reaches at most column 38 and row 28, never the outer line at 39 and 29, where the two
        // forms may differ.
        if (p.x < 1024 || p.y < 1024 || p.x >= 38 * 1024 || p.y >= 28 * 1024) continue;
        ++compared;
        ASSERT_EQ(PixelAt(viaMap.get(), x, y), PixelAt(direct.get(), x, y)) << c.name << " " << x << "," << y;
      }
    // Without this count, a correction that moved nearly every point out of range would pass with
    // nothing compared.
    EXPECT_GT(compared, 300) << c.name;
  }
}

TEST_F(Geometry, WarpMapResizePadAndCropSearch) {
  WarpMapPtr map = CreateWarpMap(100, 100);
  FillIdentityWarpMap(map.get());
  WarpMapPtr big = ResampleWarpMap(map.get(), 200, 200, NoProgress());
  ASSERT_TRUE(big);
  int maxX = 0;
  for (int x = 0; x < 200; ++x) maxX = std::max(maxX, big->At(x, 100).x);
  EXPECT_EQ(big->At(0, 0).x, 0);
  // Interpolating between positions may not run past the last one of the source map, 99 * 1024, or
  // sampling would read outside the picture.
  EXPECT_LE(maxX, 99 * 1024);
  EXPECT_GE(maxX, 98 * 1024);
  // Column 51 of 200 falls on 51 * 100 / 200 = 25.5 in the old map, so the stored position is 25
  // pixels and 512/1024.
  EXPECT_EQ(big->At(51, 51).x, 25 * 1024 + 512);

  // The old map is centred: 20 extra columns and 10 extra rows leave margins of 10 and 5, so old
  // point (0, 0) sits at (10, 5). Margin points get a position one whole padded size below zero,
  // so far out that they sample as background. A target smaller than the map is refused.
  WarpMapPtr padded = PadWarpMap(map.get(), 120, 110);
  ASSERT_TRUE(padded);
  EXPECT_EQ(padded->At(0, 0).x, -120 * 1024);
  EXPECT_EQ(padded->At(0, 0).y, -110 * 1024);
  EXPECT_EQ(padded->At(10, 5).x, 0);
  EXPECT_EQ(padded->At(109, 104).y, 99 * 1024);
  EXPECT_EQ(padded->At(110, 104).x, -120 * 1024);
  EXPECT_FALSE(PadWarpMap(map.get(), 90, 120));

  // After a rotation the rectangle's border maps inside the source.
  DibPtr src = MakePattern(100, 100);
  WarpMapPtr turned = RotateWarpMap(map.get(), 100, 0, 0, NoProgress());
  WarpRect r;
  FindValidWarpRect(&r, turned.get(), src.get());
  EXPECT_GT(r.left, 0);
  EXPECT_LT(r.right, 99);
  for (int x = r.left; x <= r.right; ++x)
    for (int row : {99 - r.top, 99 - r.bottom}) {
      const WarpPoint p = turned->At(x, row);
      EXPECT_TRUE(p.x >= 0 && p.x >> 10 <= 99 && p.y >= 0 && p.y >> 10 <= 99) << x << "," << row;
    }
}

TEST_F(Geometry, WideMapsInterpolateWithoutOverflow) {
  // Positions of 9,000 pixels in 1/1024 times 256 leave 32 bits.
  WarpMapPtr map = CreateWarpMap(9000, 4);
  FillIdentityWarpMap(map.get());
  WarpMapPtr half = ResampleWarpMap(map.get(), 4500, 4, NoProgress());
  ASSERT_TRUE(half);
  // Halving the width makes column 4000 read old column 4000 * 9000 / 4500 = 8000. The height is
  // unchanged, so row 1 stays at 1024.
  EXPECT_EQ(half->At(4000, 1).x, 8000 * 1024);
  EXPECT_EQ(half->At(4000, 1).y, 1024);
}

// FNV-1a over the points of a map or the pixel rows of an image, to hold the
// chained corrections to their exact results.
uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  // The running hash comes in as h, so a caller can feed several blocks in turn and get the same
  // value as for one joined block.
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}
uint64_t HashOf(const WarpMap* m) {
  // The size goes in first, as fixed 64-bit numbers, so maps with the same points but swapped
  // sides hash differently.
  const int64_t size[2] = {m->Width(), m->Height()};
  return Fnv(Fnv(14695981039346656037ull, size, sizeof size), m->Points(),
             size_t(m->Width()) * size_t(m->Height()) * sizeof(WarpPoint));
}
uint64_t HashOf(const PackedDib* d) {
  uint64_t h = 14695981039346656037ull;
  // Hashes row by row and only the pixel bytes, leaving out the padding, whose content is not part
  // of the picture. The size is not included, unlike for maps.
  for (int y = 0; y < GetDibHeight(d); ++y) h = Fnv(h, DibRow(d, y), size_t(GetDibWidth(d)) * 3);
  return h;
}

TEST_F(Geometry, ChainedMapCorrectionsKeepTheirExactResults) {
  // Maps large enough to be shared among threads; every step of the chain in
  // both perspective models, resizing, padding and the picture's resampling.
  auto identity = [] {
    WarpMapPtr m = CreateWarpMap(640, 480);
    FillIdentityWarpMap(m.get());
    return m;
  };
  // Reads camera_ by reference when it is called, not when the case table is built, so the loop
  // below can choose the perspective model for each case.
  auto chain = [&](const WarpMap* m, int w, int h) {
    return CorrectWarpMapGeometry(m, 150, 37, 45, -30, 20, w, h, 7, camera_, NoProgress());
  };
  struct Case {
    const char* name;
    int reverse, canvas;
    std::function<WarpMapPtr()> map;
    uint64_t mapHash, imageHash;
  };
  // The stored hashes pin the results bit for bit, so even a change of rounding in one step shows.
  // If only the image hash differs, the positions are intact and the change lies in the sampling.
  const Case cases[] = {
      {"chain", 0, 0, [&] { return chain(identity().get(), 0, 0); }, 0x92e99d86cff82e80, 0x4054232837e11350},
      {"chain, reverse model, higher canvas", 1, 3, [&] { return chain(identity().get(), 0, 0); },
       0x7a6e8fcee2e32974, 0x30a5fab9a1884826},
      {"rotation onto a larger canvas", 0, 0, [&] { return RotateWarpMap(identity().get(), -25, 700, 520, NoProgress()); },
       0xdffe53223ccb7647, 0x8ee281f82ee1bc6b},
      {"barrel alone", 0, 0, [&] { return CorrectWarpMapBarrel(identity().get(), -200, NoProgress()); },
       0xf6a1dd2ea8cb8960, 0x792fa3e277b28f20},
      {"chain then enlarged", 0, 2,
       [&] { return ResampleWarpMap(chain(identity().get(), 0, 0).get(), 653, 489, NoProgress()); },
       0xb101d79790501a21, 0x71592c720470cd89},
      {"shrunk, padded, then the chain", 0, 0,
       [&] {
         WarpMapPtr small = ResampleWarpMap(identity().get(), 600, 450, NoProgress());
         return chain(PadWarpMap(small.get(), 640, 480).get(), 640, 480);
       },
       0xdb9d347e07feb000, 0x0884740938c50913},
  };
  const DibPtr picture = MakePattern(640, 480);
  for (const Case& c : cases) {
    // The camera must be set before c.map() runs, because the case functions read it at that
    // moment.
    camera_.reversePerspective = c.reverse;
    camera_.canvasHeight = c.canvas;
    WarpMapPtr map = c.map();
    ASSERT_TRUE(map) << c.name;
    DibPtr image = ApplyWarpMap(map.get(), picture.get(), fill_);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(HashOf(map.get()), c.mapHash) << c.name;
    EXPECT_EQ(HashOf(image.get()), c.imageHash) << c.name;
  }
}

TEST_F(Geometry, IdentityFormsEqualTheFormsOnAnIdentityMap) {
  // Each branch of the chain, in both perspective models, first on an odd
  // size whose outer lines and cells are uneven.
  struct Steps {
    int barrel, rotation, perspectiveH, perspectiveV, forceV, width, height, shift;
  };
  // The first row runs every step together; the others single out barrel, rotation onto a given
  // canvas, horizontal angle, vertical angle with a shift, and the forced vertical angle.
  const Steps steps[] = {{150, 37, 45, -30, 20, 0, 0, 7}, {-90, 0, 0, 0, 0, 0, 0, 0}, {0, -25, 0, 0, 0, 700, 520, 0},
                         {0, 0, 60, 0, 0, 0, 0, 0},       {0, 0, 0, -45, 0, 0, 0, 11}, {0, 0, 0, 0, 30, 0, 0, 0}};
  for (int reverse : {0, 1})
    for (const Steps& c : steps) {
      camera_.reversePerspective = reverse;
      // The higher canvas is tried only with the reverse model: 0 in the first round, 3 in the
      // second.
      camera_.canvasHeight = reverse * 3;
      WarpMapPtr identity = CreateWarpMap(641, 479);
      FillIdentityWarpMap(identity.get());
      WarpMapPtr viaMap = CorrectWarpMapGeometry(identity.get(), c.barrel, c.rotation, c.perspectiveH,
                                                 c.perspectiveV, c.forceV, c.width, c.height, c.shift, camera_, NoProgress());
      // The direct form gets the size instead of a map and must yield the same bits as the route
      // through a filled identity map, so callers can swap one for the other.
      WarpMapPtr direct = CorrectIdentityWarpMapGeometry(641, 479, c.barrel, c.rotation, c.perspectiveH,
                                                         c.perspectiveV, c.forceV, c.width, c.height, c.shift, camera_, NoProgress());
      ASSERT_TRUE(viaMap && direct) << reverse << " " << c.barrel << " " << c.rotation;
      EXPECT_EQ(HashOf(direct.get()), HashOf(viaMap.get())) << reverse << " " << c.barrel << " " << c.rotation;
    }
  // One size enlarges both sides, one shrinks both, and the last shrinks the width to 3 while
  // stretching the height to 2000.
  for (auto [w, h] : {std::pair{653, 489}, std::pair{600, 450}, std::pair{3, 2000}}) {
    WarpMapPtr identity = CreateWarpMap(641, 479);
    FillIdentityWarpMap(identity.get());
    WarpMapPtr viaMap = ResampleWarpMap(identity.get(), w, h, NoProgress());
    WarpMapPtr direct = ResampleIdentityWarpMap(641, 479, w, h, NoProgress());
    ASSERT_TRUE(viaMap && direct) << w;
    EXPECT_EQ(HashOf(direct.get()), HashOf(viaMap.get())) << w;
  }
  // An empty side is refused here, and the next line shows that a source side of 65536 is refused
  // too, since its other sizes are ordinary.
  EXPECT_FALSE(CorrectIdentityWarpMapGeometry(0, 10, 0, 10, 0, 0, 0, 0, 0, 0, camera_, NoProgress()));
  EXPECT_FALSE(ResampleIdentityWarpMap(10, 65536, 10, 10, NoProgress()));
}

// Every correction, on an image or on a map, and every map resize reports its
// rows to the object it is handed, rising to the end.
TEST_F(Geometry, CorrectionsReportTheirRowsToTheHandedObject) {
  // A copy, so that the cases for the normal and the reverse model can stand in one table without
  // altering camera_ between them.
  CameraModel reverse = camera_;
  reverse.reversePerspective = 1;
  WarpMapPtr map = CreateWarpMap(40, 30);
  ASSERT_TRUE(map);
  FillIdentityWarpMap(map.get());
  const std::vector<std::pair<const char*, std::function<bool(ProgressStop&)>>> cases = {
      {"rotate", [&](ProgressStop& p) { return !!RotateDibByAngle(MakePattern(40, 30).get(), 50, 0, 0, fill_, p); }},
      {"barrel", [&](ProgressStop& p) { return !!CorrectDibBarrel(MakePattern(40, 30).get(), 100, p); }},
      {"horizontal", [&](ProgressStop& p) { return !!CorrectDibPerspectiveH(MakePattern(40, 30).get(), 100, 0, 0, camera_, fill_, p); }},
      {"horizontal reverse", [&](ProgressStop& p) { return !!CorrectDibPerspectiveH(MakePattern(40, 30).get(), 100, 0, 0, reverse, fill_, p); }},
      {"vertical", [&](ProgressStop& p) { return !!CorrectDibPerspectiveV(MakePattern(40, 30).get(), 100, 0, 0, 0, camera_, fill_, p); }},
      {"vertical reverse", [&](ProgressStop& p) { return !!CorrectDibPerspectiveV(MakePattern(40, 30).get(), 100, 0, 0, 0, reverse, fill_, p); }},
      {"map rotate", [&](ProgressStop& p) { return !!RotateWarpMap(map.get(), 50, 0, 0, p); }},
      {"identity chain", [&](ProgressStop& p) { return !!CorrectIdentityWarpMapGeometry(40, 30, 100, 0, 0, 0, 0, 0, 0, 0, camera_, p); }},
      {"map resize", [&](ProgressStop& p) { return !!ResampleWarpMap(map.get(), 50, 35, p); }},
      {"identity resize", [&](ProgressStop& p) { return !!ResampleIdentityWarpMap(40, 30, 50, 35, p); }},
  };
  for (const auto& [name, run] : cases) {
    SCOPED_TRACE(name);
    // A fresh recorder for each case, as progress left over from the previous one would break the
    // rise that is checked.
    test::ProgressRecorder recorder;
    ASSERT_TRUE(run(recorder));
    recorder.ExpectRisingTo(100);
  }
}

TEST_F(Geometry, RecycledMapMemoryIsReusedOnlyWhereItFitsAndFreedAfterTheScope) {
  WarpMapPtr outlives;
  {
    // Map memory released inside a scope is kept for later maps until the outermost scope ends;
    // the end of an inner scope frees nothing.
    WarpMapRecycling outer;
    const WarpPoint* kept = nullptr;
    {
      WarpMapRecycling inner;
      WarpMapPtr a = CreateWarpMap(300, 200);
      // The address is only compared later, never read through, because the map that owned it is
      // released on the next line.
      kept = a->Points();
      a.reset();
    }
    // Still kept: the outer scope lives on.
    WarpMapPtr larger = CreateWarpMap(301, 200);
    // 301 * 200 = 60,200 points do not fit the kept 60,000, so this map needs new memory. The next
    // one has 200 * 300 = 60,000 and fits exactly: the number of points decides, not the shape.
    EXPECT_NE(larger->Points(), kept);
    WarpMapPtr smaller = CreateWarpMap(200, 300);
    EXPECT_EQ(smaller->Points(), kept);
    FillIdentityWarpMap(smaller.get());
    // Moves the map out of the scope, so the check below reads recycled memory after the recycling
    // itself has ended.
    outlives = std::move(smaller);
  }
  // A map made from kept memory stays whole after the scope (and is freed once, by its owner).
  EXPECT_EQ(outlives->At(199, 299).x, 199 * 1024);
  EXPECT_EQ(outlives->At(199, 299).y, 299 * 1024);
}

// Gives each test an empty folder and a program path inside it; the wall picture is looked for
// beside that path.
class WallPicture : public Geometry {
 protected:
  void SetUp() override {
    folder_ = test::FreshFolder("wall");
    fill_.programPath = folder_ + "lentiva";
  }
  // The loader is set for the whole process, so it is taken out again here, or a test that
  // installs one would change those that run after it.
  void TearDown() override { SetWallPictureLoader(nullptr); }
  // Writes BMP data whatever the extension in the name; the reader used without an installed
  // decoder accepts it all the same. Only column 0 carries the given colour, which marks where
  // each 3-pixel tile begins.
  void Save(const std::string& name, Bgr colour) {
    DibPtr picture = MakeImage(3, 2, [&](int x, int) { return x == 0 ? colour : Bgr{1, 2, 3}; });
    ASSERT_TRUE(SaveDibAsBmp(folder_ + name, picture.get(), NoProgress()).ok());
  }
  std::string folder_;
};

TEST_F(WallPicture, TheFirstPictureTilesFromTheTopLeft) {
  DibPtr dib = MakeGrey(7, 3, [](int, int) { return 200; });
  // The result is 0 when no picture is found and 1 when one is, even if it cannot be decoded, as
  // the next test shows.
  EXPECT_EQ(FillDibWithWall(fill_.programPath, dib.get(), NoProgress()), 0);  // no picture: untouched
  EXPECT_EQ(BlueAt(dib.get(), 0, 0), 200);
  Save("wall.gif", {90, 91, 92});
  Save("wall.jpg", {50, 51, 52});
  EXPECT_EQ(FillDibWithWall(fill_.programPath, dib.get(), NoProgress()), 1);
  // Row 2 is the top one. Tiles are 3 wide, so columns 0 and 3 show the marked colour and column 4
  // shows the second column of the tile. The colour also tells that wall.gif was chosen over
  // wall.jpg.
  EXPECT_EQ(PixelAt(dib.get(), 0, 2), (Bgr{90, 91, 92}));
  EXPECT_EQ(PixelAt(dib.get(), 3, 0), (Bgr{90, 91, 92}));
  EXPECT_EQ(PixelAt(dib.get(), 4, 1), (Bgr{1, 2, 3}));
}

TEST_F(WallPicture, FoldersAreSkippedAndUndecodablePicturesFillBlack) {
  std::filesystem::create_directory(folder_ + "wall.gif");
  test::WriteFileBytes(folder_ + "wall.jpg", "not a picture");
  DibPtr dib = MakeGrey(4, 4, [](int, int) { return 200; });
  // A folder carries the name that would come first, so the search must look at the kind of entry
  // and go on to wall.jpg.
  EXPECT_EQ(FindWallPicture(fill_.programPath), folder_ + "wall.jpg");
  EXPECT_EQ(FillDibWithWall(fill_.programPath, dib.get(), NoProgress()), 1);
  EXPECT_EQ(PixelAt(dib.get(), 2, 2), kBlack);
  // An installed decoder is used in place of the BMP reader.
  SetWallPictureLoader([](const std::string&, ProgressStop&) { return MakeGrey(1, 1, [](int, int) { return 33; }); });
  // The single pixel of the decoder's picture is tiled over the whole image, so the value 33
  // appears everywhere.
  EXPECT_EQ(FillDibWithWall(fill_.programPath, dib.get(), NoProgress()), 1);
  EXPECT_EQ(BlueAt(dib.get(), 3, 1), 33);
}

TEST_F(WallPicture, WarpedImagesShowTheWallUnlessABatchJobRuns) {
  Save("wall.png", {70, 71, 72});
  DibPtr src = MakePattern(6, 6);
  WarpMapPtr map = CreateWarpMap(6, 6);
  FillIdentityWarpMap(map.get());
  // The top row is not sampled under an identity map, so (0, 5) shows the fill, here the marked
  // first column of the tile.
  EXPECT_EQ(PixelAt(ApplyWarpMap(map.get(), src.get(), fill_).get(), 0, 5), (Bgr{70, 71, 72}));
  fill_.wall = false;
  EXPECT_EQ(PixelAt(ApplyWarpMap(map.get(), src.get(), fill_).get(), 0, 5), kBlack);
  fill_.wall = true;
  // The image form must take its background from the same fill as the map form, on the same
  // uncovered top row.
  DibPtr rotated = RotateDibByAngle(src.get(), 0, 0, 0, fill_, NoProgress());
  EXPECT_EQ(PixelAt(rotated.get(), 0, 5), (Bgr{70, 71, 72}));
}

TEST_F(WallPicture, APartOfTheWarpedImageIsTheCutOfTheWhole) {
  // Turned so that corners show the background: without a wall, with one
  // (tiled from the whole image's corner) and in a batch job.
  DibPtr src = MakePattern(300, 200);
  WarpMapPtr identity = CreateWarpMap(300, 200);
  FillIdentityWarpMap(identity.get());
  WarpMapPtr turned = RotateWarpMap(identity.get(), 120, 320, 230, NoProgress());
  struct Rect {
    int left, top, width, height;
  };
  // In turn: a rectangle inside the canvas, the whole canvas, one that sticks out to the left and
  // below, and one of which only the last pixel, (319, 229), lies on the canvas.
  const Rect rects[] = {{10, 15, 300, 200}, {0, 0, 320, 230}, {-5, 7, 100, 400}, {319, 229, 5, 5}};
  for (int setting = 0; setting < 3; ++setting) {
    // The order matters: setting 0 runs before any picture exists, setting 1 saves one, and
    // setting 2 finds it still there but must ignore it because the wall is off.
    if (setting == 1) Save("wall.png", {70, 71, 72});
    fill_.wall = setting != 2;
    for (const Rect& r : rects) {
      DibPtr whole = ApplyWarpMap(turned.get(), src.get(), fill_);
      // CropDib takes the four edges, while ApplyWarpMapPart takes a corner and a size, hence the
      // sums. Both must clip an overhanging rectangle alike.
      DibPtr cut = CropDib(NoStatusSink(), whole.get(), r.left, r.top, r.left + r.width, r.top + r.height);
      DibPtr part = ApplyWarpMapPart(NoStatusSink(), turned.get(), src.get(), r.left, r.top, r.width, r.height, fill_);
      ASSERT_TRUE(cut && part) << setting << " " << r.left;
      EXPECT_TRUE(SamePixels(part.get(), cut.get())) << setting << " " << r.left;
    }
    // Columns end at 319, so a part starting at 320 covers nothing and no image comes back.
    EXPECT_FALSE(ApplyWarpMapPart(NoStatusSink(), turned.get(), src.get(), 320, 0, 10, 10, fill_)) << setting;
  }
}

}  // namespace
}  // namespace lentiva
