/*
 * Turns mouse, key and timer events into changes of the shared frame, crop, view and shell state,
 * and returns an outcome that lists what the caller has to scroll, stamp, show or run. Two values
 * steer it: the tool state in the frame state says which tool is armed, and the gesture says what
 * the held button is doing. Press starts a gesture, Move carries it on, and Release ends it and
 * may queue a command. Points come in three units that must not be mixed: pane pixels, zoomed
 * image pixels (pane plus source position) and full-size pixels from ImagePoint.
 */
#include "shell/view/view_tools.h"

#include <Qt>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_state.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace {

constexpr int kMaxStrokePoints = 4999;

// Corrects by one period only, so a single step has to stay below a period. With a period of 1000,
// -20 becomes 980 and 1030 becomes 30, while 1000 itself stays. A period of 0 or less leaves the
// position alone.
int WrapPosition(int p, int period) {
  if (period <= 0) return p;
  if (p < 0) return p + period;
  if (p > period) return p - period;
  return p;
}

}  // namespace

AlignPickState& alignPicks() {
  static AlignPickState state;
  return state;
}

ViewToolMachine::ViewToolMachine() : ViewToolMachine(frame(), cropState(), view(), shell(), alignPicks()) {}

ViewToolMachine::ViewToolMachine(FrameState& frame, CropState& crop, ViewPaneState& view, ShellState& shell,
                                 AlignPickState& picks)
    : f_(frame), c_(crop), v_(view), s_(shell), a_(picks) {}

// Converts zoomed to full-size pixels; adding half the zoom rounds to the nearest pixel for
// positive positions. At 150 % an x of 100 gives (75 + 10000) / 150 = 67. The 64-bit product keeps
// large positions from overflowing.
ToolPoint ViewToolMachine::ImagePoint(int x, int y) const {
  const int64_t z = s_.zoomPercent <= 0 ? 1 : s_.zoomPercent;  // zoom 0 counts as 1
  return {int((z / 2 + int64_t(x) * 100) / z), int((z / 2 + int64_t(y) * 100) / z)};
}

// Turns a pane point into zoomed image pixels and holds it on the image. The upper limit is the
// width itself, not the last column, so that a crop can reach the image's edge. A negative size
// counts as 0, because std::clamp needs its limits in order.
ToolPoint ViewToolMachine::Held(const ToolPane& pane, ToolPoint p) const {
  return {std::clamp(pane.sourceX + p.x, 0, std::max(pane.imageWidth, 0)),
          std::clamp(pane.sourceY + p.y, 0, std::max(pane.imageHeight, 0))};
}

// Gives the ratio rx : ry that a drawn rectangle has to keep. The caller divides by both values,
// so it may use them only after a true result.
bool ViewToolMachine::RatioOf(int state, int& rx, int& ry) const {
  rx = ry = 0;
  if (state == 1 && f_.aspectKeep == 1) rx = f_.aspectX, ry = f_.aspectY;
  // The box's own size: a rejected small drawing changes the crop corners.
  if (state == 2) rx = c_.cropBoxWidth, ry = c_.cropBoxHeight;
  if (state == 3) rx = 2 * f_.phoneImageWidth, ry = f_.phoneImageHeight;
  return rx > 0 && ry > 0;  // a zero side: drawn freely
}

// Six arguments are passed whatever the format asks for; missing ones are 0 and surplus ones are
// ignored. The list may hold at most six values, and the format at most six integer fields. Longer
// text is cut to the buffer.
static std::string FormatText(int id, std::initializer_list<int> values) {
  const std::string format = LoadResString(id);
  int v[6] = {0, 0, 0, 0, 0, 0};
  int i = 0;
  for (int x : values) v[i++] = x;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format.c_str(), v[0], v[1], v[2], v[3], v[4], v[5]);
  return buffer;
}

std::string ViewToolMachine::PointText() const { return FormatText(2836, {c_.CropLeft, c_.CropTop}); }

