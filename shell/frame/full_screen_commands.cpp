#include "shell/frame/full_screen_commands.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "core/settings.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/state/shell_state.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/navigator.h"
#include "shell/view/view_container.h"
#include "shell/view/view_layout.h"
#include "shell/view/view_state.h"
#include "stereo/display_mode.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

StereoViewers& Installed() {
  static StereoViewers viewers;
  return viewers;
}

// The fit command of the remembered fit mode (none for 0).
int FitCommand(int fitMode) { return fitMode == 3 ? 2186 : fitMode == 2 ? 2174 : fitMode == 1 ? 2003 : 0; }

// A screen's rectangle in device pixels, as the monitors are counted.
QRect DeviceRect(const QScreen* s) {
  const qreal r = s->devicePixelRatio();
  const QRect g = s->geometry();
  return QRect(int(g.x() * r), int(g.y() * r), int(g.width() * r), int(g.height() * r));
}

QRect LogicalRect(const QRect& device, qreal ratio) {
  return QRect(int(device.x() / ratio), int(device.y() / ratio), int(device.width() / ratio),
               int(device.height() / ratio));
}

// Where the full-screen view lies now: the chosen monitor, or the double
// full screen by the current mode; empty for a plain full screen.
QRect CurrentFullScreenArea() {
  const FullScreenState& fs = fullScreenState();
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (fs.viewMonitorIndex >= 1 && fs.viewMonitorIndex < screens.size()) return screens[fs.viewMonitorIndex]->geometry();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (fs.dualScreenSide == 0 || !primary) return {};
  return LogicalRect(DualFullScreenArea(DeviceRect(primary), fs.dualScreenSide, shell().displayMode),
                     primary->devicePixelRatio());
}

}  // namespace

QRect DualFullScreenArea(const QRect& primary, int dualScreenSide, int displayMode) {
  const int w = primary.width(), h = primary.height();
  const bool bothScreens = DisplayModeTraitsOf(displayMode).bothScreens;
  if (dualScreenSide == 1) return QRect(primary.x() + (bothScreens ? 0 : w), primary.y(), bothScreens ? 2 * w : w, h);
  if (dualScreenSide == 2) return QRect(primary.x() - w, primary.y(), bothScreens ? 2 * w : w, h);
  return primary;
}

int SmallMonitorIndex(const std::vector<QRect>& monitors) {
  int index = 0;
  // The monitor table holds ten entries.
  for (size_t i = 0; i < monitors.size() && i < 10; ++i)
    if (monitors[i].width() == 800 && monitors[i].height() == 480) index = int(i);
  return index;
}

void SetStereoViewers(StereoViewers viewers) { Installed() = std::move(viewers); }
StereoViewers& stereoViewers() { return Installed(); }

FullScreenState& fullScreenState() {
  static FullScreenState state;
  return state;
}

void CloseOpenGlViewer() {
  if (frame().openGlWindowOpen && Installed().closeOpenGl) Installed().closeOpenGl();
}

void RefreshOpenGlAfterCommand() {
  if (frame().openGlWindowOpen && Installed().refreshOpenGl) Installed().refreshOpenGl();
}

void FullScreenCommands::SendFit() {
  if (int id = FitCommand(host_.state->viewFitMode)) host_.bus->Send(id);
}

// The cursor over the view, and the toolbar's cursor button checked while
// the cursor is hidden (whether the cursor key or a full-screen change hid it).
void FullScreenCommands::ApplyCursor() {
  ViewContainer* v = host_.view;
  if (host_.state->cursorHidden) v->setCursor(Qt::BlankCursor);
  else v->unsetCursor();
  host_.services.CheckToolbarButton(2030, host_.state->cursorHidden == 1);
}

// The one view container becomes a frameless window owned by the frame:
// over `screen`, or over the area of the double full screen or the chosen
// monitor, which the layout keeps following.
void FullScreenCommands::ShowViewFullScreen(QScreen* screen) {
  QMainWindow* w = host_.window;
  ViewContainer* v = host_.view;
  if (w->centralWidget() == v) w->takeCentralWidget();
  v->setParent(w, Qt::Window | Qt::FramelessWindowHint);
  v->fullScreenArea = [] { return CurrentFullScreenArea(); };
  if (const QRect area = CurrentFullScreenArea(); !area.isEmpty()) {
    v->setGeometry(area);
    v->show();
  } else {
    v->setGeometry(screen->geometry());
    v->showFullScreen();
  }
  v->raise();
  v->activateWindow();
  // A navigator already shown stays in front of the view that now holds it.
  if (v->navigator()->isVisible()) v->navigator()->FollowOwnerWindow();
}

void FullScreenCommands::ShowViewInFrame() {
  QMainWindow* w = host_.window;
  ViewContainer* v = host_.view;
  if (w->centralWidget() == v) return;
  v->fullScreenArea = nullptr;
  v->hide();
  v->setWindowFlags(Qt::Widget);
  w->setCentralWidget(v);
  v->show();
  if (v->navigator()->isVisible()) v->navigator()->FollowOwnerWindow();
  w->activateWindow();
}

// Closed once the command is over, as the close box would.
void FullScreenCommands::CloseFrameLater() {
  QMainWindow* w = host_.window;
  QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
}

