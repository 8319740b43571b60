// The OpenGL quad-buffer window: over the frame's view between toolbar and
// status bar, or full screen; the frame keeps driving it (its keys reach the
// frame's commands), the window handles the mouse and its automatic scroll.
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "display/screen_saver_block.h"
#include "display/gl_probe.h"
#include "display/stereo_gl_window.h"
#include "display/stereo_viewers.h"
#include "display/viewer_input.h"
#include "display/viewer_overlay.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/state/view_params.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {

OpenGlViewerState& openGlViewer() {
  static OpenGlViewerState state;
  return state;
}

namespace {

// The largest texture, as the last probe of the display found it (0 when
// unknown); no context is made in the program for it.
int QueryMaxTextureSize() {
  const GlProbeAnswer* last = LastGlProbeAnswer();
  return last ? last->maxTextureSize : ProbeOpenGl().maxTextureSize;
}

int TextureSide() { return OpenGlTextureSide(frame().nTSize, QueryMaxTextureSize()); }

void Place();
void Draw();
void ForwardKey(QKeyEvent* e, bool down);
void ActivateForKeys();
void CloseByWindowManager();

// Where the window lies: over the whole screen while the view is full screen,
// else over the frame's view between toolbar and status bar.
QRect PlacedRect();

// Follows the frame: the view area changing size places the window again, and
// the window changing size draws its frame for the new client.
class FollowFrame : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (watched == area && (type == QEvent::Resize || type == QEvent::Move)) Place();
    if (watched != area && type == QEvent::Resize) Draw();
    return false;
  }
  QPointer<QWidget> area;
};

// The container, once it is the full-screen top-level, has the focus there:
// its keys reach the frame as the window's own do, after the event that
// brought them, since a command may make the container a child again.
class ContainerInput : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Close) {
      // The window manager closes the full-screen window (close box, Alt+F4):
      // the window goes as with its own close, not merely hidden.
      event->ignore();
      QMetaObject::invokeMethod(qApp, [] { CloseByWindowManager(); }, Qt::QueuedConnection);
      return true;
    }
    if (type == QEvent::ShortcutOverride) {
      // The frame's table wins over any shortcut, as in the frame itself.
      auto* key = static_cast<QKeyEvent*>(event);
      if (!AcceleratorCommand(key->key(), key->modifiers())) return false;
      event->accept();
      return true;
    }
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
      auto* key = static_cast<QKeyEvent*>(event);
      const int code = key->key();
      const Qt::KeyboardModifiers modifiers = key->modifiers();
      const QString text = key->text();
      const bool repeat = key->isAutoRepeat();
      QMetaObject::invokeMethod(
          qApp,
          [type, code, modifiers, text, repeat] {
            QKeyEvent later(type, code, modifiers, text, repeat);
            ForwardKey(&later, type == QEvent::KeyPress);
          },
          Qt::QueuedConnection);
      return true;
    }
    return false;
  }
};

struct OpenGlViewer {
  MainFrame* frame = nullptr;
  std::unique_ptr<StereoGlWindow> window;
  // Holds the window over the view or full screen; the window lives as long
  // as the viewer, whatever the placement.
  QWidget* container = nullptr;
  FollowFrame follow;
  ContainerInput input;
  // What was uploaded last: an image replaced at the same address or edited
  // in place still differs in its content.
  uint64_t uploadedLeft = 0, uploadedRight = 0;
  // Drags and the automatic scroll.
  enum class Drag { None, Scroll, Zoom } drag = Drag::None;
  int lastX = 0, lastY = 0, zoom0 = 100, scroll0X = 0, scroll0Y = 0;
  bool scrolling = false, vertical = false;
  ScrollSpeed speed;
  int direction = 1;
  QTimer scrollTimer;
  // While the window is open the screen saver and the monitor's power saving stay away.
  ScreenSaverBlock screenSaverBlock{"Fenêtre OpenGL stéréo"};
};

std::unique_ptr<OpenGlViewer>& Viewer() {
  static std::unique_ptr<OpenGlViewer> viewer;
  return viewer;
}

QSize ClientPixels(const StereoGlWindow& w) {
  return QSize(int(w.width() * w.devicePixelRatio()), int(w.height() * w.devicePixelRatio()));
}

