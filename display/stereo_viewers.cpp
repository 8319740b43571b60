#include "display/stereo_viewers.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "core/settings.h"
#include "display/d3d_framework.h"
#include "display/eye_placement.h"
#include "display/gl_probe.h"
#include "display/nvapi.h"
#include "display/screen_saver_block.h"
#include "display/stereo_gl_window.h"
#include "display/viewer_overlay.h"
#include "display/w3d_driver.h"
#include "platform/gui/qt_services.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

ViewerObserver& Observer() {
  static ViewerObserver observer;
  return observer;
}

platform::WindowRef MainWindowRef() { return shell().mainWindow; }

void Message(const std::string& text, const std::string& caption, unsigned flags) {
  platform::MessageBox(MainWindowRef(), text, caption, flags);
}

class ViewerStart;

// A viewer that runs until its window closes: the window, its timers and the
// shared keys and mouse gestures.
class ModalViewer : public ViewerHost {
 public:
  ModalViewer(ViewerKind kind, const ViewerContext& context) : kind_(kind), context_(context), input_(kind, *this) {
    for (int t = 1; t <= 3; ++t)
      QObject::connect(&timers_[t], &QTimer::timeout, &window_, [this, t] { input_.Timer(t); });
    window_.onKey = [this](QKeyEvent* e, bool down) { Key(e, down); };
    auto button = [](QMouseEvent* e) { return e->button() == Qt::RightButton ? MouseButton::Right : MouseButton::Left; };
    window_.onMousePress = [this, button](QMouseEvent* e) {
      input_.MousePress(button(e), int(e->position().x()), int(e->position().y()));
    };
    window_.onMouseMove = [this](QMouseEvent* e) { input_.MouseMove(int(e->position().x()), int(e->position().y())); };
    window_.onMouseRelease = [this, button](QMouseEvent* e) { input_.MouseRelease(button(e)); };
    window_.onMouseDoubleClick = [this, button](QMouseEvent* e) { input_.DoubleClick(button(e)); };
    window_.onWheel = [this](int delta) { input_.Wheel(delta); };
    window_.onCloseRequest = [this] { Close(); };
    // A new size (a window resized, a screen's mode changed) places what is
    // drawn for the page-flip size on the new screen: the drawing does not
    // depend on the window, and drawing it anew at the largest page-flip size
    // takes long on every step of a resize.
    window_.onResized = [this] {
      if (started_ && !closed_) PlaceOnScreen();
    };
    // The drawing process ended (its driver faulted, it was killed, it hung):
    // the viewer closes as a failed start does and says so; the pair is the
    // program's and stays as it was.
    window_.onEnded = [this](const std::string& reason) {
      if (closed_) return;
      endedText_ = StereoGlWindow::EndedText(reason);
      Close();
    };
    window_.setCursor(Qt::BlankCursor);
  }
  ~ModalViewer() override = default;

  void SendCommand(int id) override {
    if (context_.send) context_.send(id);
  }
  void SetTimer(int timer, int ms) override { timers_[timer].start(std::max(ms, 0)); }
  void KillTimer(int timer) override { timers_[timer].stop(); }
  void SetCursor(ViewerCursor c) override {
    window_.setCursor(c == ViewerCursor::Blank ? Qt::BlankCursor
                      : c == ViewerCursor::Hand ? Qt::ClosedHandCursor
                                                : Qt::SizeVerCursor);
  }
  void Close() override {
    if (closed_) return;
    closed_ = true;
    input_.StopAutoScroll();
    for (QTimer& t : timers_) t.stop();
    OnClose();
    window_.hide();
    loop_.quit();
    if (!endedText_.empty()) Message(endedText_, "Lentiva", platform::MB_ICONERROR);
  }

  void Key(QKeyEvent* e, bool down) {
    if (e->isAutoRepeat() && e->key() == Qt::Key_Shift) return;
    const int code = ViewerKeyCode(e->key(), e->modifiers() & Qt::KeypadModifier);
    if (!code) return;
    if (down) input_.KeyDown(code);
    else input_.KeyUp(code);
  }

  // Shows the window full screen, runs `start` from the loop, returns once
  // closed; nothing is shown when the start was cancelled before.
  int Exec(ViewerStart& hold, std::function<void()> start);

