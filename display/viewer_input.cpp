/*
 * Turns the keys, mouse actions and timer ticks of a full-screen stereo viewer into numbered frame
 * commands, scroll changes and redraws, all made through the host. Slide show, zoom and automatic
 * scrolling each have a timer, and Timer sorts their ticks. While automatic scrolling is active it
 * takes over: KeyDown hands it each key and a mouse press can only stop it. Flags and counters
 * live in statics that outlast a controller, so Start has to run before the first key to clear a
 * leftover Shift.
 */
#include "display/viewer_input.h"

#include <Qt>
#include <algorithm>

#include "core/save_failure.h"
#include "core/settings.h"
#include "display/viewer_overlay.h"
#include "formats/das_file.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {

// The two side-by-side viewers share one set, so help or info switched on in one is still on in
// the other; W3D keeps its own.
ViewerFlags& viewerFlags(ViewerKind kind) {
  static ViewerFlags w3d, nvidia;
  return kind == ViewerKind::W3d ? w3d : nvidia;
}

ViewerShared& viewerShared() {
  static ViewerShared shared;
  return shared;
}

// Gives the codes KeyDown tests: main-row digits stay 48..57, while keypad digits become 96..105,
// so keypad 7 is 103. A key without a code gives 0, which KeyDown declines, except that it ends an
// automatic scroll.
int ViewerKeyCode(int key, bool keypad) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? 96 + (key - Qt::Key_0) : key;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;  // 65..90, as the virtual keys
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return vk::kF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return vk::kBack;
    case Qt::Key_Return: case Qt::Key_Enter: return vk::kReturn;
    case Qt::Key_Shift: return vk::kShift;
    case Qt::Key_Escape: return vk::kEscape;
    case Qt::Key_Space: return vk::kSpace;
    case Qt::Key_Home: return vk::kHome;
    case Qt::Key_Left: return vk::kLeft;
    case Qt::Key_Up: return vk::kUp;
    case Qt::Key_Right: return vk::kRight;
    case Qt::Key_Down: return vk::kDown;
    default: return 0;
  }
}

// Corrects by one extent only, so a step must not be longer than that. With extent 1000, -5
// becomes 995 and 1003 becomes 3, while 1000 itself stays.
int WrapScroll(int position, int extent) {
  if (position < 0) return position + extent;
  if (position > extent) return position - extent;
  return position;
}

ViewerInputController::ViewerInputController(ViewerKind kind, ViewerHost& host)
    : kind_(kind), host_(host), flags_(viewerFlags(kind)) {}

// The W3D viewer runs on the shell's own slide show flag; the other viewers share a separate one.
int& ViewerInputController::SlideFlag() {
  return kind_ == ViewerKind::W3d ? shell().slideShowRunning : viewerShared().viewerSlideShowRunning;
}

void ViewerInputController::Start() {
  flags_.shiftDown = 0;
  FrameState& f = frame();
  // Mode 2 is used up here: it drops to 1 and the show starts with the list entry's interval, so
  // 30 sets the timer to 3000.
  if (f.slideShowListMode == 2) {
    f.slideShowListMode = 1;
    SlideFlag() = 1;
    host_.SetTimer(kSlideShowTimer, f.slideShowEntryInterval * 100);
  }
}

void ViewerInputController::Command(int id) {
  host_.SendCommand(id);
  host_.Redraw();
}

bool ViewerInputController::KeyDown(int code) {
  // Comes before the Shift handling, so the scroll gets plain codes without the 1000 added.
  if (scroll_.active) {
    AutoScrollKey(code);
    return true;
  }
  if (code == vk::kShift) {
    flags_.shiftDown = 1;
    return true;
  }
  if (flags_.shiftDown) code += 1000;
  if ((code >= 48 && code <= 57) || (code >= 96 && code <= 105)) {
    const int digit = code >= 96 ? code - 96 : code - 48;
    frame().alignStep = digit == 0 ? 10 : digit;
    return true;
  }
  switch (code) {
    case vk::kBack:
    case vk::kSpace:
      // The timer is left running; its next tick finds the flag down and kills it.
      if (kind_ == ViewerKind::W3d) shell().slideShowRunning = 0;
      Command(code == vk::kBack ? 2070 : 2069);
      return true;
    case vk::kReturn:
    case vk::kEscape: host_.Close(); return true;
    case vk::kHome: Command(2033); return true;
    case vk::kLeft: Command(2015); return true;
    case vk::kUp: Command(2013); return true;
    case vk::kRight: Command(2016); return true;
    case vk::kDown: Command(2014); return true;
    case 'A': ToggleSlideShow(); return true;
    case 'F': Command(2003); return true;
    case 'H':
    case vk::kF1:
      flags_.helpShown = (flags_.helpShown + 1) % 2;
      host_.Redraw();
      return true;
    case 'I': StartAutoScroll(false); return true;
    case 'J': Command(2002); return true;
    case 'P': Command(2035); return true;
    case 'Q': Command(2174); return true;
    case 'R': Command(2213); return true;
    case 'X': Command(2012); return true;
    case 'Y': WriteAlignment(); return true;
    case vk::kF2: Command(2004); return true;
    case vk::kF3: Command(2005); return true;
    case vk::kF5:
      flags_.infoShown = (flags_.infoShown + 1) % 2;
      host_.Redraw();
      return true;
    case 1000 + 'I': StartAutoScroll(true); return true;
    case 1000 + 'Q': Command(2186); return true;
    default: return false;
  }
}