// The sizes are absolute values because the corners are not yet sorted during a drawing: a left of
// 300 and a right of 100 give a width of 200.
std::string ViewToolMachine::RectangleText() const {
  return FormatText(2599, {c_.CropLeft, c_.CropTop, c_.CropRight, c_.CropBottom, std::abs(c_.CropLeft - c_.CropRight),
                           std::abs(c_.CropTop - c_.CropBottom)});
}

// Figures are drawn by inversion, so two lines on the same pixels cancel out. With a mark at x =
// 120 and the mouse at x = 120 the vertical line is left out and the horizontal one still drawn.
// Marks on another pane do not count, unless either figure is meant for all panes (-1).
ToolFigure ViewToolMachine::CrossAt(ToolPoint p, int pane) const {
  ToolFigure f{FigureKind::CrossHair, pane, {p}};
  // A line on a kept mark would wipe the mark out.
  for (const ToolFigure& m : marks_) {
    if (m.pane != pane && m.pane != -1 && pane != -1) continue;
    if (m.points[0].x == p.x) f.vertical = false;
    if (m.points[0].y == p.y) f.horizontal = false;
  }
  return f;
}

// Sorts the corners, since the pane's painting expects the upper left one first, whichever way the
// rectangle was drawn.
ToolFigure ViewToolMachine::RectFigure(ToolPoint a, ToolPoint b) const {
  return {FigureKind::Rectangle, -1, {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}}};
}

ToolFigure ViewToolMachine::BrushOutline(ToolPoint p) const {
  // The side is split so that an odd one is kept in full: 91 gives 45 to the left and 46 to the
  // right. A side of 90 gives e = 15 and b = 10, so shapes 2 and 3 are bands 20 pixels thick,
  // while shapes 4 and 5 are diagonal strips, rising and falling.
  const int a = view_.brushSide, c = a - a / 2, e = a / 6, b = a / 9;
  const int L = p.x - a / 2, T = p.y - a / 2, R = p.x + c, B = p.y + c;
  switch (f_.cloneBrushShape) {
    case 0: return {FigureKind::Ellipse, -1, {{L, T}, {R, B}}};
    case 2: return {FigureKind::Rectangle, -1, {{L, p.y - b}, {R, p.y + b}}};
    case 3: return {FigureKind::Rectangle, -1, {{p.x - b, T}, {p.x + b, B}}};
    case 4: return {FigureKind::Polygon, -1, {{L, B}, {L, B - e}, {R - e, T}, {R, T}, {R, T + e}, {L + e, B}}};
    case 5: return {FigureKind::Polygon, -1, {{L, T}, {L, T + e}, {R - e, B}, {R, B}, {R, B - e}, {L + e, T}}};
    default: return {FigureKind::Rectangle, -1, {{L, T}, {R, B}}};
  }
}

// Needs Shift held, no other tool armed and the eye images present, in one of the listed display
// modes. Press and Move both ask this, so the outline appears just where a press would start a
// stroke.
bool ViewToolMachine::CloneBrushActive() const {
  if (f_.viewToolState != 0 || f_.shiftKeyDown != 1 || !view_.eyeImages) return false;
  const int m = s_.displayMode;
  return m == SideBySide || m == AboveBelow || (m == GrayAnaglyph && s_.grayAnaglyphKind <= 2) ||
         (m == ColorAnaglyph && s_.colorAnaglyphKind <= 1);
}

std::vector<ToolFigure> ViewToolMachine::Figures() const {
  std::vector<ToolFigure> all = marks_;
  for (const auto* f : {&anchorCross_, &cross_, &rect_, &outline_})
    if (*f) all.push_back(**f);
  return all;
}

void ViewToolMachine::ClearFigures() {
  cross_.reset();
  anchorCross_.reset();
  rect_.reset();
  outline_.reset();
  marks_.clear();
}

