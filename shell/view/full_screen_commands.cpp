/*
 * Installs the handlers that move the single view container between the frame and a full-screen
 * window, start the page-flip viewers and hide the cursor. The viewers are callbacks held in one
 * shared StereoViewers, and each is tested before it is called. The full-screen flag lives in the
 * view state, while the choice of a second screen waits in fullScreenState until ToggleFullScreen
 * takes it. After the area changes, the remembered fit command is sent again so that the zoom
 * matches the new size.
 */
#include "shell/view/full_screen_commands.h"

#include <QAction>
#include <QGuiApplication>
#include <QToolBar>
#include <QScreen>

#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/files/pair_records.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_container.h"
#include "shell/view/view_layout.h"
#include "shell/view/view_state.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

// Built on first use, so a command that runs before SetStereoViewers finds empty callbacks.
StereoViewers& Installed() {
  static StereoViewers viewers;
  return viewers;
}

// The fit command of the remembered fit mode (none for 0).
int FitCommand(int fitMode) { return fitMode == 3 ? 2186 : fitMode == 2 ? 2174 : fitMode == 1 ? 2003 : 0; }

// A fixed zoom has no fit command, so it is kept as it is.
void SendFit(MainFrame& f) {
  if (int id = FitCommand(f.state().viewFitMode)) f.bus().Send(id);
}

// Null with a single screen; ShowViewFullScreen then covers just the one it was given.
QScreen* SecondScreen(QScreen* primary) {
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) return s;
  return nullptr;
}

void ApplyCursor(MainFrame& f) {
  ViewContainer* v = f.viewContainer();
  if (f.state().cursorHidden) v->setCursor(Qt::BlankCursor);
  else v->unsetCursor();
}

// The one view container becomes a frameless window owned by the frame,
// over `screen` (with the second screen beside it for a double full screen).
void ShowViewFullScreen(MainFrame& f, QScreen* screen, int dualSide) {
  ViewContainer* v = f.viewContainer();
  // Taking the widget out releases it from the frame without deleting it. When the container is
  // already a window there is nothing to take.
  if (f.centralWidget() == v) f.takeCentralWidget();
  v->setParent(&f, Qt::Window | Qt::FramelessWindowHint);
  QRect area = screen->geometry();
  QScreen* second = dualSide ? SecondScreen(screen) : nullptr;
  if (second) {
    const QRect s = second->geometry();
    // Side 1 extends the area to the right, side 2 to the left. With a 1920x1080 primary at 0,0
    // and a 1280x1024 second screen, side 2 starts at x -1280 and measures 3200x1080. Only the
    // second screen's size is used, not its position.
    area = dualSide == 1 ? QRect(area.x(), area.y(), area.width() + s.width(), std::max(area.height(), s.height()))
                         : QRect(area.x() - s.width(), area.y(), area.width() + s.width(),
                                 std::max(area.height(), s.height()));
  }
  if (second) {
    // showFullScreen would confine the window to one screen, so a double area is shown as a plain
    // frameless window.
    v->setGeometry(area);
    v->show();
  } else {
    v->setGeometry(area);
    v->showFullScreen();
  }
  v->raise();
  v->activateWindow();
}

void ShowViewInFrame(MainFrame& f) {
  ViewContainer* v = f.viewContainer();
  if (f.centralWidget() == v) return;
  v->hide();
  // Removing the window flags makes the container an ordinary child again before the frame takes
  // it back as its central widget.
  v->setWindowFlags(Qt::Widget);
  f.setCentralWidget(v);
  v->show();
  f.activateWindow();
}