 private:
  int RunShown(std::function<void()> start) {
    window_.ShowFullScreenOn(context_.screen);
    if (Observer()) Observer()(kind_, window_, &input_);
    QTimer::singleShot(0, &window_, [this, start] {
      if (!closed_) start();
    });
    if (!closed_) loop_.exec();
    return 0;
  }

 protected:
  virtual void OnClose() {}
  QSize WindowPixels() const {
    return QSize(int(window_.width() * window_.devicePixelRatio()), int(window_.height() * window_.devicePixelRatio()));
  }
  // The side-by-side picture on the screen. With stereo buffers each half goes
  // to its eye's buffer over the whole screen, as a stereo driver shows a
  // tagged picture: its first `pictureRows` rows, the tag row left out;
  // `leftViewFirst` says the left half holds the left view. Without stereo
  // buffers the whole picture is stretched over the screen for both eyes.
  void PresentSideBySide(const QImage& picture, int pictureRows, bool leftViewFirst) {
    if (picture.isNull()) return;
    window_.SetTextureImage(0, picture);
    shown_ = {picture.size(), pictureRows, leftViewFirst};
    PlaceSideBySide();
  }
  // The side-by-side picture already in the texture, placed on the window as
  // it now is.
  void PlaceSideBySide() {
    if (shown_.size.isEmpty()) return;
    const QSize screen = WindowPixels();
    if (!window_.stereoGranted()) {
      GlEye whole = FitTexture(0, shown_.size, screen, false);
      window_.SetEyes(whole, whole);
      return;
    }
    const bool leftViewFirst = shown_.leftViewFirst;
    // From the centre of a half's first texel to the centre of its last: the
    // filtering never reaches the other eye or the tag row.
    const double tw = shown_.size.width(), th = shown_.size.height(), w = std::floor(tw / 2);
    const double rows = std::clamp(shown_.rows, 1, shown_.size.height());
    auto half = [&](int index) {
      GlEye eye;
      eye.texture = 0;
      const QRectF texels(index * w + 0.5, 0.5, std::max(w - 1, 0.0), rows - 1);
      eye.quads.push_back({QRectF(0, 0, screen.width(), screen.height()),
                           QRectF(texels.x() / tw, texels.y() / th, texels.width() / tw, texels.height() / th)});
      return eye;
    };
    window_.SetEyes(half(leftViewFirst ? 0 : 1), half(leftViewFirst ? 1 : 0));
  }
  // The pair's picture at the page-flip size cannot be made (the memory ran
  // out for it or for the eyes built at that size): the viewer says so and
  // closes rather than show a black screen.
  bool CanShow(const QImage& picture, int width, int height) {
    const ViewState& built = viewState();
    if (!picture.isNull() && built.viewLeftImage && built.viewRightImage) return true;
    Close();
    Message(PageFlipViewRefusedText(width, height), "Lentiva", platform::MB_ICONWARNING);
    return false;
  }
  // The stereo buffers are known once the window has its context: a picture
  // presented before then is presented again.
  void RedrawOnceInitialized() {
    window_.onInitialized = [this] {
      if (started_ && !closed_) PlaceOnScreen();
    };
  }
  // Places what is drawn on the window as it now is (its size, its stereo
  // buffers); draws anew where nothing fits.
  virtual void PlaceOnScreen() { Redraw(); }
  // The side-by-side picture for the page-flip size is in the texture: a
  // geometry change only places it again.
  void PlaceSideBySideOrRedraw(int width, int height, int extraRows) {
    if (shown_.size == QSize(2 * width, height + extraRows)) PlaceSideBySide();
    else Redraw();
  }

  // The side-by-side picture last uploaded: its size and how its halves show.
  struct SideBySideShown {
    QSize size;
    int rows = 0;
    bool leftViewFirst = true;
  } shown_;

  ViewerKind kind_;
  ViewerContext context_;
  StereoGlWindow window_;
  ViewerInputController input_;
  QTimer timers_[4];
  QEventLoop loop_;
  bool closed_ = false;
  bool started_ = false;  // the viewer's start ran and did not fail
  std::string endedText_;  // why the drawing process ended under the viewer