void ViewToolMachine::ScrollBy(int dx, int dy) {
  // In panorama mode the position runs round the image. The range plus the pane side is the
  // period: an image 3000 wide in a pane of 800 has a range of 2200 and a period of 3000 again.
  if (s_.panoramaMode == 1) {
    v_.viewScrollX = WrapPosition(v_.viewScrollX + dx, v_.viewMaxScrollX + v_.paneClientWidth);
    v_.viewScrollY = WrapPosition(v_.viewScrollY + dy, v_.viewMaxScrollY + v_.paneClientHeight);
  } else {
    v_.viewScrollX = std::clamp(v_.viewScrollX + dx, 0, std::max(v_.viewMaxScrollX, 0));
    v_.viewScrollY = std::clamp(v_.viewScrollY + dy, 0, std::max(v_.viewMaxScrollY, 0));
  }
}

// Sets the zone that Press turns into a page command: 1 for 2070, 2 for 2069. A direction has
// zones only where the image does not overflow the pane, as elsewhere a drag scrolls.
void ViewToolMachine::EdgeZones(const ToolPane& pane, ToolPoint p) {
  edgeClickZone_ = 0;
  f_.viewToolJustStarted = 1;
  if (f_.nNopage == 1) return;
  const int w = pane.clientWidth, h = pane.clientHeight, o = v_.viewOverflow;
  if (o == 0 || o == 2) {
    // A tenth at each side: with a width of 1000, x from 1 to 99 gives zone 1 and 901 to 999 gives
    // zone 2.
    if (p.x > 0 && p.x < w / 10) edgeClickZone_ = 1;
    if (p.x > int64_t(w) * 9 / 10 && p.x < w) edgeClickZone_ = 2;
  }
  // Tested after the sides, so in a corner the top or bottom zone wins.
  if (o == 0 || o == 1) {
    if (p.y > 0 && p.y < h / 10) edgeClickZone_ = 2;
    if (p.y > int64_t(h) * 9 / 10 && p.y < h) edgeClickZone_ = 1;
  }
}

// The common end of a tool. The outcome passes through unchanged, so commands queued before stay
// in it. The alignment picks are not reset here; callers that need that do it themselves.
ToolOutcome ViewToolMachine::EndToState0(ToolOutcome o) {
  f_.viewToolState = 0;
  gesture_ = Gesture::None;
  ClearFigures();
  return o;
}