// Serves 2018 and 2052. Outside full screen 2052 closes the frame; inside, it stops the slide show
// and leaves full screen like 2018. A program opened from the command line with quitOnEsc closes
// instead of returning to the frame.
void ToggleFullScreen(MainFrame& f, int id) {
  FrameState& s = f.state();
  ViewPaneState& v = view();
  FullScreenState& fs = fullScreenState();
  if (v.viewFullScreen == 1 && s.quitOnEsc == 1 && s.openedFromCommandLine == 1) {
    // Queued, so the frame closes from the event loop after this command has returned, not in the
    // middle of it.
    QMetaObject::invokeMethod(&f, [&f] { f.close(); }, Qt::QueuedConnection);
    return;
  }
  if (id == 2052) {
    if (v.viewFullScreen != 1) {
      QMetaObject::invokeMethod(&f, [&f] { f.close(); }, Qt::QueuedConnection);
      return;
    }
    shell().slideShowRunning = 0;
  }
  if (!pairRecords().BothLoaded()) return;
  v.viewFullScreen = v.viewFullScreen ? 0 : 1;
  // Entering hides the cursor and leaving shows it, whatever 2030 had set before.
  s.cursorHidden = v.viewFullScreen;
  // The OpenGL window takes the change itself, so the container stays where it is.
  if (s.openGlWindowOpen) {
    if (Installed().replaceOpenGl) Installed().replaceOpenGl();
    SendFit(f);
    UpdateViewTitleAndStatus(platform::ToWindowRef(&f), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
    return;
  }
  if (v.viewFullScreen) {
    // The pending side is used once and cleared, so a later plain 2018 covers a single screen
    // again.
    fs.dualScreenSide = fs.pendingDualScreenSide;
    fs.pendingDualScreenSide = 0;
    QScreen* screen = f.screen() ? f.screen() : QGuiApplication::primaryScreen();
    // A double full screen starts from the primary screen, since SecondScreen looks for one that
    // differs from it. Otherwise the frame's current screen is used.
    ShowViewFullScreen(f, fs.dualScreenSide ? QGuiApplication::primaryScreen() : screen, fs.dualScreenSide);
  } else {
    fs.pendingDualScreenSide = 0;
    fs.dualScreenSide = 0;
    ShowViewInFrame(f);
  }
  ApplyCursor(f);
  // The container has to take its new size before the fit is sent, because the fit is computed
  // from that size.
  f.viewContainer()->Relayout();
  SendFit(f);
}

// Only enters full screen; leaving it is up to 2018 or 2052. With one screen attached, the view
// goes full screen on that one.
void SecondMonitor(MainFrame& f) {
  FrameState& s = f.state();
  ViewPaneState& v = view();
  if (s.openGlWindowOpen || !pairRecords().BothLoaded() || v.viewFullScreen == 1) return;
  FullScreenState& fs = fullScreenState();
  const QList<QScreen*> screens = QGuiApplication::screens();
  fs.viewMonitorIndex = screens.size() > 1 ? 1 : 0;
  v.viewFullScreen = 1;
  fs.dualScreenSide = 0;
  // The one container moves: the windowed view is not left behind.
  ShowViewFullScreen(f, screens.value(fs.viewMonitorIndex, QGuiApplication::primaryScreen()), 0);
  f.viewContainer()->Relayout();
  SendFit(f);
}

// While the OpenGL window is open the command closes it and rebuilds the view. Otherwise it fits
// the eyes to the page-flip screen, runs the viewer chosen by nVidia, and finally fits the view
// again.
void PageFlip(MainFrame& f) {
  FrameState& s = f.state();
  StereoViewers& viewers = Installed();
  if (s.openGlWindowOpen) {
    CloseOpenGlViewer();
    f.RebuildView(shell().zoomPercent, shell().displayMode);
    return;
  }
  if (s.singleImageMode) return;
  // The frame's own slide show stops (its timer goes with the flag).
  shell().slideShowRunning = 0;
  if (!pairRecords().BothLoaded()) return;
  // This viewer starts only after confirmTextureSize has answered with something other than 0;
  // without that callback it does not start.
  if (s.nVidia == 2 && (!viewers.confirmTextureSize || viewers.confirmTextureSize(f) == 0)) return;
  // The flag and the screen size must be set before the fit is sent: RunZoomCommand reads them to
  // fit this screen and to build side-by-side eyes.
  s.pageFlipViewerActive = 1;
  s.fullScreenWidth = s.pageFlipWidth;
  s.fullScreenHeight = s.pageFlipHeight;
  if (int id = FitCommand(s.viewFitMode)) f.bus().Send(id);
  // The flag is cleared first, so the posted fit no longer measures the page-flip screen. A fit
  // mode of 0 ends up as 2003 here.
  auto refit = [&f, &s] {
    s.pageFlipViewerActive = 0;
    f.bus().Post(s.viewFitMode == 2 ? 2174 : s.viewFitMode == 3 ? 2186 : 2003);
  };
  if (s.nVidia != 2) {
    if (s.nVidia == 0) {
      if (!IsW3dDriverInstalled() || !viewers.runPageFlip) {
        f.ui().MessageBox(LoadResString(2519), LoadResString(2505), platform::MB_ICONWARNING);
        // The view images were built for the page-flip screen: build them for the view again.
        refit();
        return;
      }
      viewers.runPageFlip(f);
    } else if (s.nVidia == 1 && viewers.runNvidia) {
      viewers.runNvidia(f);
    } else if (s.nVidia == 3 && viewers.runVision3d) {
      viewers.runVision3d(f);
    }
    if (s.quitOnEsc == 1 && s.openedFromCommandLine == 1) {
      // The frame is about to close, so the flag is cleared without posting another fit.
      s.pageFlipViewerActive = 0;
      QMetaObject::invokeMethod(&f, [&f] { f.close(); }, Qt::QueuedConnection);
      return;
    }
  } else if (viewers.openOpenGl) {
    viewers.openOpenGl(f);
  }
  refit();
}

}  // namespace