void ViewerInputController::KeyUp(int code) {
  if (code == vk::kShift) flags_.shiftDown = 0;
}

void ViewerInputController::ToggleSlideShow() {
  int& flag = SlideFlag();
  flag = (flag + 1) % 2;
  // Switching on sends 2069 at once instead of waiting out the first interval.
  if (flag == 1) {
    Command(2069);
    host_.SetTimer(kSlideShowTimer, frame().SlideTime * 100);
  } else {
    host_.KillTimer(kSlideShowTimer);
  }
}

void ViewerInputController::WriteAlignment() {
  // No writing during a slide show, when the timer changes the picture by itself.
  if (SlideFlag() == 1) return;
  const std::string path = kind_ == ViewerKind::W3d ? pairRecords().stereoPair.left->path : viewState().leftViewPath;
  const AlignmentValues& a = currentAlignment();
  const bool swapped = shell().eyesSwapped == 1;
  // Swapped eyes reverse both signs: offsets 6 and 2 are written as -6 and 2, or as 6 and -2 when
  // swapped.
  const Status written = WriteDasAlignment(path, swapped ? a.alignOffsetX : -a.alignOffsetX,
                                           swapped ? -a.alignOffsetY : a.alignOffsetY);
  // A failure says its cause after the command's words, on the one line shown.
  const std::string cause = FailureText(written);
  flags_.messageText = written ? FormatText(LoadResString(2567), path, -a.alignOffsetX, -a.alignOffsetY)
                               : cause.empty() ? LoadResString(2566) : LoadResString(2566) + " " + cause;
  flags_.messagePending = 1;
  host_.Redraw();
}

void ViewerInputController::Timer(int timer) {
  if (timer == kSlideShowTimer) {
    if (SlideFlag() != 1) {
      host_.KillTimer(kSlideShowTimer);
      return;
    }
    // Sent without Command's redraw, which follows once the timer has its new interval.
    host_.SendCommand(2069);
    if (frame().slideShowListMode > 0) {
      // The list entry just shown brings its own interval.
      host_.KillTimer(kSlideShowTimer);
      host_.SetTimer(kSlideShowTimer, frame().slideShowEntryInterval * 100);
    }
    host_.Redraw();
  } else if (timer == kZoomSettleTimer) {
    ViewerShared& v = viewerShared();
    // No wheel step since the last tick means the zoom has settled. After a single step the first
    // tick only notes the count, and the second one finishes. The fast-render flag is cleared
    // before 2077 goes out, so that command runs with it down.
    if (v.zoomStepCount == v.zoomStepSeen) {
      shell().fastRenderPending = v.zoomStepCount = v.zoomStepSeen = 0;
      host_.KillTimer(kZoomSettleTimer);
      Command(2077);
    } else {
      v.zoomStepSeen = v.zoomStepCount;
    }
  } else if (timer == kAutoScrollTimer && scroll_.active) {
    AutoScrollTurn();
  }
}

int ViewerInputController::ScreenExtent(bool vertical) const {
  return vertical ? frame().pageFlipHeight : frame().pageFlipWidth;
}

// In panorama the position runs round the maximum plus one screen: with 600 and 1024, -10 becomes
// 1614. Otherwise a negative maximum counts as 0, since std::clamp needs its bounds in order.
int ViewerInputController::LimitOrWrap(int position, int max, int screen) const {
  if (shell().panoramaMode == 1) return WrapScroll(position, max + screen);
  return std::clamp(position, 0, std::max(max, 0));
}

void ViewerInputController::StartAutoScroll(bool vertical) {
  const int max = vertical ? view().viewMaxScrollY : view().viewMaxScrollX;
  // Nothing starts unless there is at least one step of room to scroll.
  if (viewerShared().viewerScrollable != 1 || max < 1) return;
  std::string text;
  ReadSettingString("nScSpeed1", text);
  scroll_ = {true, vertical, ParseScrollSpeed(text, "8000"), 1};
  AutoScrollTurn();
  host_.SetTimer(kAutoScrollTimer, scroll_.speed.delay);
}