ToolOutcome ViewToolMachine::Move(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  const int state = f_.viewToolState;
  // A running gesture comes first and returns; only without one does the tool state decide what
  // hovering does.
  switch (gesture_) {
    case Gesture::PictureDrag:
      // Last minus current: the picture follows the hand, so 10 pixels to the right lower the
      // scroll position by 10.
      ScrollBy(last_.x - p.x, last_.y - p.y);
      last_ = p;
      o.scrolled = true;
      return o;
    case Gesture::CropDraw: {
      ToolPoint q = Held(pane, p);
      int rx = 0, ry = 0;
      if (RatioOf(state, rx, ry)) {
        const int64_t dx = q.x - anchor_.x, dy = q.y - anchor_.y;
        // The rectangle is shrunk into the dragged box, never enlarged, so it cannot leave the
        // image. With a ratio of 4 : 3, a drag of 400 x 150 allows a width of 200 and becomes 200
        // x 150; one of 100 x 150 becomes 100 x 75.
        const int64_t wh = int64_t(rx) * std::abs(dy) / ry;
        if (wh < std::abs(dx))
          q.x = int(anchor_.x + (dx < 0 ? -wh : wh));
        else
          q.y = int(anchor_.y + (dy < 0 ? -1 : 1) * (std::abs(dx) * ry / rx));
      }
      corner_ = q;
      const ToolPoint ic = ImagePoint(q.x, q.y), ia = ImagePoint(anchor_.x, anchor_.y);
      // The corners are stored in drawing order here, so left may exceed right until Release sorts
      // them.
      c_.CropLeft = ia.x, c_.CropTop = ia.y;
      c_.CropRight = std::min(ic.x, view_.overlapWidth);
      c_.CropBottom = std::min(ic.y, view_.overlapHeight);
      cross_ = CrossAt({q.x - pane.sourceX, q.y - pane.sourceY}, -1);
      o.status = RectangleText();
      return o;
    }
    case Gesture::RectMove: {
      const int W = pane.imageWidth, H = pane.imageHeight, sx = pane.sourceX, sy = pane.sourceY;
      int dx = p.x - last_.x, dy = p.y - last_.y;
      // The step is cut so that the rectangle stays on the image: with its left edge at image
      // column 30, a step of -50 becomes -30.
      dx = std::max(dx, -(sx + rectA_.x));
      dx = std::min(dx, W - (sx + rectB_.x));
      dy = std::max(dy, -(sy + rectA_.y));
      dy = std::min(dy, H - (sy + rectB_.y));
      // The pointer is stored as it is, not as far as the rectangle got, so the rectangle moves
      // back as soon as the mouse turns round.
      last_ = p;
      rectA_ = {rectA_.x + dx, rectA_.y + dy};
      rectB_ = {rectB_.x + dx, rectB_.y + dy};
      // The size is taken from the crop and only the upper left corner is converted anew, so
      // rounding cannot change the size during a move.
      const int w = std::abs(c_.CropLeft - c_.CropRight), h = std::abs(c_.CropTop - c_.CropBottom);
      const ToolPoint tl = ImagePoint(sx + rectA_.x, sy + rectA_.y);
      c_.CropLeft = tl.x, c_.CropTop = tl.y, c_.CropRight = tl.x + w, c_.CropBottom = tl.y + h;
      rect_ = RectFigure(rectA_, rectB_);
      o.status = RectangleText();
      return o;
    }
    case Gesture::CloneStroke: return CloneMove(pane, p);
    case Gesture::None: break;
  }
  if (!pane.hasImage) return o;
  // State 9 waits for the second corner. With Shift released it behaves like no tool, so that the
  // picture can be dragged in between.
  if (state == 0 || (state == 9 && f_.shiftKeyDown != 1)) {
    if (state == 0 && CloneBrushActive()) {
      outline_ = BrushOutline(p);
      f_.viewToolJustStarted = 0;
      return o;
    }
    outline_.reset();
    EdgeZones(pane, p);
    return o;
  }
  if (state >= 1 && state <= 9) {
    cross_ = CrossAt(p, -1);
    f_.viewToolJustStarted = 0;
    const ToolPoint ip = ImagePoint(pane.sourceX + p.x, pane.sourceY + p.y);
    // In state 9 the first corner is already fixed and the mouse carries the second; in the other
    // states it still carries the first.
    if (state == 9) {
      c_.CropRight = ip.x, c_.CropBottom = ip.y;
      o.status = RectangleText();
    } else {
      c_.CropLeft = ip.x, c_.CropTop = ip.y;
      o.status = PointText();
    }
    return o;
  }
  if (state >= 31 && state <= 39) return AlignTrack(pane, p);
  return o;
}

ToolOutcome ViewToolMachine::AlignTrack(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  // From state 33 on, the pane of the first pick already has both its points, so it shows no cross
  // and only the other eye can be picked.
  if (f_.viewToolState >= 33 && pane.id == a_.alignDragKind) {
    cross_.reset();
    a_.alignCaptureHeld = 0;
    return o;
  }
  a_.alignCaptureHeld = 1;
  f_.viewToolJustStarted = 0;
  cross_ = CrossAt(p, pane.id);
  return o;
}

// A running gesture is left alone. Otherwise the moving cross or the brush outline goes, while the
// marks of picked points stay.
ToolOutcome ViewToolMachine::Leave(const ToolPane&) {
  ToolOutcome o;
  if (gesture_ != Gesture::None) return o;
  const int state = f_.viewToolState;
  if (state >= 31 && state <= 39) {
    cross_.reset();
    a_.alignCaptureHeld = 0;
    f_.viewToolJustStarted = 1;
  }
  if (state == 0) outline_.reset();
  return o;
}