  friend class ViewerStart;
};

// From the moment F8 starts a viewer until the viewer is closed, the keys
// are the viewer's wherever they land: a key typed just after F8 reaches the
// frame before the window manager has moved the focus to the viewer, or
// while the viewer is still starting. Esc or Enter typed before the viewer
// is there cancels its start; once it is there they go to it. A close of
// another window of the program - the window manager's, or the program's
// own close of the frame asked for just before F8 - waits until the viewer
// is closed, so that the frame never closes under a viewer's window (the
// program would then stay without a window). Boxes keep their keys.
class ViewerStart : public QObject {
 public:
  ViewerStart(ViewerKind kind, const ViewerContext& context) : frame_(context.frame) {
    qApp->installEventFilter(this);
    if (StartHook()) StartHook()(kind);
  }
  ~ViewerStart() override {
    qApp->removeEventFilter(this);
    for (const QPointer<QObject>& target : closeRequests_)
      if (target) QMetaObject::invokeMethod(target, [target] { CloseWindow(target); }, Qt::QueuedConnection);
  }
  // Esc or Enter came before the viewer was there.
  bool cancelled() const { return cancelled_; }
  void Attach(ModalViewer* viewer) { viewer_ = viewer; }

  static ViewerStartHook& StartHook() {
    static ViewerStartHook hook;
    return hook;
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
        type != QEvent::Close)
      return false;
    if ((viewer_ && receiver == &viewer_->window_) || !(receiver->isWidgetType() || receiver->isWindowType()))
      return false;
    if (QApplication::activeModalWidget()) return false;
    if (type == QEvent::Close) {
      if (!event->spontaneous() && !IsFrame(receiver)) return false;
      if (std::find(closeRequests_.begin(), closeRequests_.end(), receiver) == closeRequests_.end())
        closeRequests_.push_back(receiver);
      event->ignore();
      return true;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::ShortcutOverride) {
      key->accept();  // no shortcut of the frame runs
      return true;
    }
    if (!viewer_) {
      if (type == QEvent::KeyPress && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return ||
                                       key->key() == Qt::Key_Enter))
        cancelled_ = true;
      return true;
    }
    if (!viewer_->closed_) viewer_->Key(key, type == QEvent::KeyPress);
    return true;
  }

 private:
  // The frame as a widget or as its window.
  bool IsFrame(QObject* receiver) const {
    if (!frame_) return false;
    return receiver == frame_ || receiver == frame_->windowHandle();
  }
  // The window a close request was for: a widget's own window closes as
  // the widget.
  static void CloseWindow(QObject* target) {
    if (auto* widget = qobject_cast<QWidget*>(target)) {
      widget->close();
      return;
    }
    auto* window = qobject_cast<QWindow*>(target);
    if (!window) return;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowHandle() == window) {
        w->close();
        return;
      }
    window->close();
  }

  QPointer<QWidget> frame_;
  ModalViewer* viewer_ = nullptr;
  bool cancelled_ = false;
  std::vector<QPointer<QObject>> closeRequests_;
};

int ModalViewer::Exec(ViewerStart& hold, std::function<void()> start) {
  if (hold.cancelled()) return 0;
  hold.Attach(this);
  const int result = RunShown(std::move(start));
  hold.Attach(nullptr);
  return result;
}

// The W3D page-flip viewer: the driver says which surface of the chain serves
// which eye; the back end shows the two eye surfaces.
class W3dViewer : public ModalViewer {
 public:
  W3dViewer(const ViewerContext& context, StereoPair& pair) : ModalViewer(ViewerKind::W3d, context), pair_(pair) {
    window_.setObjectName("W3DWIN");
    window_.setTitle("W3DWindow");
    QObject::connect(&window_, &QWindow::activeChanged, &window_, [this] {
      if (window_.isActive()) wasActive_ = true;
      else if (wasActive_ && modeSet_ && driverRunning_) Close();
    });
  }