void SetProjection(int width, int height) {
  OpenGlViewerState& g = openGlViewer();
  g.clientWidth = width;
  g.clientHeight = height > 0 ? height : 1;
}

QImage HelpOverlay(QSize size) {
  QImage overlay(size, QImage::Format_ARGB32_Premultiplied);
  if (overlay.isNull()) return {};
  overlay.fill(Qt::transparent);
  QPainter painter(&overlay);
  QFont font("Aerial");
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(16);
  font.setBold(true);
  painter.setFont(font);
  for (int pass = 0; pass < 2; ++pass) {
    painter.setPen(pass == 0 ? Qt::black : Qt::white);
    for (int i = 0; i < 23; ++i)
      painter.drawText(QRect(10 + pass, 16 * i + pass, size.width(), 18), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(LoadResString(2931 + i)));
  }
  return overlay;
}

void Draw() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->window) return;
  StereoGlWindow& w = *v->window;
  const QSize client = ClientPixels(w);
  SetProjection(client.width(), client.height());
  const bool quad = frame().openGlQuadBuffer == 1;
  // Without quad buffers the first frame of a pair shows the left texture, or the right when swapped.
  const int first = quad ? 1 : 1 + (shell().eyesSwapped ? 1 : 0);
  const int second = first == 1 ? 2 : 1;
  GlEye left = OpenGlEyeQuads(false, first);
  GlEye right = OpenGlEyeQuads(true, second);
  w.SetEyes(std::move(left), std::move(right));
  w.SetOverlay(openGlViewer().helpShown ? HelpOverlay(client) : QImage());
}

// The frame's client area between its menu bar and toolbars and its status
// bar: where the view lies while the view container is not inside the frame.
QRect FrameViewArea(const QMainWindow& f) {
  int top = 0, bottom = f.height();
  if (const QWidget* menu = f.menuWidget(); menu && menu->isVisible()) top = menu->geometry().bottom() + 1;
  for (const QToolBar* bar : f.findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
    if (bar->isVisible() && f.toolBarArea(const_cast<QToolBar*>(bar)) == Qt::TopToolBarArea)
      top = std::max(top, bar->geometry().bottom() + 1);
  if (const QStatusBar* status = f.findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
      status && status->isVisible())
    bottom = status->geometry().top();
  return QRect(0, top, f.width(), std::max(bottom - top, 0));
}

QRect PlacedRect() {
  OpenGlViewer* v = Viewer().get();
  if (!v) return {};
  if (!v->frame || view().viewFullScreen == 1) {
    QScreen* screen = v->frame && v->frame->screen() ? v->frame->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
  }
  if (QWidget* area = v->frame->centralWidget()) return area->geometry();
  return FrameViewArea(*v->frame);
}

// The window places itself from the view's full-screen flag: over the whole
// screen, or over the frame's view between toolbar and status bar. Only its
// container moves, so the context and the textures stay.
void Place() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->window) return;
  StereoGlWindow& w = *v->window;
  if (!v->frame) {
    w.ShowFullScreenOn(nullptr);
    return;
  }
  MainFrame& f = *v->frame;
  if (!v->container) {
    v->container = QWidget::createWindowContainer(&w, &f);
    v->container->setWindowTitle(w.title());  // its caption while it is the full-screen window
    v->container->installEventFilter(&v->follow);
    v->container->installEventFilter(&v->input);
    QObject::connect(v->container, &QObject::destroyed, [] {
      // The frame went first, and its container took the window along.
      std::unique_ptr<OpenGlViewer>& gone = Viewer();
      if (!gone) return;
      gone->window.release();
      gone.reset();
      frame().openGlWindowOpen = 0;
    });
  }
  QWidget& c = *v->container;
  if (view().viewFullScreen == 1) {
    const bool entering = !c.isWindow();
    if (entering) c.setParent(&f, Qt::Window | Qt::FramelessWindowHint);
    c.setGeometry(PlacedRect());
    c.showFullScreen();
    c.raise();
    // The full-screen window takes the keys, and hands them to the frame.
    if (entering) c.activateWindow();
  } else {
    const bool leaving = c.isWindow();
    if (leaving) {
      c.hide();
      c.setParent(&f, Qt::Widget);
    }
    QWidget* area = f.centralWidget() ? f.centralWidget() : &f;
    if (area != v->follow.area) {
      if (v->follow.area) v->follow.area->removeEventFilter(&v->follow);
      v->follow.area = area;
      if (area) area->installEventFilter(&v->follow);
    }
    c.setGeometry(PlacedRect());
    c.show();
    c.raise();
    if (leaving) f.activateWindow();
  }
}

