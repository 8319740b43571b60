#include "stereo/anaglyph.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "test_eyes.h"

namespace lentiva {
namespace {

using test::At;
using test::Px;

// The anaglyph of one left and one right pixel colour.
using Composer = DibPtr (*)(const PackedDib*, const PackedDib*, OverlapOrigins, const AnaglyphParams&);
Px Compose(Composer composer, const AnaglyphParams& params, Px left, Px right) {
  DibPtr l = test::Uniform(3, 2, left), r = test::Uniform(3, 2, right);
  DibPtr out = composer(l.get(), r.get(), OverlapOrigins{}, params);
  EXPECT_TRUE(out);
  return out ? At(out.get(), 1, 1) : Px{-1, -1, -1};
}

class AnaglyphTest : public ::testing::Test {
 protected:
  AnaglyphParams p;
};

TEST_F(AnaglyphTest, ColourAndHalfColourKinds) {
  const Px left{200, 10, 20}, right{30, 40, 50};
  struct Case {
    int kind;
    Px expected;
  } cases[] = {
      {ColorRedCyan, {200, 40, 50}},
      {HalfColorRedCyan, {67, 40, 50}},  // trunc(0.299 x 200 + 0.587 x 10 + 0.114 x 20)
      {ColorYellowBlue, {30, 40, 20}},
      {HalfColorYellowBlue, {30, 40, 67}},
      {Optimized, {200, 40, 50}},  // the default matrix is the colour red/cyan kind
      {7, {67, 40, 50}},           // any other kind is half colour
      {-3, {67, 40, 50}},
  };
  for (const Case& c : cases) {
    p.colorKind = c.kind;
    EXPECT_EQ(Compose(ComposeColorAnaglyph, p, left, right), c.expected) << c.kind;
  }
}

TEST_F(AnaglyphTest, GreyKindsAndToneTables) {
  const Px white{255, 255, 255}, black{0, 0, 0};
  p.grayKind = YellowBlue;
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, white, black), (Px{0, 0, 255}));
  p.grayKind = RedGreen;
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, white, white).b, 0);
  p.grayKind = RedBlue;
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, white, white), (Px{255, 0, 255}));
  p.grayKind = RedCyan;
  // Grey levels 9 and 100 stay; 11 comes out one lower (the weights do not sum to exactly 1 in double).
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, Px{100, 100, 100}, Px{9, 9, 9}), (Px{100, 9, 9}));
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, Px{11, 11, 11}, Px{50, 50, 50}), (Px{10, 50, 50}));
  // The tone tables: only their low byte counts.
  for (int i = 0; i < 256; ++i) p.leftTone[i] = 255 - i + 256, p.rightTone[i] = i / 2;
  EXPECT_EQ(Compose(ComposeGrayAnaglyph, p, Px{255, 255, 255}, Px{200, 200, 200}), (Px{0, 100, 100}));
}

TEST_F(AnaglyphTest, OptimisedMatrixClampsItsSums) {
  p.colorKind = Optimized;
  auto& m = p.optimizedMatrix;
  m = {};
  m[0] = -1000;       // red = -L.r
  m[3] = 1000, m[4] = 1000, m[5] = 1000;  // green = R.r + R.g + R.b
  m[15] = 1, m[16] = 0, m[17] = 0;
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{5, 0, 0}, Px{100, 100, 100}), (Px{0, 255, 0}));
  // Large weights do not overflow: the sums are 64-bit.
  m = {};
  m[0] = 2000000000, m[12] = -2000000000;
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{255, 0, 0}, Px{0, 0, 0}), (Px{255, 0, 0}));
  // Low-depth eyes are refused by the optimised kind.
  DibPtr pal = CreateDib(3, 2, 8);
  EXPECT_FALSE(ComposeOptimizedAnaglyph(pal.get(), pal.get(), OverlapOrigins{}, p));
  EXPECT_TRUE(ComposeDuboisAnaglyph(pal.get(), pal.get(), OverlapOrigins{}));
}

