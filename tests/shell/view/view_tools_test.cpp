// The panes' mouse tools as tables over their own state: image coordinates,
// edge zones, crop rectangles with and without a ratio, moving a placed
// rectangle, alignment clicks, clone-stroke spacing and its cap, and the
// automatic scroll's speed rules.
#include <gtest/gtest.h>

#include <Qt>

#include "shell/base/frame_state.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "shell/view/scroll_speed.h"
#include "shell/view/view_state.h"
#include "shell/view/view_tools.h"

namespace lentiva {
namespace {

// Fixture for driving the tool machine with plain numbers, without a window. Each test sets the
// state structs directly, feeds pointer positions in pane pixels, and reads the result from the
// returned outcome and from the same structs.
struct Tools : ::testing::Test {
  FrameState f;
  CropState c;
  ViewPaneState v;
  ShellState s;
  AlignPickState a;
  // Stays below the five states: members are initialised in declaration order and the machine is
  // built from them. Tests change the states after this point and expect the machine to see it.
  ViewToolMachine m{f, c, v, s, a};
  // A 200 x 150 view image shown 1:1 from its top-left corner in a 300 x 200 pane.
  ToolPane pane{1, true, 200, 150, 300, 200, 0, 0};

  // At zoom 100 and source (0,0) a pane pixel equals an image pixel, so the tests can compare
  // pointer positions with crop values directly. The last value given to SetView is the brush size
  // in the view.
  void SetUp() override {
    s.zoomPercent = 100;
    m.SetView({200, 150, true, 20});
  }
  // Hovers first, as a real pointer does, then presses, drags and releases. Only the outcome of
  // the release is returned, so a command sent by the press or a move is not seen by tests that
  // use this.
  ToolOutcome Drag(ToolPoint from, ToolPoint to, const ToolPane& p) {
    m.Move(p, from);
    m.Press(p, from);
    m.Move(p, to);
    return m.Release(p, to);
  }
};

TEST_F(Tools, ImagePointsRoundAtTheZoomAndZoomZeroCountsAsOne) {
  struct Case {
    int zoom, x, y, ix, iy;
  } cases[] = {{100, 10, 7, 10, 7}, {50, 10, 7, 20, 14}, {200, 10, 7, 5, 4}, {200, 11, 7, 6, 4}, {0, 10, 7, 1000, 700},
               {33, 1, 0, 3, 0}};
  for (const Case& k : cases) {
    s.zoomPercent = k.zoom;
    EXPECT_EQ(m.ImagePoint(k.x, k.y), (ToolPoint{k.ix, k.iy})) << "zoom " << k.zoom;
  }
}

TEST_F(Tools, EdgeZonesFollowWhichSideFits) {
  // Client 300 x 200: the tenths end at 30 and 270, 20 and 180.
  struct Case {
    // Overflow 1 means the width does not fit and switches off the left and right zones; 2 does
    // the same for the height and the top and bottom zones; 3 leaves none. Zone 1 sends 2070 when
    // pressed, zone 2 sends 2069.
    int overflow, x, y, zone;
  } cases[] = {
      {0, 5, 100, 1},   {0, 295, 100, 2}, {0, 150, 5, 2},   {0, 150, 195, 1}, {0, 150, 100, 0},
      {1, 5, 100, 0},   {1, 295, 100, 0}, {1, 150, 5, 2},   {1, 150, 195, 1}, {2, 5, 100, 1},
      {2, 295, 100, 2}, {2, 150, 5, 0},   {2, 150, 195, 0}, {3, 5, 100, 0},   {3, 150, 5, 0},
      {0, 0, 100, 0},   {0, 5, 5, 2},  // the later top test wins over the left one
  };
  for (const Case& k : cases) {
    v.viewOverflow = k.overflow;
    m.Move(pane, {k.x, k.y});
    EXPECT_EQ(m.edgeClickZone(), k.zone) << "overflow " << k.overflow << " at " << k.x << "," << k.y;
  }
  v.viewOverflow = 0;
  f.nNopage = 1;
  m.Move(pane, {5, 100});
  EXPECT_EQ(m.edgeClickZone(), 0);
  f.nNopage = 0;
  // The zone is worked out by a move, so the pointer is moved again after nNopage is cleared and
  // before the press that relies on it.
  m.Move(pane, {5, 100});
  EXPECT_EQ(m.Press(pane, {5, 100}).commands, std::vector<int>{2070});
  m.Move(pane, {295, 100});
  EXPECT_EQ(m.Press(pane, {295, 100}).commands, std::vector<int>{2069});
  // A pane without a picture has no zones.
  ToolPane empty = pane;
  empty.hasImage = false;
  // The middle of the pane sets the zone to 0 first, so a zone left over from the earlier press
  // cannot be mistaken for one of the empty pane.
  m.Move(pane, {150, 100});
  m.Move(empty, {5, 100});
  EXPECT_EQ(m.edgeClickZone(), 0);
  EXPECT_EQ(m.Cursor(empty), ToolCursor::Arrow);
}

// A kept ratio fits the rectangle inside the dragged box. The drag of 100 x 10 at 4:3 is limited
// by its height: 10 x 4 / 3 = 13, so the right side is 10 + 13 = 23. The phone case counts the
// width twice, 2 x 120 : 320, so 100 x 100 becomes 75 x 100.
TEST_F(Tools, CropRectanglesKeepTheirRatioAndAreOrdered) {
  struct Case {
    const char* what;
    int state, keep;
    ToolPoint from, to;
    int left, top, right, bottom;
  } cases[] = {
      {"4:3 kept", 1, 1, {10, 10}, {110, 20}, 10, 10, 23, 20},
      {"free", 1, 0, {10, 10}, {110, 20}, 10, 10, 110, 20},
      {"reversed", 1, 0, {50, 40}, {10, 10}, 10, 10, 50, 40},
      {"phone 240:320", 3, 0, {0, 0}, {100, 100}, 0, 0, 75, 100},
      {"held inside the picture", 1, 0, {190, 140}, {260, 190}, 190, 140, 200, 150},
  };
  f.aspectX = 4, f.aspectY = 3;
  f.phoneImageWidth = 120, f.phoneImageHeight = 320;  // Docomo
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    f.viewToolState = k.state;
    f.aspectKeep = k.keep;
    ToolOutcome o = Drag(k.from, k.to, pane);
    EXPECT_TRUE(o.commands.empty());
    // Ten is added when a rectangle has been drawn and waits to be moved or applied: 1 becomes 11
    // and 3 becomes 13.
    EXPECT_EQ(f.viewToolState, k.state + 10);
    EXPECT_EQ(c.CropLeft, k.left);
    EXPECT_EQ(c.CropTop, k.top);
    EXPECT_EQ(c.CropRight, k.right);
    EXPECT_EQ(c.CropBottom, k.bottom);
    m.Forwarded(pane, 2052);  // Esc
    EXPECT_EQ(f.viewToolState, 0);
    EXPECT_TRUE(m.Figures().empty());
  }
}

TEST_F(Tools, DrawnCropsAreAppliedAtOnceOrAfterTheyAreMoved) {
  // n2action 0: the command at release.
  f.n2action = 0;
  c.cropBoxWidth = 40, c.cropBoxHeight = 20;
  // Each drawing state has its own command: 1 crops freely or by the kept ratio, 2 by the given
  // box and 3 by the phone's ratio.
  for (auto [state, id] : {std::pair{1, 2066}, std::pair{2, 2128}, std::pair{3, 2104}}) {
    f.viewToolState = state;
    EXPECT_EQ(Drag({10, 10}, {60, 60}, pane).commands, std::vector<int>{id});
    EXPECT_EQ(f.viewToolState, 0);
  }
  // The crop still holds the phone rectangle, the last one of the loop. Its ratio is 176 : 220 =
  // 0.8, so a height of 50 goes with a width of 40.
  EXPECT_EQ(c.CropRight - c.CropLeft, 2 * 88 * (c.CropBottom - c.CropTop) / 220);
  // n2action 1: a click is no rectangle; the tool stays armed.
  f.n2action = 1;
  f.viewToolState = 1;
  // The drag is 30 pixels high but only 1 wide, and one side that small is enough to count as a
  // click.
  EXPECT_TRUE(Drag({10, 10}, {11, 40}, pane).commands.empty());
  EXPECT_EQ(f.viewToolState, 1);
  EXPECT_EQ(f.viewToolJustStarted, 1);
  // A real one is placed, then applied when pressed and released.
  EXPECT_TRUE(Drag({10, 10}, {50, 40}, pane).commands.empty());
  EXPECT_EQ(f.viewToolState, 11);
  EXPECT_EQ(m.Figures().size(), 1u);
  // Pressing and releasing at one point moves the placed rectangle by nothing, and the release
  // applies it.
  EXPECT_EQ(Drag({20, 20}, {20, 20}, pane).commands, std::vector<int>{2066});
  EXPECT_EQ(f.viewToolState, 0);
  // The given box's zero side draws freely instead of dividing by it.
  c.cropBoxWidth = 0;
  f.viewToolState = 2;
  Drag({10, 10}, {50, 30}, pane);
  EXPECT_EQ(c.CropRight, 50);
  EXPECT_EQ(c.CropBottom, 30);
}

TEST_F(Tools, AMovedRectangleStopsAtThePicturesEdgeWithItsSize) {
  f.viewToolState = 1;
  Drag({10, 10}, {50, 40}, pane);
  ASSERT_EQ(f.viewToolState, 11);
  // The press lies outside the rectangle (10,10)-(50,40) and still takes hold of it; a placed
  // rectangle need not be hit to be moved.
  m.Press(pane, {100, 100});
  m.Move(pane, {0, 0});  // 100 up-left: held at the top-left corner
  EXPECT_EQ(c.CropLeft, 0);
  EXPECT_EQ(c.CropTop, 0);
  EXPECT_EQ(c.CropRight, 40);
  EXPECT_EQ(c.CropBottom, 30);
  // The shift is cut down as a whole instead of clipping each side, so the 40 x 30 rectangle ends
  // at (160,120)-(200,150).
  m.Move(pane, {500, 500});  // far down-right: held at 200 x 150
  EXPECT_EQ(c.CropRight, 200);
  EXPECT_EQ(c.CropBottom, 150);
  EXPECT_EQ(c.CropRight - c.CropLeft, 40);
  ToolOutcome o = m.Release(pane, {500, 500});
  EXPECT_EQ(o.commands, std::vector<int>{2066});
  EXPECT_EQ(f.viewToolState, 0);
}

// The crop is in image pixels and the figure in pane pixels. At zoom 50 the 100 x 60 crop is drawn
// 50 x 30, and a source of (-20,-10) puts the picture's corner at (20,10), which gives
// (20,10)-(70,40).
TEST_F(Tools, AGivenRectangleIsPlacedAtTheOriginByTheForwardedCommand) {
  s.zoomPercent = 50;
  c.CropRight = 100, c.CropBottom = 60;
  f.viewToolState = 10;
  ToolPane shifted = pane;
  shifted.sourceX = -20, shifted.sourceY = -10;  // a centred picture
  m.Forwarded(shifted, 2066);
  EXPECT_EQ(f.viewToolState, 11);
  ASSERT_EQ(m.Figures().size(), 1u);
  EXPECT_EQ(m.Figures()[0].points, (std::vector<ToolPoint>{{20, 10}, {70, 40}}));
}

TEST_F(Tools, AShiftClickAfterTheAnchorCropsBetweenBothPoints) {
  f.viewToolState = 1;
  f.shiftKeyDown = 1;
  m.Move(pane, {80, 60});
  m.Press(pane, {80, 60});
  EXPECT_EQ(f.viewToolState, 9);
  // While the second point is being chosen, CropRight simply follows the pointer, even to the left
  // of the anchor at 80. The sides are put in order by the second press, which also sends the
  // command without waiting for a release.
  m.Move(pane, {30, 20});
  EXPECT_EQ(c.CropRight, 30);
  ToolOutcome o = m.Press(pane, {30, 20});
  EXPECT_EQ(o.commands, std::vector<int>{2066});
  EXPECT_EQ(f.viewToolState, 0);
  EXPECT_EQ((std::vector<int>{c.CropLeft, c.CropTop, c.CropRight, c.CropBottom}), (std::vector<int>{30, 20, 80, 60}));
}

// The second click decides what is picked: in the other pane it completes one point per eye, in
// the same pane it completes a segment, and then both remaining clicks must fall in the other
// pane. Any other click ends the tool without a command. Kind 1 starts in the left eye, 2 in the
// right, and Shift on the last click gives 3.
TEST_F(Tools, AlignmentClicksGiveTheKindOrCancel) {
  ToolPane left = pane, right = pane;
  right.id = 2;
  struct Case {
    const char* what;
    std::vector<int> panes;
    bool shift;
    std::vector<int> commands;
    int kind;
  } cases[] = {
      {"two segments", {1, 1, 2, 2}, false, {2212}, 1},
      {"two segments from the right", {2, 2, 1, 1}, false, {2212}, 2},
      {"one point per eye", {1, 2}, false, {2212}, 0},
      {"third click in the first pane", {1, 1, 1}, false, {}, 0},
      {"last click with Shift", {1, 1, 2, 2}, true, {2212}, 3},
      {"fourth click back in the first pane", {1, 1, 2, 1}, false, {}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    f.viewToolState = 31;
    f.shiftKeyDown = 0;
    std::vector<int> sent;
    int x = 10;
    for (size_t i = 0; i < k.panes.size(); ++i) {
      if (i + 1 == k.panes.size()) f.shiftKeyDown = k.shift ? 1 : 0;
      const ToolPane& p = k.panes[i] == 1 ? left : right;
      m.Move(p, {x, x});
      for (int id : m.Press(p, {x, x}).commands) sent.push_back(id);
      x += 10;
    }
    // A cancelled pick must also reset the kind: the last case follows one that ended with kind 3
    // and still expects 0.
    EXPECT_EQ(sent, k.commands);
    EXPECT_EQ(f.viewToolState, 0);
    EXPECT_EQ(a.alignDragKind, k.kind);
    EXPECT_TRUE(m.Figures().empty());
  }
  // The points: (CropLeft, CropTop) and the second point of the left eye.
  f.viewToolState = 31;
  // The first point of each eye is stored in the crop fields, the left eye's in CropLeft and
  // CropTop and the right eye's in CropRight and CropBottom, so an alignment pick overwrites a
  // crop rectangle.
  for (auto [p, at] : {std::pair{&left, ToolPoint{5, 6}}, std::pair{&left, ToolPoint{50, 60}},
                       std::pair{&right, ToolPoint{7, 8}}, std::pair{&right, ToolPoint{70, 80}}})
    m.Press(*p, at);
  EXPECT_EQ((ToolPoint{c.CropLeft, c.CropTop}), (ToolPoint{5, 6}));
  EXPECT_EQ(a.alignLeftSecondPoint, (ToolPoint{50, 60}));
  EXPECT_EQ((ToolPoint{c.CropRight, c.CropBottom}), (ToolPoint{7, 8}));
  EXPECT_EQ(a.alignRightSecondPoint, (ToolPoint{70, 80}));
}

TEST_F(Tools, AlignmentMarksStayAndTheCrossHairSparesTheirLines) {
  f.viewToolState = 31;
  m.Move(pane, {40, 30});
  m.Press(pane, {40, 30});
  // The cross-hair shares x 40 with the mark but not its y of 30, so only the vertical line is
  // left out.
  m.Move(pane, {40, 90});  // on the mark's vertical line
  std::vector<ToolFigure> figures = m.Figures();
  ASSERT_EQ(figures.size(), 2u);
  EXPECT_EQ(figures[0].points[0], (ToolPoint{40, 30}));
  EXPECT_FALSE(figures[1].vertical);
  EXPECT_TRUE(figures[1].horizontal);
  EXPECT_EQ(m.Cursor(pane), ToolCursor::Alin);
}

TEST_F(Tools, CloneStampsAreSpacedByTheBrushAndTheStrokeStopsAt4999) {
  f.shiftKeyDown = 1;
  f.cloneBrushSize = 20;  // round: spacing 20 x 100 / 400 = 5
  s.displayMode = 0;
  ASSERT_TRUE(m.CloneBrushActive());
  EXPECT_EQ(m.Cursor(pane), ToolCursor::Pen);
  pane.sourceX = -50;  // the picture centred
  m.Press(pane, {100, 50});
  std::vector<ToolPoint> stamps;
  // Pane x 100 is image x 50. A stamp needs a distance of more than 5 from the last one: 53 is
  // skipped, 56 is stamped, 60 and 61 are 4 and 5 away and skipped, and 67 is stamped. The press
  // itself adds no point.
  for (int x : {100, 103, 106, 110, 111, 117})
    if (auto st = m.Move(pane, {x, 50}).stamp) stamps.push_back(*st);
  EXPECT_EQ(stamps, (std::vector<ToolPoint>{{50, 50}, {56, 50}, {67, 50}}));
  EXPECT_EQ(s.cloneStrokeCount, 3);
  EXPECT_EQ(s.cloneStrokePoints[1].x, 56);
  EXPECT_EQ(m.Release(pane, {117, 50}).commands, std::vector<int>{2240});
  EXPECT_EQ(f.shiftKeyDown, 0);
  // A bar brush stamps every pixel; a long stroke keeps 4999 points.
  f.shiftKeyDown = 1;
  f.cloneBrushShape = 2;
  m.Press(pane, {0, 0});
  // Every move shifts x by 2, so each one is a new place for the bar brush and 6000 moves run well
  // past the cap.
  for (int i = 0; i < 6000; ++i) m.Move(pane, {i % 2 == 0 ? 0 : 2, i / 2 % 100});
  EXPECT_EQ(s.cloneStrokeCount, 4999);
  // A lost grab ends the stroke without applying it.
  EXPECT_TRUE(m.CaptureLost().commands.empty());
  EXPECT_EQ(f.shiftKeyDown, 0);
  EXPECT_EQ(s.cloneStrokeCount, 0);
  // Modes without the brush.
  f.shiftKeyDown = 1;
  s.displayMode = 21, s.grayAnaglyphKind = 3;
  EXPECT_FALSE(m.CloneBrushActive());
  // The grey kind is still 3 here, which shows that a kind counts only in its own display mode.
  s.displayMode = 22, s.colorAnaglyphKind = 1;
  EXPECT_TRUE(m.CloneBrushActive());
  s.displayMode = 10;
  EXPECT_FALSE(m.CloneBrushActive());
}

// With the centre at 50, c gives the outer sides 41 and 59, and b gives the bar's sides 48 and 52.
// The polygon is a diagonal band from bottom left to top right whose ends are cut by e: 59 - 3 =
// 56 and 41 + 3 = 44.
TEST_F(Tools, BrushOutlinesFollowTheShape) {
  f.shiftKeyDown = 1;
  m.SetView({200, 150, true, 18});  // a = 18: c = 9, e = 3, b = 2
  struct Case {
    int shape;
    FigureKind kind;
    std::vector<ToolPoint> points;
  } cases[] = {
      {0, FigureKind::Ellipse, {{41, 41}, {59, 59}}},
      {1, FigureKind::Rectangle, {{41, 41}, {59, 59}}},
      {2, FigureKind::Rectangle, {{41, 48}, {59, 52}}},
      {3, FigureKind::Rectangle, {{48, 41}, {52, 59}}},
      {4, FigureKind::Polygon, {{41, 59}, {41, 56}, {56, 41}, {59, 41}, {59, 44}, {44, 59}}},
  };
  for (const Case& k : cases) {
    f.cloneBrushShape = k.shape;
    m.Move(pane, {50, 50});
    ASSERT_EQ(m.Figures().size(), 1u);
    EXPECT_EQ(m.Figures()[0].kind, k.kind) << k.shape;
    EXPECT_EQ(m.Figures()[0].points, k.points) << k.shape;
  }
}

TEST_F(Tools, DraggingThePictureScrollsWithinItsRangeOrWrapsInPanorama) {
  v.viewOverflow = 1;
  v.viewMaxScrollX = 100, v.viewMaxScrollY = 0;
  v.paneClientWidth = 300;
  m.Move(pane, {150, 100});
  m.Press(pane, {150, 100});
  EXPECT_EQ(m.Cursor(pane), ToolCursor::ClosedHand);
  EXPECT_TRUE(m.Move(pane, {110, 100}).scrolled);
  EXPECT_EQ(v.viewScrollX, 40);
  // The drag is 150 pixels to the left, but the scroll stops at the maximum of 100.
  m.Move(pane, {0, 100});
  EXPECT_EQ(v.viewScrollX, 100);
  m.Release(pane, {0, 100});
  s.panoramaMode = 1;  // periods 100 + 300 and 0 + 200
  v.paneClientHeight = 200;
  m.Press(pane, {0, 100});
  // From scroll 100 the drag adds 350, and 450 wraps at 400 to 50. Downwards it takes 20 from 0,
  // and -20 wraps at 200 to 180, so negative values must come back into the range too.
  m.Move(pane, {-350, 120});
  EXPECT_EQ(v.viewScrollX, 50);
  EXPECT_EQ(v.viewScrollY, 180);
}

TEST_F(Tools, AutomaticScrollSpeedRulesAndBounce) {
  v.viewOverflow = 1;
  v.viewMaxScrollX = 10;
  EXPECT_FALSE(m.StartAutoScroll(true, ""));  // nothing to scroll vertically
  ASSERT_TRUE(m.StartAutoScroll(false, ""));
  int delay = 0;
  m.AutoScrollTurn(delay);
  EXPECT_EQ(v.viewScrollX, 4);
  EXPECT_EQ(delay, 16);  // 4004: 4 pixels every 16 ms
  // The position goes from 4 to 8, and the next turn would reach 12 but is held at 10 and reverses
  // the direction.
  m.AutoScrollTurn(delay);
  m.AutoScrollTurn(delay);
  EXPECT_EQ(v.viewScrollX, 10);  // bounced at the end
  m.AutoScrollTurn(delay);
  EXPECT_EQ(v.viewScrollX, 6);
  m.AutoScrollKey(Qt::Key_Up);
  EXPECT_EQ(m.autoScrollSpeed().step, 5);
  EXPECT_EQ(m.autoScrollSpeed().delay, 4);
  EXPECT_EQ(m.AutoScrollKey(Qt::Key_X).commands, std::vector<int>{2012});
  // P sends a command in a horizontal scroll, while in the vertical one below it sets the panorama
  // mode directly.
  EXPECT_EQ(m.AutoScrollKey(Qt::Key_P).commands, std::vector<int>{2035});
  EXPECT_FALSE(m.AutoScrollKey(Qt::Key_Shift).stopped);
  EXPECT_TRUE(m.AutoScrollKey(Qt::Key_A).stopped);
  // The text returned is the speed in the form StartAutoScroll takes, step x 1000 + delay, so 5
  // and 4 give 5004.
  EXPECT_EQ(m.StopAutoScroll(), "5004");
  // Vertical: P turns the panorama mode over itself, Right is faster.
  v.viewMaxScrollY = 5;
  // The overflow value is still 1, so it is the vertical range of 5 that allows this scroll.
  ASSERT_TRUE(m.StartAutoScroll(true, "1004"));
  m.AutoScrollKey(Qt::Key_P);
  EXPECT_EQ(s.panoramaMode, 1);
  m.AutoScrollKey(Qt::Key_Left);
  EXPECT_EQ(m.StopAutoScroll(), "1005");
}

// The number is split by 1000 into step and delay, then the step is raised to at least 1: 12 gives
// 1 and 12, and 2000999 gives 2000 and 999. A negative number counts as 0.
TEST(ScrollSpeed, StepsAndClamps) {
  struct Case {
    const char* text;
    int step, delay;
  } cases[] = {{"", 4, 4}, {"4004", 4, 4}, {"0", 1, 0}, {"999999", 999, 999}, {"-5", 1, 0}, {"12", 1, 12},
               {"2000999", 2000, 999}};
  for (const Case& k : cases) {
    ScrollSpeed s = ParseScrollSpeed(k.text, "4004");
    EXPECT_EQ(s.step, k.step) << k.text;
    EXPECT_EQ(s.delay, k.delay) << k.text;
  }
  // Writing applies the limits as well: step 0 becomes 1 and delay 1500 becomes 999.
  EXPECT_EQ(ScrollSpeedText({0, 1500}), "1999");
  auto pair = [](ScrollSpeed s) { return std::pair{s.step, s.delay}; };
  EXPECT_EQ(pair(FasterScrollSpeed({4, 4})), std::pair(5, 4));
  // Above a delay of 4 the speed changes through the delay with a step of 1; from there on it
  // changes through the step with a delay of 4. Pairs outside this scheme, such as 3 and 9 or 1
  // and 0, are brought onto it by the first change.
  EXPECT_EQ(pair(FasterScrollSpeed({3, 9})), std::pair(1, 8));
  EXPECT_EQ(pair(SlowerScrollSpeed({1, 4})), std::pair(1, 5));
  EXPECT_EQ(pair(SlowerScrollSpeed({3, 9})), std::pair(2, 4));
  EXPECT_EQ(pair(SlowerScrollSpeed({1, 999})), std::pair(1, 999));
  EXPECT_EQ(pair(FasterScrollSpeed({1, 0})), std::pair(2, 4));
}

}  // namespace
}  // namespace lentiva