// The keys go back to the frame: to the frame's own window while the picture
// lies over its view, to the full-screen window (which hands them on) while
// it is full screen, so that the frame does not come over the picture.
void ActivateForKeys() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->frame) return;
  if (v->container && v->container->isWindow()) {
    // In front of the frame, which a box or a click may have raised.
    v->container->raise();
    v->container->activateWindow();
  } else
    v->frame->activateWindow();
}

// The client size the window has where it is placed, in device pixels. Read
// from the placement rather than from the window, whose own size follows
// asynchronously when it goes full screen.
PixelSize PlacedClientSize() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->window) return {};
  const QRect r = PlacedRect();
  const qreal ratio = v->window->devicePixelRatio();
  return {int(r.width() * ratio), int(r.height() * ratio)};
}

void StopScroll() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->scrolling) return;
  v->scrolling = false;
  v->scrollTimer.stop();
  WriteSettingString("nScSpeed", ScrollSpeedText(v->speed));
  ActivateForKeys();
}

void ScrollTurn() {
  OpenGlViewer* v = Viewer().get();
  if (!v || !v->scrolling) return;
  OpenGlViewerState& g = openGlViewer();
  const int z = shell().zoomPercent;
  int& position = v->vertical ? view().viewScrollY : view().viewScrollX;
  const int max = v->vertical ? g.glMaxScrollY : g.glMaxScrollX;
  const int extent = v->vertical ? z * g.imageHeight / 100 : z * g.imageWidth / 100;
  int p = position + v->speed.step * v->direction;
  if (shell().panoramaMode == 1) {
    p = WrapScroll(p, extent);
  } else if (p <= 0) {
    p = 0;
    v->direction = 1;
  } else if (p >= max) {
    p = max;
    v->direction = -1;
  }
  position = p;
  Draw();
  v->scrollTimer.start(v->speed.delay * v->speed.delay);
}

void StartScroll(bool vertical) {
  OpenGlViewer* v = Viewer().get();
  OpenGlViewerState& g = openGlViewer();
  if (!v || (vertical ? g.glMaxScrollY : g.glMaxScrollX) <= 0) return;
  std::string text;
  ReadSettingString("nScSpeed", text);
  v->speed = ParseScrollSpeed(text, "4004");
  v->vertical = vertical;
  v->direction = 1;
  v->scrolling = true;
  v->window->requestActivate();
  ScrollTurn();
}

// A key during the automatic scroll.
void ScrollKey(int code) {
  OpenGlViewer* v = Viewer().get();
  ScrollSpeed& s = v->speed;
  auto faster = [&] { s = FasterScrollSpeed(s); };
  auto slower = [&] { s = SlowerScrollSpeed(s); };
  const bool h = !v->vertical;
  if (code == vk::kShift) return;
  if (code == 'P' || code == 'X') {
    if (v->frame) v->frame->bus().Send(code == 'P' ? 2035 : 2012);
    return;
  }
  if (code == vk::kLeft) h ? void(v->direction = -1) : slower();
  else if (code == vk::kRight) h ? void(v->direction = 1) : faster();
  else if (code == vk::kUp) h ? faster() : void(v->direction = 1);
  else if (code == vk::kDown) h ? slower() : void(v->direction = -1);
  else return StopScroll();
  s = ClampScrollSpeed(s);
}

// Identifies an image by its size and pixels.
uint64_t Fingerprint(const PackedDib* dib) {
  if (!dib) return 0;
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  uint64_t hash = 1469598103934665603ull ^ (uint64_t(w) << 32 | uint32_t(h));
  const size_t rowBytes = size_t(w) * 3;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = DibRow(dib, y);
    size_t i = 0;
    for (; i + 8 <= rowBytes; i += 8) {
      uint64_t word;
      std::memcpy(&word, row + i, 8);
      hash = (hash ^ word) * 1099511628211ull;
      hash ^= hash >> 29;
    }
    for (; i < rowBytes; ++i) hash = (hash ^ row[i]) * 1099511628211ull;
  }
  return hash ? hash : 1;
}