  void Start() {
    modeSet_ = false;
    FrameState& f = frame();
    std::string reason;
    if (OpenW3dDriver(&driver_, &reason) != 0) return Fail(W3dDriverNotLoadedText(reason));
    device_ = 0;
    W3dSecondTable* second = driver_->second;
    if (W3dSecondHas(second, offsetof(W3dSecondTable, currentDevice)) && second->currentDevice)
      second->currentDevice(driver_, 0, &device_);
    ReadDisplayInfo();
    caps_ = W3dCaps{};
    auto capsFn = Entry<W3dCapabilitiesFn>(kW3dCapabilities);
    if (!capsFn) return Fail("Le pilote W3D ne donne pas ses capacités : il n'en a pas l'entrée.");
    if (const int code = capsFn(driver_, device_, &caps_); code != 0)
      return Fail("Le pilote W3D n'a pas donné ses capacités : il a répondu par l'erreur " + std::to_string(code) +
                  ".");
    const int surfaceCount = FlipSurfaceCountForCaps(caps_);
    if ((caps_.capsA & 0x40) && f.pageFlipBpp == 16) f.pageFlipBpp = 8;
    if (((caps_.capsA & 0x4) || (caps_.capsB & 0x100)) && f.pageFlipBpp == 8) return Fail();
    // The display mode stays: the surfaces are scaled to the screen. The
    // configured rate is only looked up.
    int rate = 0;
    GetW3dRefreshRate(f.pageFlipWidth, f.pageFlipHeight, f.pageFlipBpp, device_, &rate);
    modeSet_ = true;
    const int W = std::max(f.pageFlipWidth, 1), H = std::max(f.pageFlipHeight, 1);
    chain_ = CreateFlipChain(W, H, surfaceCount);
    if (int(chain_.surfaces.size()) != surfaceCount) return Fail();
    count_ = surfaceCount;
    CollectFlipSurfaces(chain_.surfaces[0].get(), flip_, 4 < count_ ? 4 : count_);
    for (W3dSurface* s : {flip_[0], flip_[1]})
      if (s) s->pixels.fill(Qt::black);
    auto start = Entry<W3dStartFn>(kW3dStart);
    if (start && flip_[0] && flip_[1] && start(driver_, device_, &window_, flip_[0], flip_[1]) == 0) {
      driverRunning_ = true;
      started_ = true;
      clearCount_ = 2;
      DrawPageFlipFrame();
      input_.Start();
    }
    // A driver that does not start leaves a black window that closes normally.
  }

  void Redraw() override {
    clearCount_ = 2;
    DrawPageFlipFrame();
  }
  void DrawScrolled() override { DrawPageFlipFrame(); }

 private:
  template <typename Fn>
  Fn Entry(int index) const {
    return driver_ && driver_->first ? reinterpret_cast<Fn>(driver_->first[index]) : nullptr;
  }

  // The viewer closes, then says why; without a reason of its own, that the
  // colour depth and the page-flip size cannot be used (2635).
  void Fail(std::string reason = {}) {
    failed_ = true;
    failReason_ = std::move(reason);
    QTimer::singleShot(0, &window_, [this] { Close(); });
  }

  // Clears the record and fills it (the desktop mode to restore).
  void ReadDisplayInfo() {
    info_ = W3dDisplayInfo{};
    GetW3dDisplayInfo(&window_, driver_, device_, &info_, window_.screen());
  }