TEST_F(AnaglyphTest, DuboisBlackAndWhite) {
  p.colorKind = Dubois;
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{0, 0, 0}, Px{0, 0, 0}), (Px{0, 0, 0}));
  // Two white pixels: red 255.00008 -> 255; the green weights sum to 1 but the
  // double sum is 254.99999999999997 -> 254; blue 255.001 -> 255.
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{255, 255, 255}, Px{255, 255, 255}), (Px{255, 254, 255}));
  // Left red alone: trunc(0.4561 x 200) = 91; green and blue negative -> 0.
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{200, 0, 0}, Px{0, 0, 0}), (Px{91, 0, 0}));
}

TEST_F(AnaglyphTest, GhostReductionWithIdentityCurves) {
  p.colorKind = GhostReduced;
  p.antiGhost = {128, 128, 128, 128, 0};  // identity curves, colour base
  struct Case {
    Px left, right, expected;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{255, 0, 0}, {0, 255, 255}, {255, 255, 255}},
      {{128, 0, 0}, {0, 128, 128}, {127, 127, 127}},
      {{200, 0, 0}, {0, 40, 50}, {199, 39, 49}},
  };
  for (const Case& c : cases) EXPECT_EQ(Compose(ComposeColorAnaglyph, p, c.left, c.right), c.expected);
  // The histograms of the last composition count every pixel of the 3 x 2 area.
  const AntiGhostTables& t = antiGhostTables();
  EXPECT_EQ(t.ghostHistogramOut[int(0.299 * 199 + 0.587 * 39 + 0.114 * 49)], 6);
  // Named tables take the curves and histograms in place of the thread's.
  AntiGhostTables own;
  p.antiGhostOut = &own;
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{0, 0, 0}, Px{0, 0, 0}), (Px{0, 0, 0}));
  EXPECT_EQ(own.ghostHistogramOut[0], 6);
  EXPECT_EQ(own.ghostColorCurve[200], 200);
  EXPECT_EQ(t.ghostHistogramOut[0], 0);
  p.antiGhostOut = nullptr;

  // A black pixel stays black whatever the lightness curve; the colour curve still applies.
  p.antiGhost = {200, 255, 128, 150, 0};
  EXPECT_EQ(Compose(ComposeColorAnaglyph, p, Px{0, 0, 0}, Px{0, 0, 0}), (Px{22, 22, 22}));
}

// Every pixel and both histograms of ghost-reduced compositions, pinned for
// each base method and a spread of curves, tone tables and a matrix that
// clamps: a faster composition must give the same bytes.
TEST_F(AnaglyphTest, GhostReductionBytesArePinned) {
  struct Case {
    int w, h;
    std::array<int32_t, 5> settings;
    bool tones;
    uint64_t hash;
  } cases[] = {
      {97, 61, {128, 128, 128, 128, 0}, false, 5968491206673920953ull},
      {97, 61, {200, 255, 128, 150, 0}, false, 113367911207262169ull},
      {97, 61, {60, 100, 180, 90, 1}, true, 10470250184259440253ull},
      {97, 61, {138, 118, 20, 200, 2}, false, 18121220470247433213ull},
      {97, 61, {255, 0, 0, 255, 2}, true, 5222347951369905709ull},
      {97, 61, {0, 255, 255, 0, 1}, false, 4797258705822264244ull},
      // Large enough to be shared out in bands of rows.
      {640, 481, {150, 140, 110, 128, 0}, false, 14016010801530073835ull},
      {640, 481, {90, 128, 160, 100, 2}, true, 18414512516956593553ull},
  };
  p.colorKind = GhostReduced;
  auto& m = p.optimizedMatrix;
  m = {400, 500, 300, 0, 1200, -100, 50, -80, 1100, -200, 100, 50, 30, 20, 10, 0, 0, 0};
  for (const Case& c : cases) {
    DibPtr left = test::NoiseEye(c.w, c.h, 1);
    // Blocks of one colour, so that colours repeat as in photographs.
    DibPtr right = test::FilledEye(c.w, c.h, [](int x, int y) {
      uint32_t v = (uint32_t(x / 3) * 73856093u) ^ (uint32_t(y / 2) * 19349663u);
      v *= 2654435761u;
      return Px{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF)};
    });
    OverlapOrigins origins;
    origins.leftX = 3, origins.leftY = 2, origins.rightY = 1;
    p.antiGhost = c.settings;
    for (int i = 0; i < 256; ++i) {
      p.leftTone[i] = c.tones ? 255 - i / 2 : i;
      p.rightTone[i] = c.tones ? i * i / 255 : i;
    }
    DibPtr out = ComposeGhostReducedAnaglyph(left.get(), right.get(), origins, p);
    ASSERT_TRUE(out);
    const int w = c.w - 3, h = c.h - 3;
    ASSERT_EQ(GetDibWidth(out.get()), w);
    ASSERT_EQ(GetDibHeight(out.get()), h);
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](uint64_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w * 3; ++x) mix(DibRow(out.get(), y)[x]);
    const AntiGhostTables& t = antiGhostTables();
    for (int i = 0; i < 256; ++i) mix(uint32_t(t.ghostHistogramMid[i])), mix(uint32_t(t.ghostHistogramOut[i]));
    EXPECT_EQ(hash, c.hash) << c.w << " " << c.settings[0] << " " << c.settings[2] << " " << c.settings[4];
  }
}