// Uploads both eyes to a window that exists, with their fingerprints.
void UploadTextures(OpenGlViewer& v, const PackedDib* left, const PackedDib* right, uint64_t leftPrint,
                    uint64_t rightPrint) {
  OpenGlViewerState& g = openGlViewer();
  g.imageWidth = GetDibWidth(left);
  g.imageHeight = GetDibHeight(left);
  v.window->SetTextureFromBgrRows(1, g.maxTextureSize, GetDibBits(left), GetDibWidth(left), GetDibHeight(left));
  v.window->SetTextureFromBgrRows(2, g.maxTextureSize, GetDibBits(right), GetDibWidth(right), GetDibHeight(right));
  v.uploadedLeft = leftPrint;
  v.uploadedRight = rightPrint;
}

// After every command of the frame: eyes that changed are shrunk to the
// texture size and uploaded, and the window draws the current state.
void RefreshAfterCommand() {
  OpenGlViewer* v = Viewer().get();
  if (!v) return;
  StereoPair& pair = pairRecords().stereoPair;
  if (pair.left->image && pair.right->image) {
    for (ImageSlot* slot : {pair.left, pair.right})
      if (DibPtr smaller = ShrinkDibToTextureSize(slot->image.get())) slot->image = std::move(smaller);
    // Each eye is read once: the prints compared are the ones kept.
    const uint64_t leftPrint = Fingerprint(pair.left->image.get()), rightPrint = Fingerprint(pair.right->image.get());
    if (leftPrint != v->uploadedLeft || rightPrint != v->uploadedRight) {
      UploadTextures(*v, pair.left->image.get(), pair.right->image.get(), leftPrint, rightPrint);
      if (v->frame)
        UpdateViewTitleAndStatus(WindowTexts(platform::ToWindowRef(v->frame)), pair,
                                 ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode),
                                 viewState());
    }
  }
  Draw();
}

// The window manager closed the full-screen window: as its own close, and
// the frame's view follows.
void CloseByWindowManager() {
  OpenGlViewer* v = Viewer().get();
  if (!v) return;
  MainFrame* f = v->frame;
  DestroyOpenGlWindow();
  if (f) f->fullScreenCommands().LeaveOpenGlWindow();
}

// The frame keeps the keys: its accelerators, with help and the automatic
// scroll as the window's own messages; any other key is the frame's own.
void ForwardKey(QKeyEvent* e, bool down) {
  OpenGlViewer* v = Viewer().get();
  if (!v) return;
  if (!down) {
    if (!v->scrolling && v->frame) v->frame->FrameKey(false, e->key());
    return;
  }
  const int code = ViewerKeyCode(e->key(), e->modifiers() & Qt::KeypadModifier);
  if (v->scrolling) return ScrollKey(code);
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (code == 'H' || code == vk::kF1) return SendOpenGlMessage(1025);
  if (code == 'I') return SendOpenGlMessage(shift ? 1035 : 1034);
  if (!v->frame) return;
  const int id = AcceleratorCommand(e->key(), e->modifiers());
  if (!id) return v->frame->FrameKey(true, e->key());
  v->frame->bus().Send(id);
}

void MousePress(QMouseEvent* e) {
  OpenGlViewer* v = Viewer().get();
  if (v->scrolling) {
    if (e->button() == Qt::LeftButton) StopScroll();
    return;
  }
  v->lastX = int(e->position().x());
  v->lastY = int(e->position().y());
  if (e->button() == Qt::LeftButton) {
    v->drag = OpenGlViewer::Drag::Scroll;
  } else if (e->button() == Qt::RightButton) {
    v->drag = OpenGlViewer::Drag::Zoom;
    v->zoom0 = std::max(shell().zoomPercent, 1);
    v->scroll0X = view().viewScrollX;
    v->scroll0Y = view().viewScrollY;
  }
}