void SetStereoViewers(StereoViewers viewers) { Installed() = std::move(viewers); }
StereoViewers& stereoViewers() { return Installed(); }

FullScreenState& fullScreenState() {
  static FullScreenState state;
  return state;
}

// Does nothing when no OpenGL window is open, so callers need not check first.
void CloseOpenGlViewer() {
  if (frame().openGlWindowOpen && Installed().closeOpenGl) Installed().closeOpenGl();
}

// The handlers hold the frame by reference, so it must outlive their use by the bus.
void InstallFullScreenHandlers(MainFrame& f) {
  CommandBus& bus = f.bus();
  bus.SetHandler(2018, [&f](int id, intptr_t) { ToggleFullScreen(f, id); });
  bus.SetHandler(2052, [&f](int id, intptr_t) { ToggleFullScreen(f, id); });
  // The side is left for ToggleFullScreen to pick up. It is called as 2018 because 2052 would
  // close a frame that is not full screen.
  bus.SetHandler(2083, [&f](int, intptr_t) {
    fullScreenState().pendingDualScreenSide = 1;
    ToggleFullScreen(f, 2018);
  });
  bus.SetHandler(2084, [&f](int, intptr_t) {
    fullScreenState().pendingDualScreenSide = 2;
    ToggleFullScreen(f, 2018);
  });
  bus.SetHandler(2259, [&f](int, intptr_t) { SecondMonitor(f); });
  bus.SetHandler(2017, [&f](int, intptr_t) { PageFlip(f); });
  bus.SetHandler(2030, [&f](int, intptr_t) {
    f.state().cursorHidden = f.state().cursorHidden ? 0 : 1;
    ApplyCursor(f);
    // The button is found by the command id in its data, and its check mark follows the state just
    // set.
    for (QAction* a : f.toolbar()->actions())
      if (a->data().toInt() == 2030) a->setChecked(f.state().cursorHidden == 1);
  });
  bus.SetHandler(2176, [&f](int, intptr_t) {
    UpdateViewTitleAndStatus(platform::ToWindowRef(&f), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
  });
}

}  // namespace lentiva