  void DrawPageFlipFrame() {
    if (!flip_[0] || !flip_[1]) return;
    int rightIndex = 1;
    const int W = flip_[0]->pixels.width(), H = flip_[0]->pixels.height();
    frame().fullScreenWidth = W;
    frame().fullScreenHeight = H;
    view().paneClientWidth = W;
    view().paneClientHeight = H;
    const OverlayTexts texts = BuildOverlayTexts(ViewerKind::W3d, CurrentOverlayFacts(ViewerKind::W3d),
                                                 viewerFlags(ViewerKind::W3d));
    auto eyeSurface = Entry<W3dEyeSurfaceFn>(kW3dEyeSurface);
    auto frameEntry = Entry<W3dFrameFn>(kW3dFrame);
    const int left = FindEyeSurface(driver_, device_, flip_, count_, 0);
    DrawPageFlipEye(flip_[left]->pixels, true, clearCount_ > 0, texts);
    if (clearCount_ > 0) --clearCount_;
    // Each eye is taken as drawn: the driver may hand out the same surface again.
    window_.SetTextureImage(0, flip_[left]->pixels);
    if (eyeSurface) eyeSurface(driver_, device_, flip_[left], 1);
    if (!(caps_.capsA & 0x20000) && !(caps_.capsB & 0x40) && count_ == 3 && frameEntry) frameEntry(driver_, device_, 1);
    rightIndex = FindEyeSurface(driver_, device_, flip_, count_, rightIndex);
    DrawPageFlipEye(flip_[rightIndex]->pixels, false, clearCount_ > 0, texts);
    if (clearCount_ > 0) --clearCount_;
    window_.SetTextureImage(1, flip_[rightIndex]->pixels);
    if (eyeSurface) eyeSurface(driver_, device_, flip_[rightIndex], 0);
    if (frameEntry) frameEntry(driver_, device_, 1);
    PlaceOnScreen();
  }
  // The eye surfaces already drawn, on the window as it now is; keeping the
  // aspect, as the display mode is not switched here.
  void PlaceOnScreen() override {
    if (!flip_[0]) return;
    const QSize size = flip_[0]->pixels.size();
    window_.SetEyes(FitTexture(0, size, WindowPixels(), true), FitTexture(1, size, WindowPixels(), true));
  }

  void OnClose() override {
    if (shell().slideShowRunning == 1) shell().slideShowRunning = 0;
    if (driverRunning_ && driver_ && flip_[0] && flip_[1]) {
      driverRunning_ = false;
      if (auto stop = Entry<W3dStartFn>(kW3dStop)) stop(driver_, device_, &window_, flip_[0], flip_[1]);
    }
    if (driver_) {
      auto close = Entry<W3dCloseFn>(kW3dClose);
      if (close) close(driver_);
      else CloseW3dDriver(driver_);
      driver_ = nullptr;
    }
    modeSet_ = false;
    if (failed_) {
      window_.hide();
      Message(failReason_.empty() ? LoadResString(2635) : failReason_, LoadResString(2515), platform::MB_ICONWARNING);
      failed_ = false;
      failReason_.clear();
    }
  }

  StereoPair& pair_;
  W3dDriver* driver_ = nullptr;
  int device_ = 0;
  W3dDisplayInfo info_{};
  W3dCaps caps_;
  W3dChain chain_;
  W3dSurface* flip_[4] = {};
  int count_ = 0;
  int clearCount_ = 2;
  bool modeSet_ = false, driverRunning_ = false, failed_ = false, wasActive_ = false;
  std::string failReason_;
};

// The NVIDIA viewer: the side-by-side picture with the stereo header in its
// last row, stretched over the screen; the framework picks the device.
class NvidiaViewer : public ModalViewer {
 public:
  explicit NvidiaViewer(const ViewerContext& context) : ModalViewer(ViewerKind::Nvidia, context) {
    RedrawOnceInitialized();
  }

  void Start() {
    FrameState& f = frame();
    D3dEnumeration enumeration;
    enumeration.SetPreferredDisplayMode(f.pageFlipWidth, f.pageFlipHeight, f.pageFlipBpp);
    uint32_t result = enumeration.EnumerateD3dDevices({BackEndDriver()});
    D3dDeviceRecord* device = nullptr;
    if (result == 0) result = enumeration.SelectDefaultD3dDevice(&device, 0);
    const int depth = window_.screen() ? window_.screen()->depth() : 24;
    if (result == 0) {
      device->windowed = false;  // InitScene: full screen
      if (textures_.CreateTextureNode("Lentiva", 0, 4, f.pageFlipWidth, f.pageFlipHeight) != 0) {
        // The scene itself cannot be set up: no other device would do better.
        Message("Could not load image.", "Lentiva", platform::MB_ICONERROR);
        Message(FrameworkErrorText(kD3dFail, 1), "Lentiva", platform::MB_ICONERROR);
        Close();
        return;
      }
      bool stereo = false;
      result = CheckFrameworkStart(*device, depth, 1 | 2, &stereo);
    }
    if (result != 0 && device && device->hardware) {
      // A hardware device that cannot start gives way to the software one,
      // which runs in a window.
      Message(FrameworkErrorText(result, 2), "Lentiva", platform::MB_ICONWARNING);
      result = enumeration.SelectDefaultD3dDevice(&device, 1);
      if (result == 0) result = CheckFrameworkStart(*device, depth, 0, nullptr);
      if (result == 0) ShowWindowed();
    }
    if (result != 0) {
      Message(FrameworkErrorText(result, 1), "Lentiva", platform::MB_ICONERROR);
      Close();
      return;
    }
    // Full screen, the screen saver and the monitor's power saving stay away.
    if (!windowed_) screenSaverBlock_ = std::make_unique<ScreenSaverBlock>("Visionneuse stéréo NVIDIA");
    textures_.RestoreTextureNode("Lentiva", device->device);
    started_ = true;
    input_.Start();
    Redraw();
  }