void MouseMove(QMouseEvent* e) {
  OpenGlViewer* v = Viewer().get();
  const int x = int(e->position().x()), y = int(e->position().y());
  if (v->drag == OpenGlViewer::Drag::Scroll) {
    view().viewScrollX += v->lastX - x;
    view().viewScrollY += y - v->lastY;
    Draw();
  } else if (v->drag == OpenGlViewer::Drag::Zoom && y != v->lastY) {
    int z = shell().zoomPercent;
    if (y < v->lastY) {
      z = z * 110 / 100;
      if (z < 10) z += 1;
    } else {
      z = std::max(z * 100 / 110, 1);
    }
    shell().zoomPercent = z;
    const OpenGlViewerState& g = openGlViewer();
    view().viewScrollX = z * v->scroll0X / v->zoom0 - (g.clientWidth - z * g.clientWidth / v->zoom0) / 2;
    view().viewScrollY = z * v->scroll0Y / v->zoom0 - (g.clientHeight - z * g.clientHeight / v->zoom0) / 2;
    Draw();
    if (v->frame) v->frame->bus().Send(2176);
  }
  v->lastX = x;
  v->lastY = y;
}

void MouseRelease(QMouseEvent*) {
  OpenGlViewer* v = Viewer().get();
  if (v->drag == OpenGlViewer::Drag::None) return;
  v->drag = OpenGlViewer::Drag::None;
  ActivateForKeys();
}

// One axis of a quad: window pixels p0..p1 showing texture coordinates t0..t1.
struct Span {
  double p0 = 0, p1 = 0, t0 = 0, t1 = 0;
  bool present = false;
};

// Narrows the span to the texture's 0..filled, keeping each window pixel on
// its texel; false when nothing of it is left.
bool ClipToFilled(Span& s, double filled) {
  if (s.t1 <= s.t0 || s.p1 <= s.p0) return false;
  const double perTexture = (s.p1 - s.p0) / (s.t1 - s.t0);
  if (s.t0 < 0) {
    s.p0 -= s.t0 * perTexture;
    s.t0 = 0;
  }
  if (s.t1 > filled) {
    s.p1 -= (s.t1 - filled) * perTexture;
    s.t1 = filled;
  }
  return s.t1 > s.t0 && s.p1 > s.p0;
}

}  // namespace

int OpenGlTextureSide(int nTSize, int maxTextureSize) {
  int side = 1024 << std::clamp(nTSize, 0, 4);
  if (maxTextureSize > 0)
    while (side > maxTextureSize && side > 64) side /= 2;
  return side;
}

int ConfirmTextureSize(platform::WindowRef owner, const PackedDib* left, const PackedDib* right) {
  if (!left || !right) return 0;
  const int T = TextureSide();
  const auto exceeds = [T](const PackedDib* d) { return GetDibWidth(d) > T || GetDibHeight(d) > T; };
  if (!exceeds(left) && !exceeds(right)) return 1;
  const std::string text = FormatText(LoadResString(2698), int(GetDibWidth(right)), int(GetDibHeight(right)), T, T);
  return platform::MessageBox(owner, text, LoadResString(2515), platform::MB_YESNO | platform::MB_ICONWARNING) ==
                 platform::IDNO
             ? 0
             : 1;
}

DibPtr ShrinkDibToTextureSize(const PackedDib* dib) {
  if (!dib) return nullptr;
  const int T = TextureSide();
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  if (w <= T && h <= T) return nullptr;
  const int nw = w >= h ? T : std::max(1, int(int64_t(w) * T / h));
  const int nh = w >= h ? std::max(1, int(int64_t(h) * T / w)) : T;
  DibPtr out = CreateDib(nw, nh, 24);
  if (!out) return nullptr;
  // Nearest pixel, as a colour-on-colour stretch does.
  for (int y = 0; y < nh; ++y) {
    const uint8_t* src = DibRow(dib, int(int64_t(y) * h / nh));
    uint8_t* dst = DibRow(out.get(), y);
    for (int x = 0; x < nw; ++x) std::memcpy(dst + 3 * x, src + 3 * (int64_t(x) * w / nw), 3);
  }
  return out;
}

