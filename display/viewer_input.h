// The keys and mouse gestures the full-screen stereo viewers share: a pure
// controller over the program's shared state and a host that does the
// viewer's own work (sending commands to the frame, drawing, timers,
// closing). The automatic scroll and the drags are states of the controller,
// driven by timer 3 and the mouse events, so that the event loop keeps
// running while they last.
#pragma once

#include <string>

#include "shell/view/scroll_speed.h"

namespace lentiva {

enum class ViewerKind { W3d, Nvidia, Vision3d };

// Key codes of the viewers' table (the virtual-key numbers of the keys).
namespace vk {
inline constexpr int kBack = 8, kReturn = 13, kShift = 16, kEscape = 27, kSpace = 32, kHome = 36, kLeft = 37,
                     kUp = 38, kRight = 39, kDown = 40, kF1 = 112, kF2 = 113, kF3 = 114, kF5 = 116;
}
// The code of a Qt key (keypad digits give 96-105); 0 for a key outside the table's range.
int ViewerKeyCode(int qtKey, bool keypad);

// Timers of a viewer window.
inline constexpr int kSlideShowTimer = 1, kZoomSettleTimer = 2, kAutoScrollTimer = 3;

// Flags of one set of viewers (the W3D viewer has its own, the NVIDIA and 3D
// Vision viewers share one); they live as long as the program.
struct ViewerFlags {
  int shiftDown = 0;
  int helpShown = 0;
  int infoShown = 0;
  int messagePending = 0;
  std::string messageText;
};
ViewerFlags& viewerFlags(ViewerKind kind);

// Shared viewer state the frame's own state does not hold.
struct ViewerShared {
  int viewerScrollable = 0;
  int viewerSlideShowRunning = 0;
  int zoomStepCount = 0;
  int zoomStepSeen = 0;
};
ViewerShared& viewerShared();

enum class ViewerCursor { Blank, Hand, Zoom };

// What a viewer does for the controller.
class ViewerHost {
 public:
  virtual ~ViewerHost() = default;
  // A command to the main frame, run at once.
  virtual void SendCommand(int id) = 0;
  // Draws both eyes from the shared state and presents them.
  virtual void Redraw() = 0;
  // One turn of the automatic scroll (the W3D viewer draws without clearing).
  virtual void DrawScrolled() { Redraw(); }
  virtual void SetTimer(int timer, int milliseconds) = 0;
  virtual void KillTimer(int timer) = 0;
  virtual void Close() = 0;
  virtual void SetCursor(ViewerCursor) {}
};

enum class MouseButton { Left, Right };

// A scroll position wrapped around an extent m (negative: + m; above m: - m).
int WrapScroll(int position, int extent);

class ViewerInputController {
 public:
  ViewerInputController(ViewerKind kind, ViewerHost& host);

  // Called when the viewer starts: shiftDown cleared, and a slide-show list
  // started with the viewer steps at once.
  void Start();
  // A key going down (code of ViewerKeyCode); false when the table does not
  // have it (the window's default handling applies).
  bool KeyDown(int code);
  void KeyUp(int code);
  void Timer(int timer);
  void MousePress(MouseButton button, int x, int y);
  void MouseMove(int x, int y);
  void MouseRelease(MouseButton button);
  void DoubleClick(MouseButton button);
  // A wheel step; only the sign of the delta counts.
  void Wheel(int delta);
  // Stops a running automatic scroll (the viewer closes).
  void StopAutoScroll();

  bool autoScrolling() const { return scroll_.active; }
  bool dragging() const { return drag_ != Drag::None; }
  ScrollSpeed autoScrollSpeed() const { return scroll_.speed; }
  int autoScrollDirection() const { return scroll_.direction; }

 private:
  int& SlideFlag();
  void Command(int id);  // the command, then a redraw
  void ToggleSlideShow();
  void WriteAlignment();
  void StartAutoScroll(bool vertical);
  void AutoScrollTurn();
  void AutoScrollKey(int code);
  int ScreenExtent(bool vertical) const;
  int LimitOrWrap(int position, int max, int screen) const;

  ViewerKind kind_;
  ViewerHost& host_;
  ViewerFlags& flags_;
  struct AutoScroll {
    bool active = false;
    bool vertical = false;
    ScrollSpeed speed;
    int direction = 1;
  } scroll_;
  enum class Drag { None, Scroll, Zoom } drag_ = Drag::None;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace lentiva
