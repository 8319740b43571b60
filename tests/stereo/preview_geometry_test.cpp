/*
 * Holds the 8-bit grey corrections used for the preview to the results of the 24-bit colour
 * corrections, pixel for pixel, and checks the zoom, edge map overlay, line drawing and point
 * mappings beside them. Pictures come from a formula, so the expected values can be worked out by
 * hand. The comparison builds a grey picture, widens it to colour, runs both through matching
 * corrections and counts the pixels that differ. The remaining tests read single pixels at the
 * borders where clipping or clamping sets in.
 */
#include "stereo/preview_geometry.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/geometric_correction.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// The row stride comes from GetDibRowBytes, since stored rows may be longer than the width. y
// counts stored rows, and nothing checks x or y, so both must lie inside an 8-bit picture.
uint8_t& Grey(PackedDib* d, int x, int y) { return GetDibBits(d)[int64_t(y) * GetDibRowBytes(GetDibWidth(d), 8) + x]; }
uint8_t GreyAt(const PackedDib* d, int x, int y) {
  return GetDibBits(d)[int64_t(y) * GetDibRowBytes(GetDibWidth(d), 8) + x];
}

// 8-bit picture with a black outer ring (the 24-bit corrections clear theirs).
DibPtr GreyPicture(int w, int h) {
  DibPtr d = CreateDib(w, h, 8);
  // The loops skip the ring, which keeps what CreateDib left there. Inside, the value wraps at
  // 256: (10, 7) gives 70 + 91 + 70 % 23 = 162, while (59, 45) gives 1008, stored as 240.
  for (int y = 1; y < h - 1; ++y)
    for (int x = 1; x < w - 1; ++x) Grey(d.get(), x, y) = uint8_t((x * 7 + y * 13 + (x * y) % 23) & 0xFF);
  return d;
}

DibPtr As24(const PackedDib* grey) {
  const int w = GetDibWidth(grey), h = GetDibHeight(grey);
  return test::FilledEye(w, h, [&](int x, int y) {
    // The same value goes into all three channels, so the green of a colour result can be held
    // directly against the grey one.
    const int v = GreyAt(grey, x, y);
    return test::Px{v, v, v};
  });
}

class PreviewGeometryTest : public ::testing::Test {};

// The pairs cross their names: the grey PerspectiveV belongs with the colour PerspectiveH and the
// other way round. The perspective and chain lambdas capture camera by reference, so they see what
// the loop assigns for the current case.
TEST_F(PreviewGeometryTest, TwinsEqualTheGreenOfTheirColourCounterparts) {
  CameraModel camera;  // given to the colour forms; the twins take the reverse flag
  struct Case {
    const char* name;
    int canvas, reverse;
    std::function<DibPtr(const PackedDib*, int reverse)> twin;
    std::function<DibPtr(PackedDib*)> colour;
  } cases[] = {
      {"rotation", 0, 0, [](const PackedDib* g, int) { return RotateGrayDib(g, 137, PreviewSampling::Bilinear); },
       [](PackedDib* c) { return RotateDibByAngle(c, 137, 0, 0, WarpFill{}, NoProgress()); }},
      {"barrel", 0, 0, [](const PackedDib* g, int) { return CorrectGrayBarrel(g, -400, PreviewSampling::Bilinear); },
       [](PackedDib* c) { return CorrectDibBarrel(c, -400, NoProgress()); }},
      {"turn", 0, 0, [&](const PackedDib* g, int r) { return CorrectGrayPerspectiveV(g, 150, r, camera, PreviewSampling::Bilinear); },
       [&](PackedDib* c) { return CorrectDibPerspectiveH(c, 150, 0, 0, camera, WarpFill{}, NoProgress()); }},
      {"turn reverse", 0, 1, [&](const PackedDib* g, int r) { return CorrectGrayPerspectiveV(g, -120, r, camera, PreviewSampling::Bilinear); },
       [&](PackedDib* c) { return CorrectDibPerspectiveH(c, -120, 0, 0, camera, WarpFill{}, NoProgress()); }},
      {"tilt", 3, 0, [&](const PackedDib* g, int r) { return CorrectGrayPerspectiveH(g, 90, 20, r, camera, PreviewSampling::Bilinear); },
       [&](PackedDib* c) { return CorrectDibPerspectiveV(c, 90, 0, 0, 20, camera, WarpFill{}, NoProgress()); }},
      {"tilt reverse", 3, 1, [&](const PackedDib* g, int r) { return CorrectGrayPerspectiveH(g, 90, 20, r, camera, PreviewSampling::Bilinear); },
       [&](PackedDib* c) { return CorrectDibPerspectiveV(c, 90, 0, 0, 20, camera, WarpFill{}, NoProgress()); }},
      {"chain", 5, 0, [&](const PackedDib* g, int r) { return CorrectDibGeometryPreview(g, 300, 45, 80, 0, 60, 0, r, camera, PreviewSampling::Bilinear); },
       [&](PackedDib* c) { return CorrectDibGeometry(c, 300, 45, 80, 0, 60, 0, 0, 0, camera, WarpFill{}, NoProgress()); }},
  };
  for (const Case& c : cases) {
    // Must come before both calls. The colour form learns the reverse flag from here, the twin
    // from its argument, and both have to get the same value.
    camera = {CameraModel{}.focalLength, CameraModel{}.fieldOfView, c.canvas, c.reverse};
    DibPtr grey = GreyPicture(61, 47);
    DibPtr colour = As24(grey.get());
    DibPtr twin = c.twin(grey.get(), c.reverse);
    DibPtr full = c.colour(colour.get());
    ASSERT_TRUE(twin && full) << c.name;
    // GreyAt works out its stride for 8 bits, so another depth would make it read the wrong bytes.
    ASSERT_EQ(GetDibBitCount(twin.get()), 8);
    ASSERT_EQ(GetDibWidth(twin.get()), GetDibWidth(full.get())) << c.name;
    ASSERT_EQ(GetDibHeight(twin.get()), GetDibHeight(full.get())) << c.name;
    // Counting gives one message per case in place of one per pixel. There is no tolerance: a
    // difference of one grey level counts.
    int differ = 0;
    for (int y = 0; y < GetDibHeight(twin.get()); ++y)
      for (int x = 0; x < GetDibWidth(twin.get()); ++x) differ += GreyAt(twin.get(), x, y) != test::At(full.get(), x, y).g;
    EXPECT_EQ(differ, 0) << c.name;
  }
}