  // The picture only: this viewer's own frame step draws nothing else, so
  // the framework's statistics line never covers the information line.
  void Redraw() override {
    const FrameState& f = frame();
    const int W = std::max(f.pageFlipWidth, 1), H = std::max(f.pageFlipHeight, 1);
    const QImage picture = DrawPairSideBySide(W, H, false);
    // The header takes the picture's last row.
    if (CanShow(picture, W, H)) PresentSideBySide(picture, H - 1, true);
  }
  void PlaceOnScreen() override {
    const FrameState& f = frame();
    PlaceSideBySideOrRedraw(std::max(f.pageFlipWidth, 1), std::max(f.pageFlipHeight, 1), 0);
  }

 private:
  // The one driver of the back end: its screen's modes and the page-flip
  // size (scaled to the screen), at 16, 24 and 32 bits.
  D3dDriverDesc BackEndDriver() const {
    D3dDriverDesc driver;
    driver.description = "display";
    QScreen* screen = window_.screen();
    const QSize size = screen ? screen->size() * screen->devicePixelRatio() : QSize(1024, 768);
    const bool stereo = StereoGlWindow::StereoVisualAvailable();
    for (int bpp : {16, 24, 32}) {
      driver.modes.push_back({size.width(), size.height(), bpp, stereo});
      if (frame().pageFlipWidth > 0 && QSize(frame().pageFlipWidth, frame().pageFlipHeight) != size)
        driver.modes.push_back({frame().pageFlipWidth, frame().pageFlipHeight, bpp, stereo});
    }
    D3dDeviceDesc device;
    const bool software = SoftwareRenderer();
    device.description = stereo ? "OpenGL, stéréo quad-buffer" : "OpenGL, sans pilote stéréo";
    device.type = software ? D3dDeviceType::Software : D3dDeviceType::Hal;
    device.hardware = !software;
    device.maxTextureWidth = device.maxTextureHeight = window_.maxTextureSize();
    driver.devices.push_back(device);
    if (!software) {
      // The fallback of a hardware device that cannot start.
      device.description = "OpenGL, dans une fenêtre";
      device.type = D3dDeviceType::Software;
      device.hardware = false;
      driver.devices.push_back(device);
    }
    return driver;
  }
  // As the probe found the renderer that ContextAvailable asked for.
  static bool SoftwareRenderer() {
    const GlProbeAnswer* last = LastGlProbeAnswer();
    return !last || last->software;
  }
  void OnClose() override {
    viewerShared().viewerSlideShowRunning = 0;
    textures_.DestroyTextureNode("Lentiva");
    screenSaverBlock_.reset();
  }
  // The page-flip size in a window of the desktop.
  void ShowWindowed() {
    const FrameState& f = frame();
    windowed_ = true;
    window_.showNormal();
    window_.setMinimumSize(QSize(100, 100));
    window_.resize(std::max(f.pageFlipWidth, 100), std::max(f.pageFlipHeight, 100));
    window_.requestActivate();
  }

  D3dTextureList textures_;
  bool windowed_ = false;
  std::unique_ptr<ScreenSaverBlock> screenSaverBlock_;
};

// The 3D Vision viewer: the side-by-side picture (right view left) with one
// extra row of 0xFF holding the header; with stereo buffers each view goes
// to its eye, else the picture is stretched over the screen.
class Vision3dViewer : public ModalViewer {
 public:
  explicit Vision3dViewer(const ViewerContext& context) : ModalViewer(ViewerKind::Vision3d, context) {
    window_.setTitle("LVA 3D Vision");
    RedrawOnceInitialized();
  }