ToolOutcome ViewToolMachine::CloneMove(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  const int d = f_.cloneBrushShape == 0 || f_.cloneBrushShape == 1 ? 400 : 2000;
  // Distance between stamps, scaled with the zoom: a brush of 80 at 100 % gives 80 * 100 / 400 =
  // 20 pixels for shapes 0 and 1, and 4 for the narrow shapes.
  const int64_t spacing = int64_t(f_.cloneBrushSize) * (s_.zoomPercent <= 0 ? 1 : s_.zoomPercent) / d;
  const int64_t dx = p.x - lastStamp_.x, dy = p.y - lastStamp_.y;
  // The first move of a stroke stamps at once, whatever its distance from the previous stroke's
  // last stamp. Squares are compared, which saves the root.
  if (firstStamp_ || dx * dx + dy * dy > spacing * spacing) {
    firstStamp_ = false;
    lastStamp_ = p;
    o.stamp = ToolPoint{pane.sourceX + p.x, pane.sourceY + p.y};
    o.stampPane = pane.id;
    // The stamp is given in zoomed pixels but recorded in full-size ones. When the list is full,
    // stamping goes on and the points are no longer recorded.
    if (s_.cloneStrokeCount < std::min<int64_t>(kMaxStrokePoints, int64_t(s_.cloneStrokePoints.size()))) {
      const ToolPoint ip = ImagePoint(o.stamp->x, o.stamp->y);
      s_.cloneStrokePoints[size_t(s_.cloneStrokeCount)] = {ip.x, ip.y};
      ++s_.cloneStrokeCount;
    }
  }
  outline_ = BrushOutline(p);
  return o;
}

ToolOutcome ViewToolMachine::Press(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  if (!pane.hasImage || gesture_ != Gesture::None) return o;
  const int state = f_.viewToolState;
  if (state == 0 && CloneBrushActive()) {
    gesture_ = Gesture::CloneStroke;
    firstStamp_ = true;
    s_.cloneStrokeCount = 0;  // a new stroke
    return o;
  }
  // The last Move has already stored the second corner, so the click only sorts the corners,
  // limits them to the overlap and queues the crop command.
  if (state == 9 && f_.shiftKeyDown == 1) {
    // The Shift-clicked corner: the rectangle between both points.
    if (c_.CropLeft > c_.CropRight) std::swap(c_.CropLeft, c_.CropRight);
    if (c_.CropTop > c_.CropBottom) std::swap(c_.CropTop, c_.CropBottom);
    c_.CropLeft = std::max(c_.CropLeft, 0), c_.CropTop = std::max(c_.CropTop, 0);
    c_.CropRight = std::min(c_.CropRight, view_.overlapWidth);
    c_.CropBottom = std::min(c_.CropBottom, view_.overlapHeight);
    o.commands.push_back(2066);
    return EndToState0(o);
  }
  if (state == 0 || state == 9) {
    // A page zone goes before dragging, and only without a tool: in state 9 a press can do no more
    // than start a drag.
    if (state == 0 && edgeClickZone_ != 0) {
      o.commands.push_back(edgeClickZone_ == 1 ? 2070 : 2069);
      return o;
    }
    if (v_.viewOverflow != 0) {
      gesture_ = Gesture::PictureDrag;
      last_ = p;
    }
    return o;
  }
  if (state >= 1 && state <= 3) {
    anchor_ = corner_ = Held(pane, p);
    cross_.reset();
    anchorCross_ = CrossAt({anchor_.x - pane.sourceX, anchor_.y - pane.sourceY}, -1);
    // With Shift no button drag begins: the first corner is fixed by this click and the second
    // comes with another one.
    if (f_.shiftKeyDown == 1) {
      f_.viewToolState = 9;
      return o;
    }
    gesture_ = Gesture::CropDraw;
    return o;
  }
  // The press may fall anywhere on the pane; it need not hit the rectangle.
  if (state >= 11 && state <= 19) {
    gesture_ = Gesture::RectMove;
    last_ = p;
    return o;
  }
  if (state >= 31 && state <= 39) return AlignPress(pane, p);
  return o;
}