TEST_F(PreviewGeometryTest, NeutralChainCopiesButForTheLastColumnAndRow) {
  for (int nearest : {0, 1}) {
    const PreviewSampling sampling = nearest ? PreviewSampling::Nearest : PreviewSampling::Bilinear;
    DibPtr grey = GreyPicture(20, 16);
    // Both pixels lie in the ring that is otherwise black. The 77 in the last column must vanish
    // and the 66 in the first must survive, which a black ring could not show.
    Grey(grey.get(), 19, 5) = 77;
    Grey(grey.get(), 0, 5) = 66;
    DibPtr out = CorrectDibGeometryPreview(grey.get(), 0, 0, 0, 0, 0, 0, 0, CameraModel{50, 198, 4, 0}, sampling);
    ASSERT_TRUE(out);
    ASSERT_EQ(GetDibHeight(out.get()), 16);
    EXPECT_EQ(GreyAt(out.get(), 0, 5), 66);
    EXPECT_EQ(GreyAt(out.get(), 10, 7), GreyAt(grey.get(), 10, 7));
    EXPECT_EQ(GreyAt(out.get(), 19, 5), 0);
    EXPECT_EQ(GreyAt(out.get(), 5, 15), 0);
  }
  // The other eye's tilt gives this eye the taller canvas too.
  DibPtr grey = GreyPicture(20, 40);
  // All the correction amounts but one are 0, and that one is enough to raise 40 rows to 60.
  DibPtr out = CorrectDibGeometryPreview(grey.get(), 0, 0, 0, 0, 30, 0, 0, CameraModel{50, 198, 5, 0}, PreviewSampling::Bilinear);
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibHeight(out.get()), 60);
}

TEST_F(PreviewGeometryTest, ZoomShrinksAboutTheCentreAndStaysInsideForAnyScale) {
  DibPtr grey = CreateDib(20, 10, 8);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) Grey(grey.get(), x, y) = 200;
  DibPtr same = ZoomGrayDib(grey.get(), 1000);
  EXPECT_EQ(GreyAt(same.get(), 19, 9), 200);
  // The scale is per mille and the canvas stays 20 x 10. At 500 the picture covers 10 x 5 pixels,
  // columns 5 to 14 and rows 2 to 6, so the checks sit just inside and just outside two opposite
  // corners.
  DibPtr half = ZoomGrayDib(grey.get(), 500);
  EXPECT_EQ(GreyAt(half.get(), 4, 5), 0);
  EXPECT_EQ(GreyAt(half.get(), 5, 2), 200);
  EXPECT_EQ(GreyAt(half.get(), 14, 7), 0);
  EXPECT_EQ(GreyAt(half.get(), 14, 6), 200);
  for (int s : {0, -3000, 1, 1001, 5000000}) EXPECT_TRUE(ZoomGrayDib(grey.get(), s)) << s;
  DibPtr big = ZoomGrayDib(grey.get(), 2000);
  EXPECT_EQ(GreyAt(big.get(), 19, 3), 0);  // the last column stays black
  EXPECT_EQ(GreyAt(big.get(), 10, 3), 200);
}