void FullScreenCommands::UpdateTitleAndStatus() {
  UpdateViewTitleAndStatus(WindowTexts(platform::ToWindowRef(host_.window)), pairRecords().stereoPair, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
}

void FullScreenCommands::ToggleFullScreen(int id) {
  FrameState& s = *host_.state;
  ViewPaneState& v = view();
  FullScreenState& fs = fullScreenState();
  // Enter and Esc are the page-flip viewer's while it runs inside 2017: the
  // view stays where it is and the frame is never closed under the viewer.
  if (s.pageFlipViewerActive == 1) return;
  if (v.viewFullScreen == 1 && s.quitOnEsc == 1 && s.openedFromCommandLine == 1) {
    CloseFrameLater();
    return;
  }
  if (id == 2052) {
    if (v.viewFullScreen != 1) {
      CloseFrameLater();
      return;
    }
    shell().slideShowRunning = 0;
  }
  if (!pairRecords().BothLoaded()) return;
  v.viewFullScreen = v.viewFullScreen ? 0 : 1;
  s.cursorHidden = v.viewFullScreen;
  if (s.openGlWindowOpen) {
    if (Installed().replaceOpenGl) Installed().replaceOpenGl();
    SendFit();
    UpdateTitleAndStatus();
    return;
  }
  if (v.viewFullScreen) {
    fs.dualScreenSide = fs.pendingDualScreenSide;
    fs.pendingDualScreenSide = 0;
    QScreen* screen = host_.window->screen() ? host_.window->screen() : QGuiApplication::primaryScreen();
    ShowViewFullScreen(screen);
  } else {
    fs.pendingDualScreenSide = 0;
    fs.dualScreenSide = 0;
    fs.viewMonitorIndex = 0;
    ShowViewInFrame();
  }
  ApplyCursor();
  host_.view->Relayout();
  SendFit();
}

void FullScreenCommands::SecondMonitor() {
  FrameState& s = *host_.state;
  ViewPaneState& v = view();
  if (s.openGlWindowOpen || !pairRecords().BothLoaded() || v.viewFullScreen == 1) return;
  FullScreenState& fs = fullScreenState();
  std::vector<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(DeviceRect(screen));
  fs.viewMonitorIndex = SmallMonitorIndex(monitors);
  v.viewFullScreen = 1;
  fs.dualScreenSide = 0;
  // The one container moves: the windowed view is not left behind.
  ShowViewFullScreen(QGuiApplication::primaryScreen());
  host_.view->Relayout();
  SendFit();
}

void FullScreenCommands::PageFlip() {
  FrameState& s = *host_.state;
  MainFrame& f = *host_.frame;
  StereoViewers& viewers = Installed();
  if (s.openGlWindowOpen) {
    CloseOpenGlViewer();
    host_.services.RebuildView(shell().zoomPercent, shell().displayMode);
    return;
  }
  if (s.singleImageMode) return;
  // The frame's own slide show stops (its timer goes with the flag).
  shell().slideShowRunning = 0;
  if (!pairRecords().BothLoaded()) return;
  if (s.nVidia == 2 && (!viewers.confirmTextureSize || viewers.confirmTextureSize(f) == 0)) return;
  s.pageFlipViewerActive = 1;
  s.fullScreenWidth = s.pageFlipWidth;
  s.fullScreenHeight = s.pageFlipHeight;
  if (int id = FitCommand(s.viewFitMode)) host_.bus->Send(id);
  auto refit = [this, &s] {
    s.pageFlipViewerActive = 0;
    host_.bus->Post(s.viewFitMode == 2 ? 2174 : s.viewFitMode == 3 ? 2186 : 2003);
  };
  if (s.nVidia != 2) {
    if (s.nVidia == 0) {
      if (!IsW3dDriverInstalled() || !viewers.runPageFlip) {
        host_.ui->MessageBox(LoadResString(2519), LoadResString(2505), platform::MB_ICONWARNING);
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
      s.pageFlipViewerActive = 0;
      CloseFrameLater();
      return;
    }
  } else if (viewers.openOpenGl) {
    viewers.openOpenGl(f);
  }
  refit();
}

void FullScreenCommands::LeaveOpenGlWindow() {
  ViewPaneState& v = view();
  if (v.viewFullScreen == 1 && !host_.view->isWindow()) {
    v.viewFullScreen = 0;
    host_.state->cursorHidden = 0;
    ApplyCursor();
  }
  host_.services.RebuildView(shell().zoomPercent, shell().displayMode);
  SendFit();
}

void FullScreenCommands::Install() {
  host_.bus->SetOwnerHandler(CommandOwner::FullScreen, [this](int id, intptr_t) { Run(id); });
}

void FullScreenCommands::Run(int id) {
  switch (id) {
    case 2018:
    case 2052: ToggleFullScreen(id); break;
    case 2083:
    case 2084:
      if (host_.state->pageFlipViewerActive == 1) return;
      fullScreenState().pendingDualScreenSide = id == 2083 ? 1 : 2;
      ToggleFullScreen(2018);
      break;
    case 2259: SecondMonitor(); break;
    case 2017: PageFlip(); break;
    case 2030:
      host_.state->cursorHidden = host_.state->cursorHidden ? 0 : 1;
      ApplyCursor();
      break;
    case 2176: UpdateTitleAndStatus(); break;
  }
}

}  // namespace lentiva
