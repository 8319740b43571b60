/*
 * Checks the reduction of images to between 2 and 256 colours. A reduction is judged by its
 * palette, its bit depth and the error left in the pixels, and the colour space behind it by fixed
 * matrix values and exact round trips. Progress and stop requests pass through an object handed to
 * the reduction; a scripted one here records the reports and ends the work at a chosen question.
 */
#include "core/color_reduction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "core/progress.h"
#include "tests/formats/dib_test_util.h"

namespace lentiva {
namespace {

// The second argument is a setting and not a colour count: 5 asks for 16 colours, 8 for 2.
DibPtr Reduce(const PackedDib* dib, int nGensyoku, ProgressStop& progress = NoProgress()) {
  return ReduceDibColors(dib, ReductionParams{nGensyoku}, progress);
}

TEST(ReductionSpace, ChromaMatrixAndInverseHaveTheStatedValues) {
  ReductionSpace space;
  const std::array<double, 4> m = {0.9419964951043718, 0.1363270895139611, 0.11820257945144139, 1.2014261406612377};
  const std::array<double, 4> n = {1.0769085854666556, -0.12219795138506317, -0.10595189194526958,
                                   0.8443666062560194};
  // The second matrix undoes the first: 0.9420 * 1.0769 - 0.1363 * 0.1060 comes to 1.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(space.Matrix()[i], m[i], 1e-12) << i;
    EXPECT_NEAR(space.Inverse()[i], n[i], 1e-12) << i;
  }
  const ReductionColour white = space.ToPerceptual(0xFFFFFF);
  // This is 255 * 16384, so luma is a whole number with 14 fraction bits.
  EXPECT_EQ(white.L, 4177920);
  const ReductionColour black = space.ToPerceptual(0);
  EXPECT_EQ(black.L, 0);
  EXPECT_EQ(black.c1, 0);
  EXPECT_EQ(black.c2, 0);
}

TEST(ReductionSpace, EveryColourComesBackFromItsCoordinates) {
  // A cluster of one colour must be represented by that very colour.
  ReductionSpace space;
  std::mt19937 rng(5);
  for (int i = 0; i < 20000; ++i) {
    // The first 256 rounds cover the greys from black to white; the rest are random, but the fixed
    // seed repeats the same colours in every run.
    const uint32_t colour = i < 256 ? uint32_t(i) * 0x010101u : rng() & 0xFFFFFF;
    const ReductionColour p = space.ToPerceptual(colour);
    ASSERT_EQ(space.FromPerceptual(p.c1, p.c2, p.L), colour) << std::hex << colour;
  }
}

TEST(ColourReduction, ColourCountFollowsTheSetting) {
  const std::vector<std::pair<int, int>> cases = {{0, 256}, {1, 256}, {2, 128}, {3, 64}, {4, 32},
                                                   {5, 16}, {6, 8},   {7, 4},   {8, 2},  {9, 256}};
  // From 1 to 8 the count is 256 >> (setting - 1), so setting 5 gives 16. The values 0 and 9 on
  // either side fall back to 256.
  for (auto [setting, count] : cases) EXPECT_EQ(ReductionColourCount(setting), count) << setting;
}

// Lays the colours out in blocks three pixels wide and moves them on by one block per row. Colours
// are 0xRRGGBB, while the pixel bytes are stored blue first.
DibPtr FewColours(const std::vector<uint32_t>& colours, int width, int height) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = colours[(x / 3 + y) % colours.size()];
      uint8_t* p = DibRow(dib.get(), y) + 3 * x;
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  return dib;
}

// None of the five colours is black, so an all-zero entry can be told from a real one.
TEST(ColourReduction, FewerColoursThanAskedKeepsEachColourAndSortsBlackSparesLast) {
  const std::vector<uint32_t> colours = {0xFF0000, 0x00FF00, 0x123456, 0xFFFFFF, 0x808080};
  DibPtr source = FewColours(colours, 30, 20);
  DibPtr reduced = Reduce(source.get(), 5);  // 16 colours
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(GetDibBitCount(reduced.get()), 4);
  // The header counts the colours asked for, including the 11 entries that no pixel needs.
  EXPECT_EQ(reduced->Header()->biClrUsed, 16u);
  const RgbQuad* table = GetDibColorTable(reduced.get());
  ReductionSpace space;
  std::set<uint32_t> real;
  for (int i = 0; i < 5; ++i) {
    real.insert(uint32_t(table[i].rgbRed) << 16 | table[i].rgbGreen << 8 | table[i].rgbBlue);
    if (i > 0) {
      const auto luma = [&](int k) {
        return space.ToPerceptual(uint32_t(table[k].rgbRed) << 16 | table[k].rgbGreen << 8 | table[k].rgbBlue).L;
      };
      // Real entries rise in luma. The black spares have the lowest luma of all and still come
      // after them, so sorting the whole table at once would break this order.
      EXPECT_LE(luma(i - 1), luma(i));
    }
  }
  EXPECT_EQ(real, std::set<uint32_t>(colours.begin(), colours.end()));
  for (int i = 5; i < 16; ++i) EXPECT_EQ(table[i].rgbRed | table[i].rgbGreen | table[i].rgbBlue, 0) << i;
  // Each source colour has its own entry, so the pixels must match exactly and not just closely.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(test::ColourAt(reduced.get(), x, y), test::ColourAt(source.get(), x, y));
}