TEST_F(PreviewGeometryTest, OverlayKeepsAStripAndUsesTheCommonSize) {
  DibPtr l = CreateDib(40, 30, 8), r = CreateDib(36, 32, 8);
  Grey(l.get(), 20, 15) = 230;
  Grey(r.get(), 0, 0) = 90;
  std::array<int32_t, 4> origins{};
  // The common size is 36 x 30, the smaller of each dimension. Offsets of 500 and -500 are cut so
  // that 10 pixels remain: 36 - 10 = 26 and 30 - 10 = 20.
  DibPtr far = OverlayEdgeMaps(l.get(), r.get(), 500, -500, 0, origins);
  ASSERT_TRUE(far);
  EXPECT_EQ(GetDibWidth(far.get()), 10);
  EXPECT_EQ(GetDibHeight(far.get()), 10);
  EXPECT_EQ(origins, (std::array<int32_t, 4>{26, 0, 0, 20}));
  // Positive offsets move the start into the left map, so the first overlay pixel joins left (20,
  // 15) with right (0, 0).
  DibPtr both = OverlayEdgeMaps(l.get(), r.get(), 20, 15, 0, origins);
  ASSERT_TRUE(both);
  // Red is the left value raised by 32 and capped, 230 + 32 = 262 giving 255; green and blue carry
  // the right value.
  EXPECT_EQ(test::At(both.get(), 0, 0), (test::Px{255, 90, 90}));
  DibPtr leftOnly = OverlayEdgeMaps(l.get(), r.get(), 0, 0, 1, origins);
  EXPECT_EQ(test::At(leftOnly.get(), 0, 0), (test::Px{32, 0, 0}));
  DibPtr rightOnly = OverlayEdgeMaps(l.get(), r.get(), 0, 0, 2, origins);
  EXPECT_EQ(test::At(rightOnly.get(), 0, 0), (test::Px{32, 90, 90}));
}

TEST_F(PreviewGeometryTest, LinesAreDrawnOnlyBetweenPointsInside) {
  DibPtr grey = CreateDib(20, 12, 8);
  EXPECT_EQ(DrawLineOnGrayDib(grey.get(), 0, -1, 5, 5), 0);
  EXPECT_EQ(DrawLineOnGrayDib(grey.get(), 20, 3, 5, 5), 0);
  // With 12 rows the highest y allowed is 10, because y 0 lies in stored row 10 and y 10 in stored
  // row 0.
  EXPECT_EQ(DrawLineOnGrayDib(grey.get(), 2, 11, 5, 5), 0);
  EXPECT_EQ(DrawLineOnGrayDib(grey.get(), 2, 0, 12, 0), 1);
  EXPECT_EQ(GreyAt(grey.get(), 5, 10), 255);  // y 0 is stored row height - 2
  EXPECT_EQ(GreyAt(grey.get(), 12, 10), 0);   // up to the right end, not including it
  EXPECT_EQ(DrawLineOnGrayDib(grey.get(), 19, 0, 19, 10), 1);  // the black edge falls outside
  EXPECT_EQ(GreyAt(grey.get(), 19, 5), 255);
}

TEST_F(PreviewGeometryTest, PointMappingsUndoEachOther) {
  const DibPoint p = RotatePointEnlarge(70, 30, 100, 80, 200, 1200);
  // The opposite angle with the same size leads back. Both steps give whole pixels, hence the
  // tolerance of 2.
  const DibPoint back = RotatePointShrink(p.x, p.y, 100, 80, -200, 1200);
  EXPECT_NEAR(back.x, 70, 2);
  EXPECT_NEAR(back.y, 30, 2);
  // A size of 0 (or a restored one below it) counts as 1 per mille.
  EXPECT_EQ(RotatePointShrink(51, 40, 100, 80, 0, 0).x, 1050);
  // The point is one pixel right of the centre column 50. Divided by 1 per mille that pixel
  // becomes 1000, so x is 50 + 1000 = 1050.
  EXPECT_EQ(RotatePointShrink(51, 40, 100, 80, 0, -1500).x, 1050);
}

}  // namespace
}  // namespace lentiva