// Runs the picks in one of two orders. One point per eye: the first pane (31), then the other
// (32), and the command is queued. Two points per eye: the first pane twice (31, 32), then the
// other twice (33, 34). First points are kept in the crop fields, the left eye's in left and top,
// the right eye's in right and bottom.
ToolOutcome ViewToolMachine::AlignPress(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  edgeClickZone_ = 0;
  const ToolPoint q = Held(pane, p);
  const ToolPoint ip = ImagePoint(q.x, q.y);
  const bool left = pane.id == 1;
  auto setFirst = [&] {
    if (left)
      c_.CropLeft = ip.x, c_.CropTop = ip.y;
    else
      c_.CropRight = ip.x, c_.CropBottom = ip.y;
  };
  auto keepMark = [&](bool remember) {
    // The cross-hair at the picked point stays on the screen.
    marks_.push_back(ToolFigure{FigureKind::CrossHair, pane.id, {p}});
    cross_.reset();
    f_.viewToolJustStarted = 1;
    // -1 means that no mark position is remembered.
    a_.alignMarkX = remember ? p.x : -1;
    a_.alignMarkY = remember ? p.y : -1;
  };
  // Reached from states 33 and 34 by a click in the first pane, which already has both its points;
  // the marks are dropped and no command is queued.
  auto cancel = [&] {
    a_.alignMarkX = a_.alignMarkY = -1;
    a_.alignDragKind = 0;
    a_.alignCaptureHeld = 0;
    o.repaintAll = true;
    return EndToState0(o);
  };
  switch (f_.viewToolState) {
    case 31:
      a_.alignDragKind = pane.id;
      setFirst();
      f_.viewToolState = 32;
      keepMark(true);
      return o;
    case 32:
      a_.alignMarkX = a_.alignMarkY = -1;
      if (pane.id == a_.alignDragKind) {
        (left ? a_.alignLeftSecondPoint : a_.alignRightSecondPoint) = ip;
        f_.viewToolState = 33;
        keepMark(false);
        return o;
      }
      setFirst();
      a_.alignDragKind = 0;
      a_.alignCaptureHeld = 0;
      o.commands.push_back(2212);
      return EndToState0(o);
    case 33:
      if (pane.id == a_.alignDragKind) return cancel();
      setFirst();
      f_.viewToolState = 34;
      keepMark(true);
      return o;
    case 34:
      a_.alignMarkX = a_.alignMarkY = -1;
      if (pane.id == a_.alignDragKind) return cancel();
      (left ? a_.alignLeftSecondPoint : a_.alignRightSecondPoint) = ip;
      a_.alignCaptureHeld = 0;
      // 3 is no pane's id. Without Shift the id of the first pane stays in the field when the
      // command is queued.
      if (f_.shiftKeyDown == 1) a_.alignDragKind = 3;
      o.commands.push_back(2212);
      return EndToState0(o);
    default: return o;
  }
}

