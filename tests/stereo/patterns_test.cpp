#include "stereo/patterns.h"

#include <gtest/gtest.h>

#include "stereo/display_mode.h"
#include "test_eyes.h"

namespace lentiva {
namespace {

using test::At;
using test::Px;

// Eyes whose row y has green 10 y (left) or 10 y + 5 (right), column x blue 2 x.
DibPtr RowEye(int w, int h, int add) {
  return test::FilledEye(w, h, [add](int x, int y) { return Px{add, 10 * y + add, 2 * x}; });
}

TEST(RowInterlace, FourAndFiveRows) {
  for (int h : {4, 5}) {
    DibPtr l = RowEye(3, h, 0), r = RowEye(3, h, 5);
    DibPtr out = ComposeRowInterlace(l.get(), r.get(), OverlapOrigins{});
    ASSERT_TRUE(out);
    EXPECT_EQ(At(out.get(), 0, 0).g, (0 + 10) >> 1);   // (L0 + L1) >> 1
    EXPECT_EQ(At(out.get(), 0, 1).g, (15 + 25) >> 1);  // (R1 + R2) >> 1
    EXPECT_EQ(At(out.get(), 0, 2).g, (20 + 30) >> 1);  // (L2 + L3) >> 1
    EXPECT_EQ(At(out.get(), 0, 3).g, 35);              // R3 alone in the last pair
    if (h == 5) {
      EXPECT_EQ(At(out.get(), 0, 4).g, 40);  // L4 alone
    }
  }
}

TEST(ColumnInterlace, RightOffsetOfThirty) {
  DibPtr l = RowEye(40, 2, 0), r = RowEye(40, 2, 5);
  DibPtr out = ComposeColumnInterlace(l.get(), r.get(), OverlapOrigins{30, 0, 0, 0});
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 10);
  EXPECT_EQ(At(out.get(), 0, 0).b, (60 + 62) >> 1);  // right columns 30 and 31
  EXPECT_EQ(At(out.get(), 1, 0).b, (2 + 4) >> 1);    // left columns 1 and 2
  EXPECT_EQ(At(out.get(), 9, 0).b, 18);              // left column 9 alone in the last pair
}

TEST(SharpLcd, PairsOfPixels) {
  DibPtr l = test::Uniform(5, 1, {10, 20, 30}), r = test::FilledEye(5, 1, [](int x, int) { return Px{40, 50 + x, 60}; });
  DibPtr out = ComposeSharpLcdImage(l.get(), r.get(), OverlapOrigins{});
  ASSERT_TRUE(out);
  EXPECT_EQ(At(out.get(), 0, 0), (Px{10, 0, 30}));   // no column two to the left of an unshifted right eye
  EXPECT_EQ(At(out.get(), 1, 0), (Px{40, 20, 60}));
  EXPECT_EQ(At(out.get(), 2, 0), (Px{10, 50, 30}));  // green of right column 0
  EXPECT_EQ(At(out.get(), 4, 0), (Px{0, 0, 0}));     // the odd last column stays black
  // A shifted right eye lends the green from before its common area.
  DibPtr wide = test::FilledEye(7, 1, [](int x, int) { return Px{40, 50 + x, 60}; }), lw = test::Uniform(7, 1, {10, 20, 30});
  DibPtr shifted = ComposeSharpLcdImage(lw.get(), wide.get(), OverlapOrigins{2, 0, 0, 0});
  EXPECT_EQ(At(shifted.get(), 0, 0).g, 50);
}

TEST(Checkerboard, ThreeByThreeAndDepths) {
  DibPtr l = test::TaggedEye(3, 3, 1), r = test::TaggedEye(3, 3, 2);
  DibPtr out = ComposeCheckerboard(l.get(), r.get(), OverlapOrigins{});
  ASSERT_TRUE(out);
  const int eye[3][3] = {{1, 2, 1}, {2, 1, 2}, {1, 2, 1}};
  const int row[3] = {0, 0, 2};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(out.get(), x, y), (Px{eye[y][x], row[y], x})) << x << "," << y;
  DibPtr pal = CreateDib(3, 3, 8);
  EXPECT_FALSE(ComposeCheckerboard(pal.get(), pal.get(), OverlapOrigins{}));
  EXPECT_TRUE(ComposeRowInterlace(pal.get(), pal.get(), OverlapOrigins{}));
}

class Iz3dTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetIz3dTableSource(nullptr);
  }
};