TEST(AntiGhostCurves, ContrastAndBrightness) {
  std::array<uint8_t, 256> curve;
  BuildAntiGhostCurve(128, 128, curve);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(curve[i], i);
  BuildAntiGhostCurve(0, 128, curve);  // flattened to the middle
  EXPECT_EQ(curve[0], 128);
  EXPECT_EQ(curve[255], 127);
  BuildAntiGhostCurve(138, 118, curve);  // e = 10, then 10 darker
  EXPECT_EQ(curve[9], 0);
  EXPECT_EQ(curve[128], (118 * 255 / 235) - 10);
  EXPECT_EQ(curve[246], 245);
}

// The table gives the power's byte for every component: around each of the
// power's 255 thresholds (found here by bisection), across the whole range
// and at the special values, four at a time and one by one.
TEST(LinearEncoding, TableEqualsPower) {
  std::vector<double> u;
  for (int k = 1; k <= 255; ++k) {
    uint64_t lo = std::bit_cast<uint64_t>(1e-6), hi = std::bit_cast<uint64_t>(4.0);
    while (hi - lo > 1) {
      const uint64_t mid = lo + (hi - lo) / 2;
      (EncodeLinearByPower(std::bit_cast<double>(mid)) >= k ? hi : lo) = mid;
    }
    ASSERT_EQ(EncodeLinearByPower(std::bit_cast<double>(hi)), k);  // no byte is skipped
    for (int64_t d = -3000; d <= 3000; ++d) u.push_back(std::bit_cast<double>(hi + d));
    // Relatively 1e-9 to 1e-7 away, where the table counts without the power.
    for (double r : {1e-9, 1.1e-9, 2e-9, 1e-8, 1e-7}) {
      u.push_back(std::bit_cast<double>(hi) * (1 + r));
      u.push_back(std::bit_cast<double>(hi) * (1 - r));
    }
  }
  uint64_t seed = 12345;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    u.push_back(double(seed >> 11) * 0x1p-53 * 1.5 - 0.1);
    u.push_back(std::ldexp(double(seed >> 11) * 0x1p-53, -int(seed % 20)));
  }
  for (double v : {0.0, -0.0, -1.0, 0x1p-12, std::nextafter(0x1p-12, 0.0), 1.0, 2.0, std::nextafter(2.0, 0.0), 1e300,
                   HUGE_VAL, -HUGE_VAL, std::nan(""), 5e-324})
    u.push_back(v);
  std::vector<int32_t> bytes(u.size(), -1);
  EncodeLinearByTable(u.data(), bytes.data(), u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    ASSERT_EQ(bytes[i], EncodeLinearByPower(u[i])) << std::hexfloat << u[i];
    int32_t one = -1;
    EncodeLinearByTable(&u[i], &one, 1);
    ASSERT_EQ(one, bytes[i]) << std::hexfloat << u[i];
  }
}

TEST(SrgbTable, Ends) {
  EXPECT_EQ(srgbToLinear100()[0], 0.0);
  EXPECT_EQ(srgbToLinear100()[255], 100.0);
  EXPECT_NEAR(srgbToLinear100()[128], 21.586050, 1e-6);
}

}  // namespace
}  // namespace lentiva