ToolOutcome ViewToolMachine::Release(const ToolPane& pane, ToolPoint p) {
  ToolOutcome o;
  const int state = f_.viewToolState;
  switch (gesture_) {
    case Gesture::None: return o;
    case Gesture::PictureDrag:
      gesture_ = Gesture::None;
      return o;
    case Gesture::CropDraw: {
      // The corner is brought to the release point, in case no move event reported it; the outcome
      // of this call is not needed.
      Move(pane, p);
      gesture_ = Gesture::None;
      cross_.reset();
      anchorCross_.reset();
      ToolPoint a = anchor_, b = corner_;
      // The crop corners are swapped along with the drawn ones, so that both describe the same
      // rectangle.
      if (a.x > b.x) {
        std::swap(a.x, b.x);
        std::swap(c_.CropLeft, c_.CropRight);
      }
      if (a.y > b.y) {
        std::swap(a.y, b.y);
        std::swap(c_.CropTop, c_.CropBottom);
      }
      rectA_ = {a.x - pane.sourceX, a.y - pane.sourceY};
      rectB_ = {b.x - pane.sourceX, b.y - pane.sourceY};
      // Indexed by tool state; a crop drawing starts only in states 1 to 3, so entry 0 is not
      // used.
      static const int kApply[] = {0, 2066, 2128, 2104};
      if (f_.n2action == 1) {
        // Measured in zoomed pixels. The tool state stays as it is, so the next press begins a new
        // rectangle.
        if (b.x - a.x < 3 || b.y - a.y < 3) {
          f_.viewToolJustStarted = 1;  // too small: draw again
          return o;
        }
        rect_ = RectFigure(rectA_, rectB_);
        // 1, 2 and 3 become 11, 12 and 13: the rectangle stays on the screen, and the release
        // after the next press applies it with the same command.
        f_.viewToolState = state + 10;
        return o;
      }
      o.commands.push_back(kApply[state]);
      return EndToState0(o);
    }
    case Gesture::RectMove: {
      gesture_ = Gesture::None;
      if (state == 11) o.commands.push_back(2066);
      if (state == 12) o.commands.push_back(2128);
      if (state == 13) o.commands.push_back(2104);
      return EndToState0(o);
    }
    case Gesture::CloneStroke:
      gesture_ = Gesture::None;
      o.commands.push_back(2240);
      // Shift counts as released after the stroke, so the brush is off until the flag is set
      // again.
      f_.shiftKeyDown = 0;
      outline_.reset();
      return o;
  }
  return o;
}

// Ends the gesture without queuing a command. The tool state is kept, so a crop can be drawn again
// and a placed rectangle taken hold of again.
ToolOutcome ViewToolMachine::CaptureLost() {
  ToolOutcome o;
  if (gesture_ == Gesture::CloneStroke) {
    f_.shiftKeyDown = 0;
    outline_.reset();
    s_.cloneStrokeCount = 0;  // never applied
  }
  if (gesture_ == Gesture::CropDraw) {
    cross_.reset();
    anchorCross_.reset();
  }
  gesture_ = Gesture::None;
  return o;
}

ToolOutcome ViewToolMachine::Forwarded(const ToolPane& reference, int) {
  ToolOutcome o;
  // State 10 has a crop size but no rectangle yet. One is laid at the image's upper left corner,
  // so the crop is expected to begin at 0, 0: a right edge of 800 at 50 % with a source x of 100
  // runs from -100 to 300 on the pane. State 11 then lets it be moved. In other states the tool is
  // cancelled.
  if (f_.viewToolState == 10) {
    const int64_t z = s_.zoomPercent <= 0 ? 1 : s_.zoomPercent;
    rectA_ = {-reference.sourceX, -reference.sourceY};
    rectB_ = {int(c_.CropRight * z / 100 - reference.sourceX), int(c_.CropBottom * z / 100 - reference.sourceY)};
    rect_ = RectFigure(rectA_, rectB_);
    f_.viewToolState = 11;
    o.status = RectangleText();
    return o;
  }
  o.repaintAll = true;
  o.status = std::string();
  a_.alignCaptureHeld = 0;
  a_.alignMarkX = a_.alignMarkY = -1;
  return EndToState0(o);
}

// The order of the tests is the priority: a running picture drag beats the tool state, and the
// page zones come after the tools, the brush and the hidden cursor.
ToolCursor ViewToolMachine::Cursor(const ToolPane& pane) const {
  if (!pane.hasImage) return ToolCursor::Arrow;
  if (gesture_ == Gesture::PictureDrag) return ToolCursor::ClosedHand;
  const int state = f_.viewToolState;
  if ((state >= 1 && state <= 8) || (state == 9 && f_.shiftKeyDown == 1)) return ToolCursor::Sel;
  if (state >= 11 && state <= 19) return ToolCursor::Idou;
  if (state >= 31 && state <= 39) return ToolCursor::Alin;
  if (CloneBrushActive() || gesture_ == Gesture::CloneStroke) return ToolCursor::Pen;
  if (f_.cursorHidden == 1) return ToolCursor::Nothing;
  if (edgeClickZone_ == 1) return ToolCursor::Prev;
  if (edgeClickZone_ == 2) return ToolCursor::Next;
  return v_.viewOverflow != 0 ? ToolCursor::OpenHand : ToolCursor::Arrow;
}

