#include "stereo/tone_color.h"

#include <gtest/gtest.h>

#include <cstring>

#include "stereo/anaglyph.h"
#include "test_eyes.h"

namespace lentiva {
namespace {

using test::At;
using test::Px;

TEST(BuildToneTable, ContrastCurvesAndStoredExtremes) {
  ToneTable t;
  BuildToneTable(100, 100, t);
  // 0..112 -> 0 and 144..255 -> 255 once the gamma passes them through.
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[130], 128 + (228 * (130 - 128)) / 28);
  BuildToneTable(100, -100, t);
  EXPECT_EQ(t[0], 113);
  EXPECT_EQ(t[255], 143);
  // A stored contrast of 128 (or more) is taken as 100 instead of dividing by zero.
  ToneTable limited;
  BuildToneTable(100, 128, limited);
  BuildToneTable(100, 100, t);
  EXPECT_EQ(limited, t);
  BuildToneTable(100, -500, limited);
  BuildToneTable(100, -100, t);
  EXPECT_EQ(limited, t);
  // A gamma of 0 or below counts as 1 (exponent 100): the levels drop steeply (200 to 0).
  BuildToneTable(0, 0, t);
  EXPECT_EQ(t[200], 0);
  EXPECT_EQ(t[255], 255);
  // Gammas above 100 brighten with a fractional exponent.
  BuildToneTable(200, 0, t);
  EXPECT_EQ(t[64], 127);  // trunc(255 x (64/255)^0.5) = 127.75 -> 127, then the identity curve
  // Gamma 100, contrast 0: the truncation lowers some levels by one.
  BuildToneTable(100, 0, t);
  int lowered = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_TRUE(t[i] == i || t[i] == i - 1) << i;
    lowered += t[i] != i;
  }
  EXPECT_GT(lowered, 0);
}

TEST(TonedAnaglyph, KindsShowAndMeans) {
  DibPtr l = test::Uniform(2, 2, {200, 10, 20}), r = test::Uniform(2, 2, {30, 40, 50});
  int ml = -1, mr = -1;
  ToneTable id;
  BuildToneTable(100, 0, id);
  DibPtr out = ComposeTonedAnaglyph(l.get(), 100, 0, &ml, r.get(), 100, 0, &mr, 3, 0, AnaglyphParams{}.optimizedMatrix);
  ASSERT_TRUE(out);
  EXPECT_EQ(At(out.get(), 0, 0), (Px{id[200], id[40], id[50]}));
  EXPECT_EQ(ml, id[200]);
  EXPECT_EQ(mr, id[int(0.837 * 40 + 0.163 * 50)]);
  out = ComposeTonedAnaglyph(l.get(), 100, 0, &ml, r.get(), 100, 0, &mr, 3, 1, AnaglyphParams{}.optimizedMatrix);
  EXPECT_EQ(At(out.get(), 0, 0), (Px{id[200], 0, 0}));
  out = ComposeTonedAnaglyph(l.get(), 100, 0, &ml, r.get(), 100, 0, &mr, 3, 2, AnaglyphParams{}.optimizedMatrix);
  EXPECT_EQ(At(out.get(), 0, 0), (Px{0, id[40], id[50]}));
  // Yellow/blue kinds belong to the other composer: here they are black.
  out = ComposeTonedAnaglyph(l.get(), 100, 0, &ml, r.get(), 100, 0, &mr, 6, 0, AnaglyphParams{}.optimizedMatrix);
  EXPECT_EQ(At(out.get(), 1, 1), (Px{0, 0, 0}));
  out = ComposeTonedYellowBlueAnaglyph(l.get(), 100, 0, &ml, r.get(), 100, 0, &mr, 6, 0, AnaglyphParams{}.optimizedMatrix);
  EXPECT_EQ(At(out.get(), 1, 1), (Px{id[30], id[40], id[20]}));
  EXPECT_EQ(mr, id[int(0.334 * 30 + 0.666 * 40)]);
  DibPtr small = test::Uniform(1, 2, {0, 0, 0});
  EXPECT_FALSE(ComposeTonedAnaglyph(l.get(), 100, 0, &ml, small.get(), 100, 0, &mr, 0, 0, AnaglyphParams{}.optimizedMatrix));
}

TEST(AdjustDibHsl, GammaAloneAndSaturatedGrey) {
  DibPtr grey = test::Uniform(3, 2, {100, 100, 100});
  DibPtr same = AdjustDibHsl(grey.get(), 100, 0, 0, 0, 0, 1, NoProgress());
  ASSERT_TRUE(same);
  const int g = int(255 * (100 / 255.0));
  EXPECT_EQ(At(same.get(), 0, 0), (Px{g, g, g}));
  EXPECT_EQ(hslMeanLuminance(), int(0.299 * g + 0.587 * g + 0.114 * g));

  // A grey image gains the colour of map[0]: hue 0 shifted by +120 is green.
  DibPtr coloured = AdjustDibHsl(grey.get(), 100, 120, 100, 0, 0, 0, NoProgress());
  ASSERT_TRUE(coloured);
  const Px p = At(coloured.get(), 1, 1);
  EXPECT_GT(p.g, p.r);
  EXPECT_GT(p.g, p.b);

  // A range leaves the hue of colours outside it alone, but they still pass the
  // integer conversion: pure blue (l = 127) comes back as 254.
  DibPtr blue = test::Uniform(2, 2, {0, 0, 255});
  DibPtr kept = AdjustDibHsl(blue.get(), 100, 60, 0, 0, 1, 1, NoProgress());
  EXPECT_EQ(At(kept.get(), 0, 0), (Px{0, 0, 254}));
  // Inside the range the hue turns: pure red (hue 0) by +60 becomes yellow.
  DibPtr red = test::Uniform(2, 2, {255, 0, 0});
  DibPtr turned = AdjustDibHsl(red.get(), 100, 60, 0, 0, 1, 1, NoProgress());
  EXPECT_EQ(At(turned.get(), 0, 0), (Px{254, 254, 0}));
  DibPtr pal = CreateDib(2, 2, 8);
  EXPECT_FALSE(AdjustDibHsl(pal.get(), 100, 0, 0, 0, 0, 0, NoProgress()));
}