GlEye OpenGlEyeQuads(bool rightEye, int slot) {
  OpenGlViewerState& g = openGlViewer();
  ViewPaneState& v = view();
  const bool panorama = shell().panoramaMode == 1;
  const int T = std::max(g.maxTextureSize, 1);
  const int z = shell().zoomPercent;
  const int dw = z * g.imageWidth / 100, dh = z * g.imageHeight / 100;
  const double tv = double(z) * T / 100.0;  // displayed texture size
  const int cw = g.clientWidth, ch = g.clientHeight;
  auto axis = [&](int displayed, int client, int& scroll, int& maxScroll, Span& main, Span& wrap) {
    maxScroll = displayed - client;
    if (displayed < client) {
      maxScroll = 0;
      scroll = (displayed - client) / 2;
      const double p0 = (client - displayed) / 2;
      main = {p0, p0 + displayed, 0, displayed / tv, true};
      return;
    }
    scroll = panorama ? WrapScroll(scroll, displayed) : std::clamp(scroll, 0, maxScroll);
    main = {0, double(client), scroll / tv, (client + scroll) / tv, true};
    if (panorama && scroll > maxScroll) {
      // The picture continues from its start, one texture pixel per screen pixel.
      const double start = displayed - scroll;
      wrap = {start, double(client), 0, (client - start) / tv, true};
    }
  };
  Span mx, wx, my, wy;
  axis(dw, cw, v.viewScrollX, g.glMaxScrollX, mx, wx);
  axis(dh, ch, v.viewScrollY, g.glMaxScrollY, my, wy);
  const AlignmentValues& a = currentAlignment();
  const int xl = a.alignOffsetX * z / 200, yl = a.alignOffsetY * z / 200;
  const int xr = a.alignOffsetX * z / 100 - xl, yr = a.alignOffsetY * z / 100 - yl;
  const double ds = rightEye ? xr / tv : -xl / tv, dt = rightEye ? yr / tv : -yl / tv;
  // Only the picture's part of the texture is filled: a shifted eye is cut
  // where it leaves the picture, and the window's black shows there.
  const double filledS = std::min(g.imageWidth, T) / double(T), filledT = std::min(g.imageHeight, T) / double(T);
  GlEye eye;
  eye.texture = slot;
  for (const Span* sx : {&mx, &wx})
    for (const Span* sy : {&my, &wy}) {
      if (!sx->present || !sy->present) continue;
      Span x = *sx, y = *sy;
      x.t0 += ds, x.t1 += ds, y.t0 += dt, y.t1 += dt;
      if (!ClipToFilled(x, filledS) || !ClipToFilled(y, filledT)) continue;
      // Rows count from the bottom of the window and of the texture.
      eye.quads.push_back({QRectF(QPointF(x.p0, ch - y.p1), QPointF(x.p1, ch - y.p0)),
                           QRectF(QPointF(x.t0, y.t1), QPointF(x.t1, y.t0))});
    }
  return eye;
}

StereoGlWindow* openGlWindow() { return Viewer() ? Viewer()->window.get() : nullptr; }

int UploadStereoTextures(const PackedDib* left, const PackedDib* right) {
  OpenGlViewer* v = Viewer().get();
  if (!v || !left || !right) return 1;
  UploadTextures(*v, left, right, Fingerprint(left), Fingerprint(right));
  return 1;
}

int CreateOpenGlStereoWindow(MainFrame* frameWindow, const PackedDib* left, const PackedDib* right) {
  {
    // A context of the asked kind must be possible at all.
    if (!StereoGlWindow::ContextAvailable()) {
      platform::MessageBox(frameWindow ? platform::ToWindowRef(frameWindow) : nullptr, "Can't Create A GL Rendering Context.", "ERROR",
                           platform::MB_ICONWARNING);
      return 0;
    }
  }
  DestroyOpenGlWindow();
  auto v = std::make_unique<OpenGlViewer>();
  v->frame = frameWindow;
  v->window = std::make_unique<StereoGlWindow>();
  v->window->setTitle("OpenGL LVA");
  QObject::connect(&v->scrollTimer, &QTimer::timeout, [] { ScrollTurn(); });
  v->scrollTimer.setSingleShot(true);
  StereoGlWindow& w = *v->window;
  w.onKey = ForwardKey;
  w.onMousePress = MousePress;
  w.onMouseMove = MouseMove;
  w.onMouseRelease = MouseRelease;
  // Not inside the window's own event: closing destroys it.
  w.onCloseRequest = [] { QMetaObject::invokeMethod(qApp, [] { CloseByWindowManager(); }, Qt::QueuedConnection); };
  // The drawing process ended under the window: the window goes as with its
  // own close, the frame's view and the pair as they were, and the program says why.
  w.onEnded = [](const std::string& reason) {
    const std::string text = StereoGlWindow::EndedText(reason);
    QMetaObject::invokeMethod(
        qApp,
        [text] {
          if (!Viewer()) return;
          CloseByWindowManager();
          platform::MessageBox(shell().mainWindow, text, "Lentiva", platform::MB_ICONERROR);
        },
        Qt::QueuedConnection);
  };
  w.onInitialized = [] {
    OpenGlViewer* viewer = Viewer().get();
    if (!viewer) return;
    FrameState& f = frame();
    f.openGlQuadBuffer = viewer->window->stereoGranted() ? 1 : 0;
    // A window closed before the warning's turn (Esc typed with F8, the
    // frame closing) takes its warning with it: no box comes after it.
    if (!f.openGlQuadBuffer)
      QTimer::singleShot(0, viewer->window.get(), [] {
        // Owned by the window in front, so that the frame does not come over
        // a full-screen picture; the window takes the keys again afterwards.
        OpenGlViewer* open = Viewer().get();
        if (!open) return;
        QWidget* owner = open && open->container && open->container->isWindow() ? open->container : nullptr;
        platform::MessageBox(owner ? platform::ToWindowRef(owner) : shell().mainWindow, LoadResString(2411),
                             LoadResString(2689), platform::MB_ICONWARNING);
        ActivateForKeys();
      });
  };
  openGlViewer().maxTextureSize = TextureSide();
  openGlViewer().helpShown = 0;
  Viewer() = std::move(v);
  UploadStereoTextures(left, right);
  Place();
  frame().openGlWindowOpen = 1;
  Draw();
  NotifyViewerShown(ViewerKind::Nvidia, w, nullptr);
  ActivateForKeys();
  return 1;
}