bool ViewToolMachine::StartAutoScroll(bool vertical, const std::string& speedText) {
  // Refused when the picture has nothing to scroll in the wanted direction, even if it overflows
  // in the other.
  if (v_.viewOverflow == 0 || (vertical ? v_.viewMaxScrollY < 1 : v_.viewMaxScrollX <= 0)) return false;
  scroll_.active = true;
  scroll_.vertical = vertical;
  scroll_.direction = 1;
  scroll_.speed = ParseScrollSpeed(speedText, "4004");
  return true;
}

ToolOutcome ViewToolMachine::AutoScrollTurn(int& delayMs) {
  ToolOutcome o;
  // The delay grows with the square of the setting: 4 gives 16 ms, 10 gives 100 ms. It is set even
  // when no scrolling is active.
  delayMs = scroll_.speed.delay * scroll_.speed.delay;
  if (!scroll_.active) return o;
  int& position = scroll_.vertical ? v_.viewScrollY : v_.viewScrollX;
  const int max = scroll_.vertical ? v_.viewMaxScrollY : v_.viewMaxScrollX;
  int p = position + scroll_.direction * scroll_.speed.step;
  // In panorama mode the picture runs round; otherwise it turns back at the ends. With a range of
  // 500 and a step of 40, 480 goes to 500, and the next turn to 460.
  if (s_.panoramaMode == 1) {
    p = WrapPosition(p, max + (scroll_.vertical ? v_.paneClientHeight : v_.paneClientWidth));
  } else if (p < 1) {
    p = 0;
    scroll_.direction = 1;
  } else if (p >= max) {
    p = max;
    scroll_.direction = -1;
  }
  position = p;
  o.scrolled = true;
  return o;
}

ToolOutcome ViewToolMachine::AutoScrollKey(int key) {
  ToolOutcome o;
  if (!scroll_.active) return o;
  // Modifier keys alone must not stop the scrolling, which an unlisted key does below.
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta) return o;
  ScrollSpeed& s = scroll_.speed;
  // The arrows along the scrolling set the direction and those across it the speed, so each arrow
  // changes its meaning with the axis.
  const bool h = !scroll_.vertical;
  if (key == Qt::Key_P) {
    if (h)
      o.commands.push_back(2035);
    else
      s_.panoramaMode = s_.panoramaMode == 0 ? 1 : 0;
  } else if (key == Qt::Key_X && h) {
    o.commands.push_back(2012);
  } else if (key == Qt::Key_Left) {
    h ? void(scroll_.direction = -1) : void(s = SlowerScrollSpeed(s));
  } else if (key == Qt::Key_Right) {
    h ? void(scroll_.direction = 1) : void(s = FasterScrollSpeed(s));
  } else if (key == Qt::Key_Up) {
    h ? void(s = FasterScrollSpeed(s)) : void(scroll_.direction = 1);
  } else if (key == Qt::Key_Down) {
    h ? void(s = SlowerScrollSpeed(s)) : void(scroll_.direction = -1);
  } else {
    // Only reported: scrolling stays active until StopAutoScroll is called. X ends up here during
    // vertical scrolling.
    o.stopped = true;
  }
  return o;
}

// Returns the speed as last changed by the keys, so that the caller can keep it.
std::string ViewToolMachine::StopAutoScroll() {
  scroll_.active = false;
  return ScrollSpeedText(scroll_.speed);
}

}  // namespace lentiva