  // The NVAPI checks; false ends the start.
  static bool CheckStereo() {
    NvApi& api = nvApi();
    const int status = api.Initialize();
    if (status != kNvApiOk) {
      Message(api.GetErrorMessage(status), "Unable to initialize NVAPI", platform::MB_ICONERROR);
      return true;
    }
    bool enabled = false;
    if (api.StereoIsEnabled(&enabled) != kNvApiOk) {
      Message("Stereo is not available\nMake sure the stereo driver is installed correctly", "Stereo not available",
              platform::MB_ICONERROR);
      return false;
    }
    if (!enabled) {
      Message("Stereo is available but not enabled\nLet's enable it", "Stereo not enabled", platform::MB_ICONWARNING);
      api.StereoEnable();
    }
    api.StereoCreateDefaultProfileKey();
    return true;
  }

  void Start() {
    started_ = true;
    input_.Start();
    Redraw();
  }
  void Redraw() override {
    const FrameState& f = frame();
    const int W = std::max(f.pageFlipWidth, 1), H = std::max(f.pageFlipHeight, 1);
    const QImage picture = DrawPairSideBySide(W, H, true);
    if (CanShow(picture, W, H)) PresentSideBySide(picture, H, false);
  }
  void PlaceOnScreen() override {
    const FrameState& f = frame();
    PlaceSideBySideOrRedraw(std::max(f.pageFlipWidth, 1), std::max(f.pageFlipHeight, 1), 1);
  }
  void OnClose() override { viewerShared().viewerSlideShowRunning = 0; }
};

}  // namespace

std::string PageFlipViewRefusedText(int width, int height) {
  return "La vue stéréo ne peut pas être affichée : la mémoire ne suffit pas pour une image de " +
         std::to_string(width) + " x " + std::to_string(height) +
         " pixels par œil. Choisissez une résolution plus petite (Page-flip Setup).";
}

void SetViewerObserver(ViewerObserver observer) { Observer() = std::move(observer); }

void NotifyViewerShown(ViewerKind kind, StereoGlWindow& window, ViewerInputController* input) {
  if (Observer()) Observer()(kind, window, input);
}

ViewerContext FrameViewerContext(MainFrame& f) {
  ViewerContext c;
  c.send = [&f](int id) { f.bus().Send(id); };
  c.screen = f.screen();
  c.frame = &f;
  return c;
}

void SetViewerStartHook(ViewerStartHook hook) { ViewerStart::StartHook() = std::move(hook); }

int RunPageFlipWindow(const ViewerContext& context, StereoPair& pair) {
  ViewerStart start(ViewerKind::W3d, context);
  if (start.cancelled()) return 1;
  // No window can show the eyes: the viewer's start fails.
  if (!StereoGlWindow::ContextAvailable()) {
    Message(LoadResString(2635), LoadResString(2515), platform::MB_ICONWARNING);
    return 1;
  }
  W3dViewer viewer(context, pair);
  viewer.Exec(start, [&viewer] { viewer.Start(); });
  return 1;
}

int RunNvidiaPageFlip(const ViewerContext& context) {
  ViewerStart start(ViewerKind::Nvidia, context);
  if (start.cancelled()) return 0;
  if (!StereoGlWindow::ContextAvailable()) {
    Message(FrameworkErrorText(0x82000004, 1), "Lentiva", platform::MB_ICONERROR);  // no device can be made
    return 0;
  }
  NvidiaViewer viewer(context);
  return viewer.Exec(start, [&viewer] { viewer.Start(); });
}

int RunVision3d(const ViewerContext& context) {
  ViewerStart start(ViewerKind::Vision3d, context);
  if (start.cancelled()) return 0;
  if (!Vision3dViewer::CheckStereo()) return 0;
  if (!StereoGlWindow::ContextAvailable()) {
    Message("Failed to create D3D Device.", "LVA 3D Vision Error", platform::MB_ICONERROR);
    return 0;
  }
  Vision3dViewer viewer(context);
  return viewer.Exec(start, [&viewer] { viewer.Start(); });
}

}  // namespace lentiva