void ViewerInputController::AutoScrollTurn() {
  int& position = scroll_.vertical ? view().viewScrollY : view().viewScrollX;
  const int max = scroll_.vertical ? view().viewMaxScrollY : view().viewMaxScrollX;
  int p = position + scroll_.speed.step * scroll_.direction;
  // Panorama goes round without turning back. Otherwise the direction flips at either end: from 5
  // with step 8 going down, -3 becomes 0 and the next turn goes up to 8.
  if (shell().panoramaMode == 1) {
    p = WrapScroll(p, max + ScreenExtent(scroll_.vertical));
  } else if (p <= 0) {
    p = 0;
    scroll_.direction = 1;
  } else if (p >= max) {
    p = max;
    scroll_.direction = -1;
  }
  position = p;
  host_.DrawScrolled();
}

void ViewerInputController::AutoScrollKey(int code) {
  const bool h = !scroll_.vertical;
  ScrollSpeed& s = scroll_.speed;
  // Speed has two ranges: the delay shrinks by 10 at step 1 until it is 0, then the step grows.
  // From delay 10, step 1, two presses give delay 0, step 2; slower goes back the same way.
  auto faster = [&] {
    if (s.delay == 0) ++s.step;
    else {
      s.step = 1;
      s.delay -= 10;
    }
  };
  auto slower = [&] {
    if (s.step < 2) {
      s.step = 1;
      s.delay += 10;
    } else {
      --s.step;
      s.delay = 0;
    }
  };
  if (code == vk::kShift) return;  // a modifier alone is no key of its own
  if (code == 'X') {
    host_.SendCommand(2012);
    return;
  }
  if (code == 'P') {
    // Scrolling goes on, and the next turn already follows the new mode. On leaving panorama, a
    // position still beyond the maximum is brought back to it.
    shell().panoramaMode = (shell().panoramaMode + 1) % 2;
    return;
  }
  // The arrows along the scroll axis set the direction, the other two the speed.
  if (code == vk::kLeft) h ? void(scroll_.direction = -1) : slower();
  else if (code == vk::kRight) h ? void(scroll_.direction = 1) : faster();
  else if (code == vk::kUp) h ? faster() : void(scroll_.direction = 1);
  else if (code == vk::kDown) h ? slower() : void(scroll_.direction = -1);
  else {
    // The key that stops the scroll does nothing else, so Escape here does not close the viewer.
    StopAutoScroll();
    return;
  }
  s = ClampScrollSpeed(s);
  host_.SetTimer(kAutoScrollTimer, s.delay);
}

void ViewerInputController::StopAutoScroll() {
  if (!scroll_.active) return;
  // Cleared first, so a tick that still arrives is ignored by Timer. The speed is saved for the
  // next start.
  scroll_.active = false;
  host_.KillTimer(kAutoScrollTimer);
  WriteSettingString("nScSpeed1", ScrollSpeedText(scroll_.speed));
}

void ViewerInputController::MousePress(MouseButton button, int x, int y) {
  if (scroll_.active) {
    if (button == MouseButton::Left) StopAutoScroll();
    return;
  }
  lastX_ = x;
  lastY_ = y;
  if (button == MouseButton::Left) {
    if (viewerShared().viewerScrollable != 1) return;
    drag_ = Drag::Scroll;
    host_.SetCursor(ViewerCursor::Hand);
  } else {
    drag_ = Drag::Zoom;
    host_.SetCursor(ViewerCursor::Zoom);
  }
}

void ViewerInputController::MouseMove(int x, int y) {
  if (drag_ == Drag::Scroll) {
    ViewPaneState& v = view();
    // The picture follows the pointer: moving 10 to the right lowers the scroll by 10.
    v.viewScrollX = LimitOrWrap(v.viewScrollX + lastX_ - x, v.viewMaxScrollX, ScreenExtent(false));
    // The side-by-side viewers count rows from the bottom of the picture.
    const int dy = kind_ == ViewerKind::W3d ? lastY_ - y : y - lastY_;
    v.viewScrollY = LimitOrWrap(v.viewScrollY + dy, v.viewMaxScrollY, ScreenExtent(true));
    host_.Redraw();
  } else if (drag_ == Drag::Zoom) {
    // One zoom step per move event, whatever the distance.
    if (y < lastY_) Command(2004);
    else if (y > lastY_) Command(2005);
  }
  lastX_ = x;
  lastY_ = y;
}

void ViewerInputController::MouseRelease(MouseButton) {
  if (drag_ == Drag::None) return;
  drag_ = Drag::None;
  host_.SetCursor(ViewerCursor::Blank);
}

void ViewerInputController::DoubleClick(MouseButton button) {
  if (kind_ == ViewerKind::W3d) shell().slideShowRunning = 0;
  Command(button == MouseButton::Left ? 2069 : 2070);
}

void ViewerInputController::Wheel(int delta) {
  if (delta == 0) return;
  Command(delta > 0 ? 2004 : 2005);
  // The other viewers go on to raise the fast-render flag, and each wheel step sets the settle
  // timer again.
  if (kind_ == ViewerKind::Vision3d) return;
  ++viewerShared().zoomStepCount;
  shell().fastRenderPending = 1;
  host_.SetTimer(kZoomSettleTimer, 300);
}

}  // namespace lentiva