TEST(ColourReduction, OneColourGivesOneRealEntry) {
  DibPtr source = FewColours({0x336699}, 9, 7);
  DibPtr reduced = Reduce(source.get(), 1);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(GetDibBitCount(reduced.get()), 8);
  // A single colour does not shrink the table or the depth: setting 1 still gives 256 entries at 8
  // bits.
  EXPECT_EQ(reduced->Header()->biClrUsed, 256u);
  const RgbQuad first = GetDibColorTable(reduced.get())[0];
  EXPECT_EQ((test::Rgb{first.rgbRed, first.rgbGreen, first.rgbBlue}), (test::Rgb{0x33, 0x66, 0x99}));
  EXPECT_EQ(test::IndexAt(reduced.get(), 4, 3), 0);
}

TEST(ColourReduction, PhotoAtTwoSixteenSixtyFourAndTwoHundredFiftySixColours) {
  DibPtr photo = test::PhotoLikeDib(120, 90, 11);
  // Infinity lets the first case pass the comparison with a previous error.
  double previousError = INFINITY;
  // The cases go from 2 colours up to 256, because the loop expects the error to fall each time.
  // 64 colours take 8 bits, since 4 bits can index no more than 16.
  const std::vector<std::pair<int, int>> cases = {{8, 1}, {5, 4}, {3, 8}, {1, 8}};
  for (auto [setting, bits] : cases) {
    const int n = ReductionColourCount(setting);
    SCOPED_TRACE(n);
    DibPtr reduced = Reduce(photo.get(), setting);
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(GetDibBitCount(reduced.get()), bits);
    EXPECT_EQ(reduced->Header()->biClrUsed, uint32_t(n));
    EXPECT_EQ(GetDibWidth(reduced.get()), 120);
    EXPECT_EQ(GetDibHeight(reduced.get()), 90);
    std::set<int> used;
    double error = 0;
    for (int y = 0; y < 90; ++y)
      for (int x = 0; x < 120; ++x) {
        used.insert(test::IndexAt(reduced.get(), x, y));
        const test::Rgb a = test::ColourAt(reduced.get(), x, y), b = test::ColourAt(photo.get(), x, y);
        // Sums the absolute differences of all three channels over the picture, hence the division
        // by 3 per pixel after the loop.
        error += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
      }
    EXPECT_LE(int(used.size()), n);
    EXPECT_GE(int(used.size()), n / 2) << "the palette should be put to use";
    EXPECT_LT(error, previousError);
    previousError = error;
    if (n == 2) {
      const RgbQuad* t = GetDibColorTable(reduced.get());
      // With two colours, index 0 must be the darker one.
      EXPECT_LT(t[0].rgbRed + t[0].rgbGreen + t[0].rgbBlue, t[1].rgbRed + t[1].rgbGreen + t[1].rgbBlue);
    }
  }
  // Error per channel at 256 colours stays small on a smooth picture.
  EXPECT_LT(previousError / (120 * 90 * 3), 6.0);
}

TEST(ColourReduction, PaletteInputAndBadInput) {
  DibPtr palette = test::RandomPaletteDib(20, 10, 4, 9);
  DibPtr reduced = Reduce(palette.get(), 8);
  ASSERT_NE(reduced, nullptr);
  EXPECT_EQ(GetDibBitCount(reduced.get()), 1);
  EXPECT_EQ(Reduce(nullptr, 8), nullptr);
  DibPtr compressed = CreateDib(4, 4, 8);
  // The value 1 marks run-length coding, whose rows cannot be read as plain pixels, so the result
  // is null.
  compressed->Header()->biCompression = 1;
  EXPECT_EQ(Reduce(compressed.get(), 8), nullptr);
}

// Records what a reduction reports and stops at the question numbered stopAt.
struct ScriptedStop : ProgressStop {
  void Progress(int percent, ProgressPhase phase) override {
    percents.push_back(percent);
    phases.insert(phase);
  }
  // Questions count from 1. The answer is yes just once, so a reduction that went on asking would
  // be told to continue and would show up in asked.
  bool StopRequested() override {
    const bool stop = ++asked == stopAt;
    saidStop = saidStop || stop;
    return stop;
  }
  std::vector<int> percents;
  bool saidStop = false;
  std::set<ProgressPhase> phases;
  int asked = 0;
  // The counter never reaches -1 here, so by default nothing is stopped.
  int stopAt = -1;
};

TEST(ColourReduction, TheProgressObjectSeesEachStepAndItsStopEndsTheReduction) {
  DibPtr photo = test::PhotoLikeDib(40, 30, 3);
  ScriptedStop goOn;
  ASSERT_NE(Reduce(photo.get(), 1, goOn), nullptr);
  EXPECT_FALSE(goOn.saidStop);
  EXPECT_EQ(goOn.phases, std::set<ProgressPhase>{ProgressPhase::Reducing});
  ASSERT_FALSE(goOn.percents.empty());
  EXPECT_EQ(goOn.percents.front(), 0);
  // More than one question must come up, or the stop at question 2 below would never happen.
  EXPECT_GT(goOn.asked, 1);
  ScriptedStop stop;
  stop.stopAt = 2;
  EXPECT_EQ(Reduce(photo.get(), 1, stop), nullptr);
  EXPECT_TRUE(stop.saidStop);
  EXPECT_EQ(stop.asked, 2) << "no question after the stop";
}

}  // namespace
}  // namespace lentiva