void DestroyOpenGlWindow() {
  std::unique_ptr<OpenGlViewer>& v = Viewer();
  if (!v) return;
  StopScroll();
  std::unique_ptr<OpenGlViewer> gone = std::move(v);
  gone->window->hide();
  if (gone->follow.area) gone->follow.area->removeEventFilter(&gone->follow);
  if (gone->container) {
    // The container owns the window it embeds.
    gone->window.release();
    delete gone->container;
  }
  frame().openGlWindowOpen = 0;
  view().viewScrollX = view().viewScrollY = 0;
}

void SendOpenGlMessage(int message) {
  if (!Viewer()) return;
  if (message == 1025) openGlViewer().helpShown = (openGlViewer().helpShown + 1) % 2;
  if (message == 1034 || message == 1035) return StartScroll(message == 1035);
  Draw();
}

void InstallStereoViewers() {
  StereoViewers v;
  v.runPageFlip = [](MainFrame& f) { RunPageFlipWindow(FrameViewerContext(f), pairRecords().stereoPair); };
  v.runNvidia = [](MainFrame& f) { RunNvidiaPageFlip(FrameViewerContext(f)); };
  v.runVision3d = [](MainFrame& f) { RunVision3d(FrameViewerContext(f)); };
  v.confirmTextureSize = [](MainFrame& f) {
    const StereoPair& p = pairRecords().stereoPair;
    return ConfirmTextureSize(platform::ToWindowRef(&f), p.left->image.get(), p.right->image.get());
  };
  v.openOpenGl = [](MainFrame& f) {
    StereoPair& p = pairRecords().stereoPair;
    if (!CreateOpenGlStereoWindow(&f, p.left->image.get(), p.right->image.get())) return;
    bool replaced = false;
    for (ImageSlot* slot : {p.left, p.right})
      if (DibPtr smaller = ShrinkDibToTextureSize(slot->image.get())) {
        slot->image = std::move(smaller);
        replaced = true;
      }
    if (replaced) {
      UploadStereoTextures(p.left->image.get(), p.right->image.get());
      SendOpenGlMessage(1024);
      UpdateViewTitleAndStatus(WindowTexts(platform::ToWindowRef(&f)), p, ViewParamsOf(shell(), currentAlignment(), shell().zoomPercent, shell().displayMode), viewState());
    }
  };
  v.closeOpenGl = [] { DestroyOpenGlWindow(); };
  v.replaceOpenGl = [] {
    Place();
    SendOpenGlMessage(1024);
  };
  v.openGlClientSize = [] { return PlacedClientSize(); };
  v.redrawOpenGl = [] { SendOpenGlMessage(1024); };
  v.sendOpenGlMessage = [](int message) { SendOpenGlMessage(message); };
  v.refreshOpenGl = [] { RefreshAfterCommand(); };
  SetStereoViewers(std::move(v));
}

}  // namespace lentiva