TEST(AdjustPixelHsl, IntegerConversion) {
  int map[361], weight[361];
  for (int h = 0; h <= 360; ++h) map[h] = h, weight[h] = 100;
  int r = 200, g = 40, b = 50;
  AdjustPixelHsl(r, g, b, 0, 0, map, weight);
  // l = 120, s = 160 x 255 / 240 = 170, h = (40 - 50) x 60 / 160 + 360 = 357: back within rounding.
  EXPECT_NEAR(r, 200, 2);
  EXPECT_NEAR(g, 40, 2);
  EXPECT_NEAR(b, 50, 2);
  EXPECT_EQ(HueToChannel(-60, 10, 70), 10);
  EXPECT_EQ(HueToChannel(30, 10, 70), 40);
  EXPECT_EQ(HueToChannel(210, 10, 70), 40);
}

TEST(MatchDibColors, SelfIdentitySizesAndShift) {
  DibPtr image = test::NoiseEye(16, 12, 3);
  DibPtr same = MatchDibColors(image.get(), image.get(), 0, 0, NoProgress());
  ASSERT_TRUE(same);
  EXPECT_EQ(0, std::memcmp(GetDibBits(same.get()), GetDibBits(image.get()), size_t(GetDibTotalSize(image.get())) - 40));
  DibPtr other = test::NoiseEye(15, 12, 3);
  EXPECT_FALSE(MatchDibColors(image.get(), other.get(), 0, 0, NoProgress()));

  // A darker copy is brought back to the reference's levels.
  DibPtr ref = test::FilledEye(8, 4, [](int x, int y) { return Px{20 * x + 40, 10 * y + 50, 100}; });
  DibPtr dark = test::FilledEye(8, 4, [](int x, int y) { return Px{10 * x, 5 * y, 60}; });
  DibPtr matched = MatchDibColors(ref.get(), dark.get(), 0, 0, NoProgress());
  ASSERT_TRUE(matched);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(matched.get(), x, 1).r, 20 * x + 40);
  EXPECT_EQ(At(matched.get(), 0, 3).b, 100);
}

TEST(SmoothLevelMap, RampsAndMonotony) {
  int map[256];
  for (int i = 0; i < 256; ++i) map[i] = i < 4 ? 0 : i < 8 ? 8 : 8 + i;
  map[5] = 3;  // a dip is raised to the running maximum
  SmoothLevelMap(map);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(map[3], 6);
  EXPECT_EQ(map[4], 8);
  EXPECT_EQ(map[5], 10);
  EXPECT_EQ(map[255], 263);
}

TEST(BuildEdgeMap, UniformAndStep) {
  DibPtr flat = test::Uniform(12, 10, {90, 90, 90});
  DibPtr map = BuildEdgeMap(flat.get(), 16, NoProgress());
  ASSERT_TRUE(map);
  EXPECT_EQ(GetDibBitCount(map.get()), 8);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(DibRow(map.get(), y)[x], 255);
  // A vertical step from black to white gives edges along it, none at the border.
  DibPtr step = test::FilledEye(12, 10, [](int x, int) { int v = x < 6 ? 0 : 255; return Px{v, v, v}; });
  map = BuildEdgeMap(step.get(), 16, NoProgress());
  int edges = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool edge = DibRow(map.get(), y)[x] == 0;
      edges += edge;
      if (edge) {
        EXPECT_TRUE(x >= 4 && x <= 7 && y >= 2 && y <= 7) << x << "," << y;
      }
    }
  EXPECT_GT(edges, 0);
}

TEST(GreyAndBlocks, ConvertAndDuplicate) {
  DibPtr image = test::Uniform(3, 2, {200, 10, 20});
  DibPtr grey = ConvertDibToGray(image.get(), 256);
  ASSERT_TRUE(grey);
  EXPECT_EQ(GetDibBitCount(grey.get()), 8);
  EXPECT_EQ(GetDibBits(grey.get())[0], 67);
  EXPECT_EQ(GetDibColorTable(grey.get())[77].rgbGreen, 77);
  EXPECT_FALSE(ConvertDibToGray(grey.get(), 256));
  DibPtr copy = DuplicateGlobalBlock(image.get());
  ASSERT_EQ(copy->BlockSize(), image->BlockSize());
  EXPECT_EQ(0, std::memcmp(copy->Data(), image->Data(), image->BlockSize()));
}

}  // namespace
}  // namespace lentiva
