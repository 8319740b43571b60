// The full-screen commands of the frame: the view container as a full-screen
// window (one screen, over two, or on the second monitor), Esc, the cursor,
// and the launch of the stereo viewer of the page-flip driver. The viewers
// live in the display subsystem, which installs them here at start-up.
#pragma once

#include <QRect>
#include <functional>
#include <vector>

#include "shell/base/frame_services.h"
#include "shell/view/view_layout.h"

class QMainWindow;
class QScreen;

namespace lentiva {

class CommandBus;
class MainFrame;
class UiPort;
class ViewContainer;
struct FrameState;

// The stereo viewers as the frame starts them (each empty until installed).
struct StereoViewers {
  // The modal viewers: return once their window is closed.
  std::function<void(MainFrame&)> runPageFlip;  // W3D driver
  std::function<void(MainFrame&)> runNvidia;
  std::function<void(MainFrame&)> runVision3d;
  // The OpenGL window: 0 when the user declines shrinking the eyes.
  std::function<int(MainFrame&)> confirmTextureSize;
  // Opens it over the view (full screen when the view is) and returns at once.
  std::function<void(MainFrame&)> openOpenGl;
  std::function<void()> closeOpenGl;
  // The window places itself again (the view went in or out of full screen).
  std::function<void()> replaceOpenGl;
  // The window's client size where it is placed, in device pixels, and its
  // redraw at the current zoom and scroll.
  std::function<PixelSize()> openGlClientSize;
  std::function<void()> redrawOpenGl;
  // One of the window's private messages (1025 help, 1034 and 1035 scrolls).
  std::function<void(int message)> sendOpenGlMessage;
  // After a command: eyes that changed are uploaded, and the window redraws.
  std::function<void()> refreshOpenGl;
};
void SetStereoViewers(StereoViewers viewers);
StereoViewers& stereoViewers();

// Which side the second screen takes in a double full screen (1 right, 2 left).
struct FullScreenState {
  int pendingDualScreenSide = 0;
  int dualScreenSide = 0;
  int viewMonitorIndex = 0;
};
FullScreenState& fullScreenState();

// The double full screen from the primary screen's rectangle (device
// pixels): with the second screen right of it (side 1) or left of it
// (side 2), the side-by-side modes (0-4) span both screens, the others take
// the second screen only; side 0 gives the primary screen.
QRect DualFullScreenArea(const QRect& primary, int dualScreenSide, int displayMode);
// The monitor of the second-screen view among the monitors' rectangles:
// the last one of exactly 800 x 480 pixels, else 0.
int SmallMonitorIndex(const std::vector<QRect>& monitors);

class FullScreenCommands {
 public:
  // What the commands take of the frame.
  struct Host {
    FrameServices& services;
    MainFrame* frame = nullptr;     // handed to the viewers
    QMainWindow* window = nullptr;  // the frame as a window: the view is its central widget when not full screen
    ViewContainer* view = nullptr;
    FrameState* state = nullptr;
    UiPort* ui = nullptr;
    CommandBus* bus = nullptr;
  };
  explicit FullScreenCommands(Host host) : host_(std::move(host)) {}

  // Sets the handler of the full-screen commands on the host's bus.
  void Install();
  void Run(int id);
  // After the OpenGL window was closed by the window manager: the view leaves
  // a full screen that only the window had, and is fitted again.
  void LeaveOpenGlWindow();

 private:
  void SendFit();
  void ApplyCursor();
  void ShowViewFullScreen(QScreen* screen);
  void ShowViewInFrame();
  void CloseFrameLater();
  void UpdateTitleAndStatus();
  void ToggleFullScreen(int id);
  void SecondMonitor();
  void PageFlip();

  Host host_;
};

// Closes the OpenGL window when it is open.
void CloseOpenGlViewer();
// After each outermost command of the frame: an open OpenGL window takes
// the eyes that changed.
void RefreshOpenGlAfterCommand();

}  // namespace lentiva