TEST_F(Iz3dTest, FrontAndBackPanelsFromAnInjectedTable) {
  std::vector<uint8_t> table(kIz3dTableSize, 0);
  // Left 10, right 20 in every channel: front values 7, 8, 9 (blue, green, red).
  const int row = (255 - 20) * kIz3dRowBytes;
  table[row + 30] = 7, table[row + 31] = 8, table[row + 32] = 9;
  // Back weights 255 in every channel of that pair.
  table[row + 768 + 30] = table[row + 768 + 31] = table[row + 768 + 32] = 255;
  // The fallback back weights of left 255 and right 255.
  table[1533] = table[1534] = table[1535] = 255;
  SetIz3dTableSource(&table);

  DibPtr l = test::Uniform(2, 2, {10, 10, 10}), r = test::Uniform(2, 2, {20, 20, 20});
  // No tables loaded by the mode: the composers load their own.
  DibPtr front = ComposeIz3dFrontImage(l.get(), r.get(), Iz3dTableRefs{});
  ASSERT_TRUE(front);
  EXPECT_EQ(At(front.get(), 1, 1), (Px{9, 8, 7}));
  // A table the mode loaded is used in place of the source.
  const std::vector<uint8_t> loaded(kIz3dTableSize, 5);
  front = ComposeIz3dFrontImage(l.get(), r.get(), Iz3dTableRefs{&loaded, nullptr});
  ASSERT_TRUE(front);
  EXPECT_EQ(At(front.get(), 1, 1), (Px{5, 5, 5}));
  DibPtr back = ComposeIz3dBackImage(l.get(), r.get(), Iz3dTableRefs{});
  ASSERT_TRUE(back);
  // Front weights lin(7..9) > 0, back weights all 32640: the grey is g(32640) = 255.
  EXPECT_EQ(At(back.get(), 0, 0), (Px{255, 255, 255}));

  // Every front value 0: the grey comes from the fallback weights.
  DibPtr zero = test::Uniform(2, 2, {0, 0, 0});
  DibPtr fallback = ComposeIz3dBackImage(zero.get(), zero.get(), Iz3dTableRefs{});
  ASSERT_TRUE(fallback);
  EXPECT_EQ(At(fallback.get(), 0, 0), (Px{255, 255, 255}));
  table[1533] = table[1534] = table[1535] = 0;
  fallback = ComposeIz3dBackImage(zero.get(), zero.get(), Iz3dTableRefs{});
  EXPECT_EQ(At(fallback.get(), 0, 0), (Px{0, 0, 0}));

  // The linear table: round((v / 255)^2.2 x 32640).
  std::vector<uint16_t> linear = LoadIz3dLinearTable();
  ASSERT_EQ(linear.size(), size_t(kIz3dTableSize));
  EXPECT_EQ(linear[row + 30], 12);  // (7/255)^2.2 x 32640 = 11.8
  EXPECT_EQ(linear[row + 798], 32640);
}

TEST_F(Iz3dTest, MissingTable) {
  std::vector<uint8_t> none;
  SetIz3dTableSource(&none);
  EXPECT_TRUE(LoadIz3dTable().empty());
  EXPECT_TRUE(LoadIz3dLinearTable().empty());
  DibPtr l = test::Uniform(2, 2, {1, 2, 3});
  EXPECT_FALSE(ComposeIz3dFrontImage(l.get(), l.get(), Iz3dTableRefs{}));
}

TEST_F(Iz3dTest, BuiltInTableModel) {
  const std::vector<uint8_t>& t = BuiltInIz3dTable();
  ASSERT_EQ(t.size(), size_t(kIz3dTableSize));
  auto front = [&](int a, int b) { return t[(255 - b) * kIz3dRowBytes + 3 * a]; };
  auto back = [&](int a, int b) { return t[(255 - b) * kIz3dRowBytes + 768 + 3 * a]; };
  EXPECT_EQ(front(255, 0), 255);  // only the left eye lit
  EXPECT_EQ(front(0, 255), 0);
  EXPECT_EQ(back(255, 255), 255);
  EXPECT_EQ(back(0, 0), 0);
  EXPECT_EQ(front(100, 100), front(200, 200));  // equal eyes: half the light each
}

TEST(OverlapOrigins, FromOffsets) {
  struct Case {
    int w, h, dx, dy, panorama;
    OverlapOrigins expected;
  } cases[] = {
      {1000, 800, 0, 0, 0, {0, 0, 0, 0}},
      {1000, 800, 30, 0, 0, {30, 0, 0, 0}},
      {1000, 800, -5000, 0, 0, {0, 0, 990, 0}},
      {1000, 800, 0, 20, 0, {0, 20, 0, 0}},
      {1000, 800, 0, -900, 1, {0, 0, 0, 790}},
      {1000, 800, 1500, 0, 1, {1500, 0, 0, 0}},
      {6, 6, 3, -3, 0, {0, 0, 0, 0}},  // eyes narrower than 10 pixels keep everything in common
  };
  for (const Case& c : cases) {
    const OverlapOrigins o = ComputeOverlapOrigins(c.w, c.h, c.dx, c.dy, c.panorama);
    EXPECT_EQ(o.rightX, c.expected.rightX) << c.dx;
    EXPECT_EQ(o.rightY, c.expected.rightY) << c.dy;
    EXPECT_EQ(o.leftX, c.expected.leftX) << c.dx;
    EXPECT_EQ(o.leftY, c.expected.leftY) << c.dy;
  }
}

}  // namespace
}  // namespace lentiva
