// The view arithmetic: pane layout per mode and spacing, scroll ranges and
// steps, zoom steps and fits, re-centring, and the screen parity of the
// interlaced, column and checkerboard patterns.
#include <gtest/gtest.h>

#include "shell/view/view_layout.h"

namespace lentiva {
namespace {

using P = PanePlacement;

struct LayoutCase {
  int mode, W, H, g, nWcent;
  PixelSize left, composed;
  PaneGeometry p0, p1, p2;
};

TEST(ViewLayout, PanesByModeAndSpacing) {
  const PaneGeometry keep{}, hide{P::Hide, 0, 0, 0, 0};
  const LayoutCase cases[] = {
      // No images, side by side: two halves less the margins.
      {0, 1000, 600, 5, 0, {}, {}, hide, {P::Place, 5, 5, 490, 590}, {P::Place, 505, 5, 490, 590}},
      // A small image: panes of the image size, placed by the spacing.
      {0, 1000, 600, 5, 0, {200, 100}, {}, hide, {P::Place, 150, 250, 200, 100}, {P::Place, 650, 250, 200, 100}},
      {1, 1000, 600, 5, 1, {200, 100}, {}, hide, {P::Place, 295, 250, 200, 100}, {P::Place, 505, 250, 200, 100}},
      {4, 1000, 600, 5, 2, {200, 100}, {}, hide, {P::Place, 5, 250, 200, 100}, {P::Place, 795, 250, 200, 100}},
      // A large image fills the area.
      {0, 1000, 600, 5, 0, {4000, 3000}, {}, hide, {P::Place, 5, 5, 490, 590}, {P::Place, 505, 5, 490, 590}},
      // Above/below.
      {5, 1000, 600, 5, 0, {200, 100}, {}, hide, {P::Place, 400, 100, 200, 100}, {P::Place, 400, 400, 200, 100}},
      {6, 1000, 600, 5, 1, {200, 100}, {}, hide, {P::Place, 400, 195, 200, 100}, {P::Place, 400, 305, 200, 100}},
      {8, 1000, 600, 5, 2, {200, 100}, {}, hide, {P::Place, 400, 5, 200, 100}, {P::Place, 400, 495, 200, 100}},
      // Above/below and the adjustment view without a left image keep the panes.
      {5, 1000, 600, 5, 0, {}, {300, 300}, hide, keep, keep},
      {10, 1000, 600, 5, 0, {}, {}, keep, keep, keep},
      // Adjustment view: eyes above, the blend below, pane 0 g left of the centre.
      {10, 1000, 600, 5, 0, {200, 100}, {}, {P::Place, 395, 400, 200, 100}, {P::Place, 150, 100, 200, 100},
       {P::Place, 650, 100, 200, 100}},
      {10, 1000, 600, 5, 1, {200, 100}, {}, {P::Place, 395, 305, 200, 100}, {P::Place, 295, 195, 200, 100},
       {P::Place, 505, 195, 200, 100}},
      {10, 1000, 600, 5, 2, {200, 100}, {}, {P::Place, 395, 495, 200, 100}, {P::Place, 5, 5, 200, 100},
       {P::Place, 795, 5, 200, 100}},
      // One pane, centred whatever the spacing; without a composed image it stays.
      {22, 1000, 600, 5, 2, {200, 100}, {400, 100}, {P::Place, 300, 250, 400, 100}, hide, hide},
      {20, 1000, 600, 5, 0, {200, 100}, {2000, 1000}, {P::Place, 5, 5, 990, 590}, hide, hide},
      {26, 1000, 600, 5, 0, {200, 100}, {}, keep, hide, hide},
  };
  for (const LayoutCase& c : cases) {
    auto p = LayoutPanes(c.mode, c.W, c.H, c.g, c.nWcent, c.left, c.composed);
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " nWcent " << c.nWcent);
    EXPECT_EQ(p[0], c.p0);
    EXPECT_EQ(p[1], c.p1);
    EXPECT_EQ(p[2], c.p2);
  }
}

TEST(ViewLayout, ScrollRangesAndRequests) {
  // Without images the ranges come from half the container less 2g + 2.
  PixelSize none = ScrollImageSize(0, 1000, 600, 5, {}, {});
  EXPECT_EQ(none.width, 488);
  EXPECT_EQ(none.height, 288);
  EXPECT_EQ(ScrollImageSize(22, 1000, 600, 5, {10, 10}, {20, 30}).width, 20);
  EXPECT_EQ(ScrollImageSize(0, 1000, 600, 5, {10, 10}, {20, 30}).width, 10);
  EXPECT_EQ(MaxScroll(800, 490), 310);
  EXPECT_EQ(MaxScroll(100, 490), 0);
  EXPECT_EQ(ViewOverflow({490, 590}, {400, 500}), 0);
  EXPECT_EQ(ViewOverflow({490, 590}, {500, 500}), 1);
  EXPECT_EQ(ViewOverflow({490, 590}, {400, 600}), 2);
  EXPECT_EQ(ViewOverflow({490, 590}, {500, 600}), 3);

  struct Case {
    ScrollRequest r;
    int current, thumb, max, expected;
  } cases[] = {
      {ScrollRequest::LineForward, 10, 0, 100, 15}, {ScrollRequest::LineBack, 3, 0, 100, 0},
      {ScrollRequest::PageForward, 70, 0, 100, 100}, {ScrollRequest::PageBack, 70, 0, 100, 20},
      {ScrollRequest::ThumbPosition, 70, 42, 100, 42}, {ScrollRequest::ThumbPosition, 70, 420, 100, 100},
      {ScrollRequest::Other, 70, 0, 100, 70},
      // A position beyond a shrunken range is pulled back to it.
      {ScrollRequest::Other, 300, 0, 100, 100},
  };
  for (const Case& c : cases) EXPECT_EQ(ScrollPosition(c.r, c.current, c.thumb, c.max), c.expected);
}

TEST(ViewLayout, ZoomStepsAndSnap) {
  struct Case {
    int id, zoom, expected;
  } cases[] = {
      {2004, 9, 10},   {2004, 82, 90},   {2004, 83, 100}, {2004, 100, 110}, {2004, 1, 2},
      {2005, 1, 1},    {2005, 110, 100}, {2005, 200, 181}, {2002, 37, 100}, {2024, 95, 50},
      {2026, 3, 150},  {2077, 95, 100},  {2077, 89, 89},  {2210, 109, 100}, {2213, 110, 110},
      {2003, 95, 95},  // the fits compute their own zoom
      {2004, 2000000000, 2147483647},  // 64-bit intermediates, no wrap
  };
  for (const Case& c : cases) EXPECT_EQ(SteppedZoom(c.id, c.zoom), c.expected) << c.id << " from " << c.zoom;
}

TEST(ViewLayout, FitsAndTheirReferenceSizes) {
  EXPECT_EQ(FitReferenceSize(0, 1000, 600, 5).width, 490);
  EXPECT_EQ(FitReferenceSize(0, 1000, 600, 5).height, 590);
  EXPECT_EQ(FitReferenceSize(5, 1000, 600, 5).height, 290);
  EXPECT_EQ(FitReferenceSize(10, 1000, 600, 5).width, 490);
  EXPECT_EQ(FitReferenceSize(10, 1000, 600, 5).height, 290);
  EXPECT_EQ(FitReferenceSize(22, 1000, 600, 5).width, 990);
  // 590 x 1600 / 490 = 1926 > 1200: the shown width is 490, zoom 30 %.
  EXPECT_EQ(FitZoom({490, 590}, {1600, 1200}), 30);
  // A tall image is fitted to the height: 590 x 600 / 1200 = 295 shown, 49 %.
  EXPECT_EQ(FitZoom({490, 590}, {600, 1200}), 49);
  EXPECT_EQ(HeightFitZoom({490, 590}, {4000, 1000}), 59);
  EXPECT_EQ(WidthFitZoom({490, 590}, {4000, 1000}), 12);
  EXPECT_EQ(FitZoom({1, 1}, {60000, 60000}), 1);  // never below 1
  // A reference or image side of 0 or less: nothing to do (no division by zero).
  for (PixelSize ref : {PixelSize{0, 590}, PixelSize{490, 0}, PixelSize{-10, 590}}) {
    EXPECT_FALSE(FitZoom(ref, {1600, 1200}));
    EXPECT_FALSE(HeightFitZoom(ref, {1600, 1200}));
    EXPECT_FALSE(WidthFitZoom(ref, {1600, 1200}));
  }
  EXPECT_FALSE(FitZoom({490, 590}, {0, 1200}));
}

TEST(ViewLayout, ZoomLimitsAndRecentring) {
  EXPECT_TRUE(ZoomWithinImageLimits(200, {30000, 20000}));
  EXPECT_FALSE(ZoomWithinImageLimits(300, {30000, 20000}));
  EXPECT_FALSE(ZoomWithinImageLimits(2000000000, {6000, 4000}));
  // Pane 400 wide, scroll 100: the centre 300 at 100 % is 600 at 200 %.
  EXPECT_EQ(RecentredScroll(100, 400, 200, 100), 400);
  EXPECT_EQ(RecentredScroll(100, 400, 50, 100), 0);  // negative becomes 0
  EXPECT_EQ(RecentredScroll(2000000000, 400, 200, 100), 2147483647);
}

TEST(ViewLayout, PaneSourceCentresScrollsAndMirrors) {
  PaneSourceInput in;
  in.mode = 0;
  in.paneId = 1;
  in.image = {100, 80};
  in.pane = {300, 200};
  EXPECT_EQ(ComputePaneSource(in), (PaneSource{-100, -60, 0, 0}));
  in.image = {1000, 800};
  in.scrollX = 40;
  in.scrollY = 30;
  EXPECT_EQ(ComputePaneSource(in), (PaneSource{40, 30, 0, 0}));
  // One pixel wider than the pane: d / 2 = 0, not scrolled.
  in.image = {301, 201};
  EXPECT_EQ(ComputePaneSource(in), (PaneSource{0, 0, 0, 0}));
  // The mirrored eye scrolls against the other one.
  in.image = {1000, 800};
  in.mode = 1;
  in.paneId = 2;
  EXPECT_EQ(ComputePaneSource(in).x, 1000 - 40 - 300);
  in.mode = 6;
  EXPECT_EQ(ComputePaneSource(in).y, 800 - 30 - 200);
  EXPECT_EQ(ComputePaneSource(in).x, 40);
  in.mode = 3;  // both mirrored: both scroll alike
  EXPECT_EQ(ComputePaneSource(in), (PaneSource{40, 30, 0, 0}));
}

TEST(ViewLayout, PanoramaWrapsPastTheEnd) {
  PaneSourceInput in;
  in.mode = 0;
  in.paneId = 1;
  in.image = {1000, 800};
  in.pane = {300, 200};
  in.panorama = 1;
  in.scrollX = 900;  // past the end (d = 700)
  PaneSource s = ComputePaneSource(in);
  EXPECT_EQ(s.x, 900);
  EXPECT_EQ(s.x2, 100);  // the start of the image follows its end without a gap
  // In mode 1 the right pane's wrapped copy lies on its left side.
  in.mode = 1;
  in.paneId = 2;
  s = ComputePaneSource(in);
  EXPECT_EQ(s.x, 1000 - 900 - 300);
  EXPECT_EQ(s.x2, -(s.x + 1000));
  EXPECT_LT(s.x2, 0);
}

// Screen position of image pixels as the pane draws them: the image's top-left
// lands at screen (sx - source.x, sy - source.y).
struct Drawn {
  int64_t originX, originY;
};
Drawn DrawnAt(int sx, int sy, const PaneSource& s) { return {int64_t(sx) - s.x, int64_t(sy) - s.y}; }

TEST(ViewLayout, ParityHoldsOnEveryScreenOriginNegativeOnesToo) {
  for (int mode : {20, 23, 24, 29}) {
    for (int sx = -7; sx <= 7; ++sx) {
      for (int sy = -7; sy <= 7; ++sy) {
        for (int scroll = 0; scroll < 4; ++scroll) {
          for (int Hi : {100, 101}) {
            PaneSourceInput in;
            in.mode = mode;
            in.paneId = 0;
            in.image = {400, Hi};
            in.pane = {200, 50};
            in.scrollX = scroll;
            in.scrollY = scroll + 1;
            in.parity = ParityAt(sx, sy, Hi);
            PaneSource s = ComputePaneSource(in);
            Drawn d = DrawnAt(sx, sy, s);
            SCOPED_TRACE(testing::Message() << "mode " << mode << " at " << sx << "," << sy << " H " << Hi);
            if (mode == 20) {
              // The bottom row of the image lies on an odd screen row.
              EXPECT_EQ((d.originY + Hi - 1) & 1, 1);
            } else if (mode == 23 || mode == 29) {
              // Image column 0 lies on an even screen column.
              EXPECT_EQ(d.originX & 1, 0);
            } else {
              // Column i, k rows above the bottom: x + y odd exactly when i + k is even.
              for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 2; ++k) {
                  int64_t x = d.originX + i, y = d.originY + (Hi - 1 - k);
                  EXPECT_EQ((x + y) & 1, (i + k) % 2 == 0 ? 1 : 0);
                }
            }
          }
        }
      }
    }
  }
}

TEST(ViewLayout, OnePixelMoveChangesTheSourceByOne) {
  PaneSourceInput in;
  in.mode = 24;
  in.image = {400, 100};
  in.pane = {200, 50};
  in.scrollX = 10;
  in.scrollY = 10;
  in.parity = ParityAt(100, 100, 100);
  int base = ComputePaneSource(in).x;
  in.parity = ParityAt(101, 100, 100);
  EXPECT_EQ(std::abs(ComputePaneSource(in).x - base), 1);
  in.parity = ParityAt(100, 101, 100);
  EXPECT_EQ(std::abs(ComputePaneSource(in).x - base), 1);
  in.mode = 20;
  in.parity = ParityAt(0, 100, 100);
  int y = ComputePaneSource(in).y;
  in.parity = ParityAt(0, 101, 100);
  EXPECT_EQ(std::abs(ComputePaneSource(in).y - y), 1);
}

}  // namespace
}  // namespace lentiva
