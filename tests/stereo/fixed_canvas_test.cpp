#include "stereo/fixed_canvas.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/canvas.h"
#include "test_eyes.h"

namespace lentiva {
namespace {

using test::Px;

// A pixel from the top-left corner.
Px TopLeftAt(const PackedDib* dib, int x, int y) { return test::At(dib, x, GetDibHeight(dib) - 1 - y); }

// A side-by-side image of two uniform halves: left red-ish, right blue-ish.
DibPtr TwoHalves(int halfW, int h) {
  return test::FilledEye(2 * halfW, h, [halfW](int x, int) { return x < halfW ? Px{200, 0, 0} : Px{0, 0, 200}; });
}

TEST(FixedCanvas, PhoneViewerBoxes) {
  struct Case {
    int halfW, h, boxW, boxH, f, g;
  } cases[] = {
      {80, 60, 452, 339, 0, 150},  // 4:3 halves: 60 x 452 / 80 = 339
      {60, 80, 452, 602, 0, 19},   // portrait halves: 80 x 452 / 60 = 602, not above 639
      {40, 80, 320, 640, 66, 0},   // taller: fitted to the height
  };
  for (const Case& c : cases) {
    DibPtr sbs = TwoHalves(c.halfW, c.h);
    DibPtr out = ComposePairOn960x640(NoStatusSink(), sbs.get(), NoProgress());
    ASSERT_TRUE(out);
    EXPECT_EQ(GetDibWidth(out.get()), 960);
    EXPECT_EQ(GetDibHeight(out.get()), 640);
    EXPECT_EQ(TopLeftAt(out.get(), c.f, c.g), (Px{200, 0, 0})) << c.halfW;
    EXPECT_EQ(TopLeftAt(out.get(), c.f + c.boxW - 1, c.g + c.boxH - 1), (Px{200, 0, 0})) << c.halfW;
    EXPECT_EQ(TopLeftAt(out.get(), c.f + 508, c.g), (Px{0, 0, 200})) << c.halfW;
    if (c.g > 0) {
      EXPECT_EQ(TopLeftAt(out.get(), c.f, c.g - 1), (Px{0, 0, 0}));
    }
    if (c.f > 0) {
      EXPECT_EQ(TopLeftAt(out.get(), c.f - 1, c.g), (Px{0, 0, 0}));
    }
  }
  EXPECT_FALSE(ComposePairOn960x640(NoStatusSink(), nullptr, NoProgress()));
}

TEST(FixedCanvas, ViewerPanelAndSheet) {
  DibPtr sbs = TwoHalves(160, 120);  // 120 x 1080 / 160 = 810: bands of the full width
  DibPtr panel = ComposeViewerPanel(NoStatusSink(), sbs.get(), NoProgress());
  ASSERT_TRUE(panel);
  EXPECT_EQ(GetDibWidth(panel.get()), 3052);
  EXPECT_EQ(GetDibHeight(panel.get()), 860);
  EXPECT_EQ(TopLeftAt(panel.get(), 0, 0), (Px{0, 0, 0}));  // the frame
  EXPECT_EQ(TopLeftAt(panel.get(), 1, 1), (Px{255, 255, 255}));
  EXPECT_EQ(TopLeftAt(panel.get(), 352, 26), (Px{200, 0, 0}));
  EXPECT_EQ(TopLeftAt(panel.get(), 1431, 833), (Px{200, 0, 0}));
  EXPECT_EQ(TopLeftAt(panel.get(), 1432, 26), (Px{255, 255, 255}));
  EXPECT_EQ(TopLeftAt(panel.get(), 1620, 26), (Px{0, 0, 200}));

  DibPtr sheet = ComposeViewerSheet(panel.get(), panel.get());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(TopLeftAt(sheet.get(), 1, 339), (Px{0, 0, 0}));
  EXPECT_EQ(TopLeftAt(sheet.get(), 1, 341), (Px{255, 255, 255}));
  EXPECT_EQ(TopLeftAt(sheet.get(), 1, 1201), (Px{255, 255, 255}));
  EXPECT_EQ(TopLeftAt(sheet.get(), 3060, 1201), (Px{0, 0, 0}));
  EXPECT_FALSE(ComposeViewerPanel(NoStatusSink(), nullptr, NoProgress()));
}

TEST(FixedCanvas, ViewerPanelStripsStayInsideTheirHalf) {
  // 749 x 1080 / 1000 = 808 picks strips, of 749 x 1080 / 808 = 1001 columns:
  // one more than the half has.
  DibPtr sbs = TwoHalves(1000, 749);
  DibPtr panel = ComposeViewerPanel(NoStatusSink(), sbs.get(), NoProgress());
  ASSERT_TRUE(panel);
  // The scaling may round a level by one; the other eye's colour would show as tens.
  for (int y : {26, 430, 833}) {
    const Px leftInner = TopLeftAt(panel.get(), 1431, y), rightInner = TopLeftAt(panel.get(), 1620, y);
    EXPECT_GE(leftInner.r, 198) << y;
    EXPECT_LE(leftInner.b, 2) << y;
    EXPECT_LE(rightInner.r, 2) << y;
    EXPECT_GE(rightInner.b, 198) << y;
  }
}

TEST(FixedCanvas, FitInto640x480) {
  DibPtr portrait = test::Uniform(120, 160, {100, 100, 100});
  DibPtr out = FitDibTo640x480(std::move(portrait), 0, NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 640);
  EXPECT_EQ(TopLeftAt(out.get(), 139, 240), (Px{0, 0, 0}));  // 360 x 480 centred: 140 black columns each side
  EXPECT_NE(TopLeftAt(out.get(), 141, 240), (Px{0, 0, 0}));
  EXPECT_EQ(TopLeftAt(out.get(), 500, 240), (Px{0, 0, 0}));
  EXPECT_FALSE(FitDibTo640x480(test::Uniform(8, 6, {1, 1, 1}), 300, NoProgress()));
  // A border below 0 (a hand-edited setting) is none: the picture fills the frame and its
  // red left edge is not cut off.
  for (int border : {-100, std::numeric_limits<int>::min()}) {
    DibPtr edged = test::FilledEye(160, 120, [](int x, int) { return x < 10 ? Px{200, 0, 0} : Px{100, 100, 100}; });
    DibPtr framed = FitDibTo640x480(std::move(edged), border, NoProgress());
    ASSERT_TRUE(framed) << border;
    EXPECT_EQ(GetDibWidth(framed.get()), 640);
    EXPECT_GT(TopLeftAt(framed.get(), 10, 240).r, 150) << border;
  }
  EXPECT_FALSE(FitDibTo640x480(test::Uniform(8, 6, {1, 1, 1}), std::numeric_limits<int>::max(), NoProgress()));
  EXPECT_FALSE(FitDibTo640x480(nullptr, 0, NoProgress()));
}

TEST(Canvas, CentreClipsAndFills) {
  DibPtr image = test::FilledEye(6, 4, [](int x, int y) { return Px{x, y, 9}; });
  DibPtr small = CenterDibOnCanvas(image.get(), 2, 2, 1, 0, 0);
  ASSERT_TRUE(small);
  // The centre part: columns 2 and 3, rows 1 and 2 of the image.
  EXPECT_EQ(test::At(small.get(), 0, 0), (Px{2, 1, 9}));
  EXPECT_EQ(test::At(small.get(), 1, 1), (Px{3, 2, 9}));
  const uint32_t red = 0x0000FF;
  DibPtr big = CenterDibOnCanvas(image.get(), 10, 6, 0, red, 0);
  EXPECT_EQ(test::At(big.get(), 0, 0), (Px{255, 0, 0}));
  EXPECT_EQ(test::At(big.get(), 2, 1), (Px{0, 0, 9}));
}

}  // namespace
}  // namespace lentiva
