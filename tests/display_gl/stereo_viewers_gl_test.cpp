// The viewers on a real X display (Mesa's software OpenGL, no stereo
// buffers): each opens full screen, draws both eyes - read back from the
// buffer before each swap - and closes on its key. The eye pictures are kept
// in the build folder's artifacts/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>
#include <QScreen>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <map>

#include "core/settings.h"
#include "display/d3d_framework.h"
#include "display/gl_probe.h"
#include "display/gl_viewer_child.h"
#include "display/gl_viewer_protocol.h"
#include "display/program_child.h"
#include "display/nvapi.h"
#include "display/stereo_gl_window.h"
#include "display/stereo_viewers.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_container.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Mesa's software driver stays loaded, so that the leak checker can name the
// allocations it keeps until the end (see lsan_suppressions.txt).
const bool kDriverKept = [] {
  for (const char* name : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libGLX_mesa.so.0"})
    dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  return true;
}();

DibPtr Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  DibPtr d = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = DibRow(d.get(), y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return d;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The processes this one started that are still there, ended or not (an
// unreaped child shows here too).
std::vector<pid_t> OwnChildren() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = pid_t(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
      children.push_back(pid);
  }
  closedir(proc);
  return children;
}

// The bytes of an eye of the pair.
std::vector<uint8_t> Pixels(const PackedDib* dib) {
  if (!dib) return {};
  std::vector<uint8_t> bytes;
  for (int y = 0; y < GetDibHeight(dib); ++y)
    bytes.insert(bytes.end(), DibRow(dib, y), DibRow(dib, y) + 3 * GetDibWidth(dib));
  return bytes;
}

// The drawing process fails on purpose where it makes its context, while it lives.
struct DrawingFault {
  explicit DrawingFault(const char* how) { setenv("LENTIVA_GL_VIEWER_FAULT", how, 1); }
  ~DrawingFault() { unsetenv("LENTIVA_GL_VIEWER_FAULT"); }
};

void Keep(const QImage& image, const std::string& name) { image.save(QString(LENTIVA_ARTIFACTS_DIR "/") + name.c_str()); }

// Red, green, blue of a read-back pixel.
std::tuple<int, int, int> At(const QImage& image, double fx, double fy) {
  const QRgb p = image.pixel(int(image.width() * fx), int(image.height() * fy));
  return {qRed(p), qGreen(p), qBlue(p)};
}
const std::tuple<int, int, int> kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0};

class GlViewers : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    viewerFlags(ViewerKind::W3d) = {};
    viewerFlags(ViewerKind::Nvidia) = {};
    frame().pageFlipWidth = 320;
    frame().pageFlipHeight = 240;
    frame().pageFlipBpp = 32;
    viewState().viewLeftImage = Solid(320, 240, 255, 0, 0);
    viewState().viewRightImage = Solid(320, 240, 0, 0, 255);
    previous = platform::SetMessageBoxHandler(
        [this](platform::WindowRef, const std::string& text, const std::string& caption, unsigned) {
          boxes.push_back(caption + ": " + text);
          return int(platform::IDOK);
        });
  }
  void TearDown() override {
    SetViewerObserver(nullptr);
    platform::SetMessageBoxHandler(previous);
    test::ResetProgramState();
  }
  // Reads eyes until both were seen `frames` times (or `ready` says so), then presses `key`.
  void ReadEyesThenPress(int key, int frames = 2, std::function<bool()> ready = nullptr) {
    SetViewerObserver([this, key, frames, ready](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
      window.onEyeRead = [this](int eye, const QImage& buffer) {
        eyes[eye] = buffer;
        order.push_back(eye);
        granted = window_ ? window_->stereoGranted() : false;
      };
      window_ = &window;
      auto* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, &window, [this, input, key, frames, ready, poll] {
        const bool seen = ready ? ready()
                                : std::count(order.begin(), order.end(), 0) >= frames &&
                                      std::count(order.begin(), order.end(), 1) >= frames;
        if ((seen || ++ticks > 300) && input) {
          poll->stop();
          window_->onEyeRead = nullptr;
          input->KeyDown(key);
        }
      });
      poll->start(50);
    });
  }
  // A red left and blue right eye of 256 x 192 for the OpenGL window, whose
  // frames are recorded.
  void OpenGlPairRecordingEyes() {
    PairRecords& p = pairRecords();
    p.slotRecordA.image = Solid(256, 192, 255, 0, 0);
    p.slotRecordB.image = Solid(256, 192, 0, 0, 255);
    p.slotRecordA.loaded = p.slotRecordB.loaded = 1;
    frame().leftLoaded = frame().rightLoaded = 1;
    frame().nVidia = 2;
    frame().nTSize = 0;
    SetViewerObserver([this](ViewerKind, StereoGlWindow& window, ViewerInputController*) {
      window.onEyeRead = [this](int eye, const QImage& buffer) {
        eyes[eye] = buffer;
        order.push_back(eye);
      };
    });
  }
  // F8 on the recording pair: the OpenGL window once it has drawn both eyes,
  // or null.
  StereoGlWindow* OpenRecordingWindow(test::TestFrame& t) {
    OpenGlPairRecordingEyes();
    t.window->bus().Send(2017);
    EXPECT_EQ(frame().openGlWindowOpen, 1);
    StereoGlWindow* window = openGlWindow();
    if (!window || !WaitUntil([&] { return window->initialized() && order.size() >= 2; })) return nullptr;
    return window;
  }
  platform::MessageBoxHandler previous;
  std::vector<std::string> boxes;
  std::map<int, QImage> eyes;
  std::vector<int> order;
  StereoGlWindow* window_ = nullptr;
  bool granted = false;
  int ticks = 0;
};

// The fake W3D driver named by the setting, set up as a plain page-flip
// driver; its module, for dlclose once the test is done.
void* LoadFakeW3dDriver() {
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  void* module = dlopen(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", RTLD_NOW | RTLD_LOCAL);
  if (module)
    reinterpret_cast<void (*)(uint32_t, uint32_t, int, int, int, int, uint32_t)>(dlsym(module, "FakeW3dSetup"))(
        0x20000, 0, 1, 0, 0, 0, 0);
  return module;
}

TEST_F(GlViewers, W3dViewerDrawsEachEyeIntoTheSurfaceTheDriverGivesAndClosesOnEsc) {
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  void* module = dlopen(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(module);
  auto setup = reinterpret_cast<void (*)(uint32_t, uint32_t, int, int, int, int, uint32_t)>(dlsym(module, "FakeW3dSetup"));
  auto calls = reinterpret_cast<const char* (*)()>(dlsym(module, "FakeW3dCalls"));
  setup(0x20000, 0, 1, 0, 0, 0, 0);  // three surfaces
  viewerFlags(ViewerKind::W3d).infoShown = 1;
  ReadEyesThenPress(vk::kEscape);
  RunPageFlipWindow({}, pairRecords().stereoPair);
  ASSERT_TRUE(eyes.count(0) && eyes.count(1));
  Keep(eyes[0], "w3d_left_eye.png");
  Keep(eyes[1], "w3d_right_eye.png");
  EXPECT_FALSE(granted) << "llvmpipe grants no stereo here: the eyes alternate";
  EXPECT_EQ(At(eyes[0], 0.5, 0.5), kRed);
  EXPECT_EQ(At(eyes[1], 0.5, 0.5), kBlue);
  EXPECT_EQ(At(eyes[0], 0.5, 0.02), kBlack) << "4:3 surface on a 5:4 screen: aspect kept";
  EXPECT_EQ(At(eyes[0], 0.02, 0.5), kRed);
  const std::string log = calls();
  EXPECT_TRUE(log.starts_with("fill;caps:0;start:0:PB;eye:P:1;eye:B:0;frame:1;")) << log;
  EXPECT_TRUE(log.ends_with("stop:0;release;")) << log;
  EXPECT_TRUE(boxes.empty());

  // A driver whose capabilities cannot be read: the window closes, then the
  // driver's own answer.
  setup(0, 0, 1, 0, 1, 0, 0);
  ReadEyesThenPress(vk::kEscape);
  RunPageFlipWindow({}, pairRecords().stereoPair);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Attention: Le pilote W3D n'a pas donné ses capacités : il a répondu par l'erreur 1.");

  // A driver that cannot be loaded at all: the file and the loader's reason.
  const std::string empty = test::FreshFolder("w3d-empty");
  { std::ofstream(empty + "W3D_DD.so"); }
  WriteSettingString("W3DDriver", empty);
  ReadEyesThenPress(vk::kEscape);
  {
    // The fake driver stays in memory and answers to the descriptor names it
    // was loaded under: the empty file is opened under a number not used yet.
    std::vector<int> held;
    for (int i = 0; i < 64; ++i) held.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    RunPageFlipWindow({}, pairRecords().stereoPair);
    for (int fd : held) ::close(fd);
  }
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "Attention: Le pilote W3D n'a pas pu être chargé : le fichier " + empty +
                          "W3D_DD.so : file too short.");

  // 2635 stays for what it says: a colour depth the driver cannot flip.
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  setup(0x4, 0, 1, 0, 0, 0, 0);
  frame().pageFlipBpp = 8;
  ReadEyesThenPress(vk::kEscape);
  RunPageFlipWindow({}, pairRecords().stereoPair);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[2].starts_with("Attention: Impossible d'afficher un fichier.")) << boxes[2];
  frame().pageFlipBpp = 32;
  WriteSettingString("W3DDriver", "");
  dlclose(module);
}

// Keys typed with F8 can reach the frame while the page-flip viewer starts,
// before the window manager has moved the focus: they are the viewer's (Esc
// closes the viewer, not the program), and a window manager's close of the
// frame then waits until the viewer is closed.
TEST_F(GlViewers, KeysAndACloseThatReachTheFrameDuringAViewersStartWaitForTheViewer) {
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  void* module = dlopen(LENTIVA_FAKE_W3D_DIR "/W3D_DD.so", RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(module);
  auto setup = reinterpret_cast<void (*)(uint32_t, uint32_t, int, int, int, int, uint32_t)>(dlsym(module, "FakeW3dSetup"));
  setup(0x20000, 0, 1, 0, 0, 0, 0);
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  frame().nVidia = 0;
  MainFrame& f = *t.window;
  KeyRouter keys(f);
  bool leftOpen = false;
  // `during` runs once the viewer's window is shown, then the event loop runs
  // inside the start, as it does while a large pair is drawn for it.
  auto startWith = [&](std::function<void(ViewerInputController*)> during) {
    SetViewerObserver([&leftOpen, during](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
      // Should the keys go astray the viewer still ends, and the test says so.
      QTimer::singleShot(15000, &window, [&leftOpen, input] {
        leftOpen = true;
        input->KeyDown(vk::kEscape);
      });
      during(input);
      QApplication::processEvents();
    });
  };

  startWith([&](ViewerInputController*) {
    QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
  });
  f.bus().Send(2017);
  QApplication::processEvents();
  EXPECT_FALSE(leftOpen) << "Esc did not close the viewer";
  EXPECT_TRUE(f.isVisible()) << "the frame was closed under the viewer";
  EXPECT_EQ(frame().pageFlipViewerActive, 0);

  bool shownDuring = false;
  startWith([&](ViewerInputController* input) {
    QCloseEvent close;  // as the window manager's close box or Alt+F4 delivers it
    QSpontaneKeyEvent::setSpontaneous(&close);
    qApp->notify(f.windowHandle(), &close);
    QApplication::processEvents();
    shownDuring = f.isVisible();
    input->KeyDown(vk::kEscape);
  });
  f.bus().Send(2017);
  EXPECT_FALSE(leftOpen);
  EXPECT_TRUE(shownDuring) << "the frame was closed under the viewer";
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); })) << "the close comes once the viewer is closed";
  SetViewerObserver(nullptr);
  WriteSettingString("W3DDriver", "");
  dlclose(module);
}

// F8 and Esc typed at once on a loaded machine: Esc may reach the frame while
// the viewer is still starting, or even before F8's command ran (the frame
// then asked for its own close). Either Esc cancels the start, or the viewer
// comes up and the frame's close waits for it; the frame never closes while
// a viewer's window is shown (the program would stay without a window).
TEST_F(GlViewers, EscTypedWithF8CancelsTheStartOrClosesTheProgramOnlyOnceTheViewerIsGone) {
  void* module = LoadFakeW3dDriver();
  ASSERT_TRUE(module);
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  frame().pageFlipWidth = 320;  // the frame read its own settings
  frame().pageFlipHeight = 240;
  frame().pageFlipBpp = 32;
  MainFrame& f = *t.window;
  KeyRouter keys(f);
  bool shown = false;
  bool closedUnderAViewer = false;
  // Watches the frame: it may not hide while F8 runs a viewer, starting or shown.
  struct HideWatch : QObject {
    std::function<void()> onHide;
    bool queuedCallRan = false;  // the frame's own close is asked for by a queued call
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Hide && onHide) onHide();
      if (e->type() == QEvent::MetaCall) queuedCallRan = true;
      return false;
    }
  } watch;
  watch.onHide = [&] { closedUnderAViewer = closedUnderAViewer || frame().pageFlipViewerActive == 1; };
  f.installEventFilter(&watch);
  auto press = [&f](Qt::Key key) {
    QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(&f, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
  };

  // Esc while the start takes its time: the start is cancelled, the frame stays.
  for (int driver : {0, 1, 3}) {
    SCOPED_TRACE(driver);
    frame().nVidia = driver;
    boxes.clear();
    shown = false;
    SetViewerObserver([&](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
      shown = true;
      QTimer::singleShot(15000, &window, [input] { input->KeyDown(vk::kEscape); });  // should Esc go astray
    });
    bool blocked = false;
    SetViewerStartHook([&](ViewerKind) {
      blocked = true;
      press(Qt::Key_Escape);
      QApplication::processEvents();
    });
    f.bus().Send(2017);
    SetViewerStartHook(nullptr);
    EXPECT_TRUE(blocked);
    EXPECT_FALSE(shown) << "the viewer came up after Esc";
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(frame().pageFlipViewerActive, 0);
    QApplication::processEvents();
    EXPECT_TRUE(f.isVisible()) << "Esc reached the frame after the viewer";
  }

  // Esc handled by the plain frame just before F8's command: the frame's
  // close, already asked for, comes once the viewer is closed; the program ends.
  frame().nVidia = 1;
  shown = false;
  boxes.clear();
  watch.queuedCallRan = false;
  SetViewerObserver([&](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
    shown = true;
    // The viewer is closed once the frame's close, asked for before, came.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&watch, input, poll, ticks = 0]() mutable {
      if (!watch.queuedCallRan && ++ticks < 750) return;
      poll->stop();
      input->KeyDown(vk::kEscape);
    });
    poll->start(20);
  });
  bool started = false;
  SetViewerStartHook([&](ViewerKind) {
    started = true;
    QApplication::processEvents();  // the start takes its time
  });
  press(Qt::Key_Escape);
  press(Qt::Key_F8);
  QApplication::processEvents();
  EXPECT_TRUE(started);
  EXPECT_TRUE(shown) << "the viewer came up";
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); })) << "the frame's close was lost";
  EXPECT_FALSE(closedUnderAViewer) << "the frame closed while the viewer's window showed";
  EXPECT_EQ(frame().pageFlipViewerActive, 0);
  SetViewerStartHook(nullptr);
  SetViewerObserver(nullptr);
  f.removeEventFilter(&watch);
  WriteSettingString("W3DDriver", "");
  dlclose(module);
}

// The OpenGL window closed just as it was first drawn (F8 then Esc at once,
// which closes the program as in the plain window): its warning about the
// missing quad buffers does not come after it.
TEST_F(GlViewers, OpenGlWindowClosedAsItStartsLeavesNoWarningBehind) {
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  bool initialized = false;
  SetViewerObserver([&initialized](ViewerKind, StereoGlWindow& window, ViewerInputController*) {
    std::function<void()> own = window.onInitialized;
    window.onInitialized = [own, &initialized] {
      initialized = true;
      QMetaObject::invokeMethod(qApp, [] { CloseOpenGlViewer(); }, Qt::QueuedConnection);
      if (own) own();
    };
  });
  t.window->bus().Send(2017);
  ASSERT_TRUE(WaitUntil([&] { return initialized && frame().openGlWindowOpen == 0; }));
  QApplication::processEvents();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  SetViewerObserver(nullptr);
}

// The side-by-side viewers draw one picture for both eyes: it shows once, and
// nothing alternates.
TEST_F(GlViewers, NvidiaViewerStretchesTheSideBySidePicture) {
  ReadEyesThenPress(vk::kReturn, 0, [this] { return eyes.count(0) && At(eyes[0], 0.25, 0.5) == kRed; });
  RunNvidiaPageFlip({});
  ASSERT_TRUE(eyes.count(0));
  Keep(eyes[0], "nvidia_frame.png");
  EXPECT_EQ(At(eyes[0], 0.25, 0.5), kRed);
  EXPECT_EQ(At(eyes[0], 0.75, 0.5), kBlue);
  EXPECT_EQ(eyes[0], eyes[1]) << "one picture for both eyes";
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
}

// A page-flip size whose side-by-side picture is wider than the largest
// texture still shows both views (scaled to the texture), not a black screen.
TEST_F(GlViewers, NvidiaPictureWiderThanTheLargestTextureStillShows) {
  int largest = 0;
  {
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    QOffscreenSurface surface;
    surface.create();
    ASSERT_TRUE(context.makeCurrent(&surface));
    context.functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  }
  ASSERT_GT(largest, 0);
  frame().pageFlipWidth = largest / 2 + 64;
  frame().pageFlipHeight = 64;
  viewState().viewLeftImage = Solid(frame().pageFlipWidth, 64, 255, 0, 0);
  viewState().viewRightImage = Solid(frame().pageFlipWidth, 64, 0, 0, 255);
  ReadEyesThenPress(vk::kReturn, 0, [this] { return eyes.count(0) && At(eyes[0], 0.25, 0.5) == kRed; });
  RunNvidiaPageFlip({});
  ASSERT_TRUE(eyes.count(0));
  EXPECT_EQ(At(eyes[0], 0.25, 0.5), kRed);
  EXPECT_EQ(At(eyes[0], 0.75, 0.5), kBlue);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0]);
}

// A viewer window given another size (a window resized, a screen's mode
// changed) draws the pair again for that size: each half still fills its half.
TEST_F(GlViewers, ResizedViewerDrawsThePairForItsNewSize) {
  bool resized = false;
  int wanted = 0;
  ReadEyesThenPress(vk::kReturn, 0, [&] {
    if (!eyes.count(0) || At(eyes[0], 0.25, 0.5) != kRed) return false;
    if (!resized) {
      resized = true;
      wanted = int(400 * window_->devicePixelRatio());
      window_->resize(400, 300);
      return false;
    }
    return eyes[0].width() == wanted && At(eyes[0], 0.75, 0.5) == kBlue;
  });
  RunNvidiaPageFlip({});
  ASSERT_TRUE(resized);
  ASSERT_TRUE(eyes.count(0));
  EXPECT_EQ(eyes[0].width(), wanted) << "a frame drawn for the new size";
  EXPECT_EQ(At(eyes[0], 0.25, 0.5), kRed);
  EXPECT_EQ(At(eyes[0], 0.75, 0.5), kBlue);
}

// A new window size only places the side-by-side picture again: it is drawn
// for the page-flip size, whatever the window's, so a resize at the largest
// page-flip size does not draw it anew (the views changed underneath without
// a redraw are not picked up by a resize).
TEST_F(GlViewers, ResizeReusesTheDrawnSideBySidePicture) {
  bool resized = false;
  int wanted = 0;
  ReadEyesThenPress(vk::kReturn, 0, [&] {
    if (!eyes.count(0) || At(eyes[0], 0.25, 0.5) != kRed) return false;
    if (!resized) {
      resized = true;
      viewState().viewLeftImage = Solid(320, 240, 0, 255, 0);
      wanted = int(400 * window_->devicePixelRatio());
      window_->resize(400, 300);
      return false;
    }
    return eyes[0].width() == wanted;
  });
  RunNvidiaPageFlip({});
  ASSERT_TRUE(resized);
  ASSERT_TRUE(eyes.count(0));
  EXPECT_EQ(eyes[0].width(), wanted) << "a frame placed for the new size";
  EXPECT_EQ(At(eyes[0], 0.25, 0.5), kRed) << "the picture already drawn";
  EXPECT_EQ(At(eyes[0], 0.75, 0.5), kBlue);
}

struct FakeNvApi : NvApi {
  int Initialize() override { return 0; }
  std::string GetErrorMessage(int) override { return "?"; }
  int StereoIsEnabled(bool* enabled) override {
    *enabled = false;
    return answer;
  }
  int StereoEnable() override { return ++enables, 0; }
  int StereoCreateDefaultProfileKey() override { return 0; }
  int answer = 0, enables = 0;
};

TEST_F(GlViewers, Vision3dViewerWithoutNvapiShowsTheRightViewLeft) {
  ReadEyesThenPress(vk::kEscape, 0, [this] { return eyes.count(0) && At(eyes[0], 0.25, 0.5) == kBlue; });
  RunVision3d({});
  ASSERT_EQ(boxes.size(), 1u);
  // The caption is NVAPI's; the text is the program's own, in its language.
  EXPECT_EQ(boxes[0], "Unable to initialize NVAPI: Cet écran n'offre pas de mode OpenGL stéréo (quad-buffer) : la paire "
                      "est affichée côte à côte.");
  ASSERT_TRUE(eyes.count(0));
  Keep(eyes[0], "vision3d_frame.png");
  EXPECT_EQ(At(eyes[0], 0.25, 0.5), kBlue);
  EXPECT_EQ(At(eyes[0], 0.75, 0.5), kRed);

  FakeNvApi fake;
  SetNvApi(&fake);
  fake.answer = -1;
  boxes.clear();
  EXPECT_EQ(RunVision3d({}), 0);
  EXPECT_EQ(boxes, std::vector<std::string>{
                       "Stereo not available: Stereo is not available\nMake sure the stereo driver is installed correctly"});
  fake.answer = 0;
  boxes.clear();
  eyes.clear();
  order.clear();
  ReadEyesThenPress(vk::kEscape, 0, [this] { return eyes.count(0) && At(eyes[0], 0.25, 0.5) == kBlue; });
  RunVision3d({});
  EXPECT_EQ(fake.enables, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"Stereo not enabled: Stereo is available but not enabled\nLet's enable it"});
  SetNvApi(nullptr);
}

// Eyes that could not be built at the page-flip size (the memory ran out for
// them): each side-by-side viewer closes by itself and says why, rather than
// stay on a black screen. Esc comes only if it does not.
TEST_F(GlViewers, SideBySideViewersSayWhenTheirPictureCannotBeMade) {
  viewState().viewLeftImage.reset();
  viewState().viewRightImage.reset();
  FakeNvApi fake;
  SetNvApi(&fake);
  for (const char* viewer : {"nvidia", "vision3d"}) {
    SCOPED_TRACE(viewer);
    boxes.clear();
    ticks = 0;
    ReadEyesThenPress(vk::kEscape, 0, [] { return false; });
    if (viewer == std::string("nvidia")) RunNvidiaPageFlip({});
    else RunVision3d({});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Lentiva: " + PageFlipViewRefusedText(320, 240));
    EXPECT_LT(ticks, 300) << "closed by itself";
  }
  SetNvApi(nullptr);
}

// On a stereo visual both side-by-side viewers give the left view to the left
// buffer and the right view to the right one, each over the whole screen, with
// no box. Mesa grants no stereo visual here: the window is told it has stereo
// buffers, and each eye is read back as it was drawn.
TEST_F(GlViewers, SideBySideViewersPutEachViewIntoItsBufferOnAStereoVisual) {
  StereoGlWindow::ForceStereoBuffers(true);
  viewerFlags(ViewerKind::Vision3d) = {};
  for (const char* viewer : {"nvidia", "vision3d"}) {
    eyes.clear();
    order.clear();
    boxes.clear();
    ticks = 0;
    granted = false;
    ReadEyesThenPress(vk::kEscape, 0, [this] {
      return eyes.count(0) && eyes.count(1) && At(eyes[0], 0.5, 0.5) == kRed && At(eyes[1], 0.5, 0.5) == kBlue;
    });
    if (viewer == std::string("nvidia")) RunNvidiaPageFlip({});
    else RunVision3d({});
    ASSERT_TRUE(eyes.count(0) && eyes.count(1)) << viewer;
    Keep(eyes[0], std::string(viewer) + "_stereo_left_buffer.png");
    Keep(eyes[1], std::string(viewer) + "_stereo_right_buffer.png");
    EXPECT_TRUE(granted) << viewer;
    for (double x : {0.1, 0.5, 0.9}) {
      EXPECT_EQ(At(eyes[0], x, 0.5), kRed) << viewer << " left buffer at " << x;
      EXPECT_EQ(At(eyes[1], x, 0.5), kBlue) << viewer << " right buffer at " << x;
    }
    EXPECT_EQ(At(eyes[0], 0.5, 0.99), kRed) << viewer << ": the tag row is not shown";
    if (viewer == std::string("nvidia")) {
      // The viewer's frame step draws no statistics line over either buffer.
      auto shows = [](const QImage& buffer, QRgb colour) {
        for (int y = 0; y < 20; ++y)
          for (int x = 0; x < 200; ++x)
            if ((buffer.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
      };
      EXPECT_FALSE(shows(eyes[0], qRgb(255, 0, 255)));
      EXPECT_FALSE(shows(eyes[1], qRgb(255, 255, 0)));
    }
    EXPECT_TRUE(boxes.empty()) << viewer << ": " << (boxes.empty() ? "" : boxes[0]);
  }
  StereoGlWindow::ForceStereoBuffers(false);
}

TEST_F(GlViewers, OpenGlWindowWarnsWithoutQuadBuffersAlternatesTheEyesAndF8ClosesIt) {
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  t.window->bus().Send(2017);
  ASSERT_EQ(frame().openGlWindowOpen, 1);
  ASSERT_TRUE(WaitUntil([this] { return order.size() >= 6; }));
  ASSERT_TRUE(WaitUntil([this] { return !boxes.empty(); }, 3000));
  EXPECT_EQ(boxes[0], "Confirmation: " + LoadResString(2411));
  EXPECT_EQ(frame().openGlQuadBuffer, 0);
  for (size_t i = 1; i < order.size(); ++i) ASSERT_NE(order[i], order[i - 1]) << "one eye per swap";
  Keep(eyes[0], "opengl_left_eye.png");
  Keep(eyes[1], "opengl_right_eye.png");
  // The window covers the view; the 256 x 192 eyes sit centred at 100 %.
  EXPECT_EQ(At(eyes[0], 0.5, 0.5), kRed);
  EXPECT_EQ(At(eyes[1], 0.5, 0.5), kBlue);
  EXPECT_EQ(At(eyes[0], 0.01, 0.01), kBlack);
  // Swapped eyes: the first frame of a pair shows the right texture.
  shell().eyesSwapped = 1;
  SendOpenGlMessage(1024);
  order.clear();
  ASSERT_TRUE(WaitUntil([this] { return order.size() >= 4; }));
  EXPECT_EQ(At(eyes[0], 0.5, 0.5), kBlue);
  SetViewerObserver(nullptr);
  t.window->bus().Send(2017);  // F8
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  EXPECT_EQ(openGlWindow(), nullptr);
}

// The window follows the frame's view and the full-screen toggle by changing
// its size: the same window and context, the textures kept.
TEST_F(GlViewers, OpenGlWindowResizesWithTheFrameAndTheFullScreenToggle) {
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  const pid_t drawing = window->drawingProcess();
  ASSERT_GT(drawing, 0);
  QWidget* area = t.window->centralWidget();
  // Shows the frame drawn for the window's size: centred eyes, black around.
  auto drawnAt = [&](QSize size) {
    order.clear();
    eyes.clear();
    return WaitUntil([&] {
      return eyes.count(0) && eyes.count(1) && eyes[0].size() == size && eyes[1].size() == size &&
             At(eyes[0], 0.5, 0.5) == kRed && At(eyes[1], 0.5, 0.5) == kBlue && At(eyes[0], 0.01, 0.01) == kBlack;
    });
  };
  const auto windowSize = [&] { return QSize(window->width(), window->height()); };
  EXPECT_EQ(windowSize(), area->size());

  t.window->resize(800, 560);
  ASSERT_TRUE(WaitUntil([&] { return windowSize() == area->size() && area->width() == 800 && area->height() < 560; }));
  EXPECT_TRUE(drawnAt(area->size()));

  const QSize screen = t.window->screen()->geometry().size();
  t.window->bus().Send(2018);
  EXPECT_EQ(view().viewFullScreen, 1);
  ASSERT_TRUE(WaitUntil([&] { return windowSize() == screen; })) << window->width() << "x" << window->height();
  EXPECT_TRUE(drawnAt(screen));
  Keep(eyes[0], "opengl_full_screen_left_eye.png");

  t.window->bus().Send(2018);
  EXPECT_EQ(view().viewFullScreen, 0);
  ASSERT_TRUE(WaitUntil([&] { return windowSize() == area->size(); }));
  EXPECT_TRUE(drawnAt(area->size()));
  EXPECT_EQ(openGlWindow(), window);
  EXPECT_EQ(window->drawingProcess(), drawing) << "the same drawing process, its context and textures";
  SetViewerObserver(nullptr);
  t.window->bus().Send(2017);
  EXPECT_EQ(openGlWindow(), nullptr);
}

// Red columns of a read-back eye along its middle row.
int RedWidth(const QImage& eye) {
  int n = 0;
  for (int x = 0; x < eye.width(); ++x)
    if (At(eye, double(x) / eye.width(), 0.5) == kRed) ++n;
  return n;
}

// F, F2 and Enter with the window open: the zoom fits the window's own client
// and the window draws each new zoom.
TEST_F(GlViewers, OpenGlWindowFollowsTheFitTheZoomStepsAndFullScreen) {
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  QWidget* area = t.window->centralWidget();
  // The eye drawn `width` red columns wide over a client of `client`.
  auto drawnWide = [&](int width, QSize client) {
    return WaitUntil([&] {
      return eyes.count(0) && eyes[0].size() == client && std::abs(RedWidth(eyes[0]) - width) <= 3;
    });
  };
  const auto fit = [](QSize client) {
    return *FitZoom({client.width(), client.height()}, {256, 192});
  };
  t.window->bus().Send(2003);  // F
  const QSize client = area->size();
  EXPECT_EQ(shell().zoomPercent, fit(client));
  EXPECT_TRUE(drawnWide(shell().zoomPercent * 256 / 100, client)) << RedWidth(eyes[0]);
  t.window->bus().Send(2004);  // F2
  EXPECT_TRUE(drawnWide(std::min(shell().zoomPercent * 256 / 100, client.width()), client))
      << RedWidth(eyes[0]) << " at " << shell().zoomPercent << " % in " << client.width();
  t.window->bus().Send(2003);
  t.window->bus().Send(2018);  // Enter
  const QSize screen = t.window->screen()->geometry().size();
  EXPECT_EQ(shell().zoomPercent, fit(screen));
  EXPECT_TRUE(drawnWide(std::min(shell().zoomPercent * 256 / 100, screen.width()), screen)) << RedWidth(eyes[0]);
  Keep(eyes[0], "opengl_fitted_full_screen_left_eye.png");
  t.window->bus().Send(2018);
  SetViewerObserver(nullptr);
  t.window->bus().Send(2017);
  EXPECT_EQ(openGlWindow(), nullptr);
}

// An alignment offset moves each eye inside the picture's place: where an eye
// no longer covers it the window shows black, not the eye's edge stretched
// (right eye, moved right) nor the texture beyond the picture (left eye).
TEST_F(GlViewers, OpenGlWindowShowsBlackWhereAnAlignedEyeLeavesThePicture) {
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  shell().zoomPercent = 100;
  currentAlignment().alignOffsetX = -86;  // 43 pixels for each eye at 100 %
  currentAlignment().alignOffsetY = 40;   // 20 pixels for each eye
  eyes.clear();
  SendOpenGlMessage(1024);
  // Columns and rows counted from the picture's place, the 256 x 192 centred.
  auto at = [&](int eye, int x, int y) {
    const QImage& e = eyes[eye];
    const QRgb p = e.pixel((e.width() - 256) / 2 + x, (e.height() - 192) / 2 + y);
    return std::tuple{qRed(p), qGreen(p), qBlue(p)};
  };
  ASSERT_TRUE(WaitUntil([&] { return eyes.count(0) && eyes.count(1) && at(1, 128, 96) == kBlue; }));
  Keep(eyes[0], "opengl_aligned_left_eye.png");
  Keep(eyes[1], "opengl_aligned_right_eye.png");
  EXPECT_EQ(at(0, 128, 96), kRed);
  EXPECT_EQ(at(1, 20, 96), kBlack) << "left of the moved right eye";
  EXPECT_EQ(at(1, 60, 96), kBlue);
  EXPECT_EQ(at(0, 236, 96), kBlack) << "right of the moved left eye";
  EXPECT_EQ(at(0, 196, 96), kRed);
  EXPECT_EQ(at(1, 128, 10), kBlack) << "above the moved right eye";
  EXPECT_EQ(at(0, 128, 182), kBlack) << "below the moved left eye";
  EXPECT_EQ(at(0, 128, 150), kRed);
  SetViewerObserver(nullptr);
  t.window->bus().Send(2017);
  EXPECT_EQ(openGlWindow(), nullptr);
}

// A smaller image uploaded into a texture that held a larger one: the texels
// just beside it are black, not the earlier image, so a filtered edge of the
// picture never picks up its colour.
TEST_F(GlViewers, TexelsBesideAnUploadedImageAreBlack) {
  StereoGlWindow window;
  window.resize(360, 360);
  QImage last;
  window.onEyeRead = [&](int, const QImage& buffer) { last = buffer; };
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.initialized(); }));
  const DibPtr green = Solid(64, 64, 0, 255, 0), red = Solid(31, 30, 255, 0, 0);
  window.SetTextureFromBgrRows(0, 64, GetDibBits(green.get()), 64, 64);
  window.SetTextureFromBgrRows(0, 64, GetDibBits(red.get()), 31, 30);
  // Texels 0..39 of both axes over the window, 9 pixels each, the image's
  // 31 x 30 from the bottom left.
  GlEye eye;
  eye.texture = 0;
  eye.quads.push_back({QRectF(0, 0, 360, 360), QRectF(QPointF(0, 40 / 64.0), QPointF(40 / 64.0, 0))});
  window.SetEyes(eye, eye);
  // The colour at the centre of texel (column, row), rows from the bottom.
  auto texel = [&](int column, int row) {
    const QRgb p = last.pixel(9 * column + 4, 355 - 9 * row);
    return std::tuple{qRed(p), qGreen(p), qBlue(p)};
  };
  ASSERT_TRUE(WaitUntil([&] { return last.size() == QSize(360, 360) && texel(0, 0) == kRed; }));
  Keep(last, "texels_beside_the_image.png");
  EXPECT_EQ(texel(30, 29), kRed);
  EXPECT_EQ(texel(31, 0), kBlack) << "the column right of the image";
  EXPECT_EQ(texel(0, 30), kBlack) << "the row above the image";
  EXPECT_EQ(texel(31, 30), kBlack) << "the corner";
  EXPECT_EQ(texel(35, 34), std::tuple(0, 255, 0)) << "farther texels are not touched";
}

// The window's native window made anew (as a platform may when a window
// changes its parent): a drawing process started for it draws the pictures
// the window showed, and the one before is gone.
TEST_F(GlViewers, ANativeWindowMadeAnewIsDrawnByANewProcessWithTheSamePictures) {
  StereoGlWindow window;
  window.resize(320, 240);
  QImage last;
  window.onEyeRead = [&](int, const QImage& buffer) { last = buffer; };
  window.show();
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  window.SetTextureImage(0, red);
  const GlEye whole = FitTexture(0, QSize(64, 64), QSize(320, 240), false);
  window.SetEyes(whole, whole);
  ASSERT_TRUE(WaitUntil([&] { return !last.isNull() && At(last, 0.5, 0.5) == kRed; }));
  const pid_t first = window.drawingProcess();
  int initializations = 0;
  window.onInitialized = [&] { ++initializations; };
  window.destroy();
  last = QImage();
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return !last.isNull() && At(last, 0.5, 0.5) == kRed; }));
  EXPECT_NE(window.drawingProcess(), first);
  EXPECT_GT(window.drawingProcess(), 0);
  EXPECT_EQ(initializations, 0) << "the viewer learns of its context once";
  EXPECT_EQ(OwnChildren(), std::vector<pid_t>{window.drawingProcess()});
}

// One picture for both eyes is presented once per change; two different eyes
// alternate, one per frame.
TEST_F(GlViewers, SideBySideFramesDoNotAlternate) {
  StereoGlWindow window;
  window.resize(320, 240);
  std::vector<int> read;
  QImage last;
  window.onEyeRead = [&](int eye, const QImage& buffer) {
    read.push_back(eye);
    last = buffer;
  };
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.initialized(); }));
  QImage red(64, 64, QImage::Format_RGB32), blue(64, 64, QImage::Format_RGB32);
  red.fill(Qt::red);
  blue.fill(Qt::blue);
  window.SetTextureImage(0, red);
  window.SetTextureImage(1, blue);
  const GlEye whole = FitTexture(0, QSize(64, 64), QSize(320, 240), false);
  window.SetEyes(whole, whole);
  EXPECT_FALSE(window.alternating());
  ASSERT_TRUE(WaitUntil([&] { return !last.isNull() && At(last, 0.5, 0.5) == kRed; }));
  const int frames = window.framesPresented();
  QElapsedTimer quiet;
  quiet.start();
  while (quiet.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(window.framesPresented(), frames) << "nothing changed, nothing drawn";
  EXPECT_EQ(read.size() % 2, 0u) << "each frame is both eyes' picture";

  window.SetTextureImage(0, blue);
  ASSERT_TRUE(WaitUntil([&] { return At(last, 0.5, 0.5) == kBlue; }));
  EXPECT_EQ(window.framesPresented(), frames + 1) << "the textures and eyes of one turn make one frame";

  window.SetEyes(FitTexture(0, QSize(64, 64), QSize(320, 240), false), FitTexture(1, QSize(64, 64), QSize(320, 240), false));
  EXPECT_TRUE(window.alternating());
  read.clear();
  ASSERT_TRUE(WaitUntil([&] { return read.size() >= 6; }));
  for (size_t i = 1; i < read.size(); ++i) EXPECT_NE(read[i], read[i - 1]);
}


// Red rows of a read-back eye along its middle column.
int RedHeight(const QImage& eye) {
  int n = 0;
  for (int y = 0; y < eye.height(); ++y)
    if (At(eye, 0.5, double(y) / eye.height()) == kRed) ++n;
  return n;
}

// Keys typed as a user types them: into the window that has the focus.
void Type(const char* key) { QProcess::execute("xdotool", {"key", key}); }

// The OpenGL window driven only by typed keys and a click, as a user drives it,
// on a display with a window manager (its own test entry starts one): each key
// reaches the frame whether the picture lies over the view or fills the
// screen, and a click on the full-screen picture leaves it in front.
TEST_F(GlViewers, OpenGlWindowTakesTypedKeysInTheWindowAndFullScreenUnderAWindowManager) {
  if (qgetenv("LENTIVA_WINDOW_MANAGER_RUNNING") != "1") GTEST_SKIP() << "needs a window manager";
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  MainFrame& f = *t.window;
  KeyRouter keys(f);  // as the program routes its keys
  // The window manager has framed the frame and given it the focus.
  ASSERT_TRUE(WaitUntil([&] { return f.frameGeometry() != f.geometry() && f.isActiveWindow(); }));
  Type("F8");
  ASSERT_TRUE(WaitUntil([&] { return openGlWindow() && openGlWindow()->initialized() && order.size() >= 2; }))
      << "F8 in the window";
  StereoGlWindow* window = openGlWindow();
  bool released = false;
  window->onMouseRelease = [&released, handler = window->onMouseRelease](QMouseEvent* e) {
    handler(e);
    released = true;
  };
  const QSize screen = f.screen()->geometry().size();
  const auto drawnFullScreen = [&](const std::function<bool(const QImage&)>& ok) {
    eyes.clear();
    return WaitUntil([&] { return eyes.count(0) && eyes[0].size() == screen && ok(eyes[0]); });
  };

  Type("Return");
  ASSERT_TRUE(WaitUntil([&] { return view().viewFullScreen == 1; }));
  const int fitted = shell().zoomPercent;
  ASSERT_TRUE(drawnFullScreen([&](const QImage& e) { return std::abs(RedHeight(e) - fitted * 192 / 100) <= 3; }))
      << fitted << " %, " << RedHeight(eyes[0]) << " rows";
  Type("F2");
  ASSERT_TRUE(WaitUntil([&] { return shell().zoomPercent > fitted; })) << "F2 in full screen";
  const int zoomed = std::min(shell().zoomPercent * 192 / 100, screen.height());
  EXPECT_TRUE(drawnFullScreen([&](const QImage& e) { return std::abs(RedHeight(e) - zoomed) <= 3; })) << RedHeight(eyes[0]);

  // A click on the picture: the frame stays behind it.
  const QPoint menu = f.menuBar()->mapToGlobal(QPoint(f.menuBar()->width() - 4, f.menuBar()->height() / 2));
  QProcess::execute("xdotool", {"mousemove", QString::number(screen.width() / 2),
                                QString::number(screen.height() / 2), "click", "1"});
  ASSERT_TRUE(WaitUntil([&] { return released; }));
  WaitUntil([] { return false; }, 500);  // time for a wrong activation to land
  EXPECT_FALSE(f.isActiveWindow());
  const QImage shown = f.screen()->grabWindow(0, menu.x(), menu.y(), 1, 1).toImage();
  const QRgb p = shown.pixel(0, 0);
  EXPECT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255) || p == qRgb(0, 0, 0))
      << "the frame's menu bar shows over the picture: " << qRed(p) << "," << qGreen(p) << "," << qBlue(p);

  Type("Return");
  ASSERT_TRUE(WaitUntil([&] { return view().viewFullScreen == 0; })) << "the second Enter";
  EXPECT_TRUE(WaitUntil([&] { return window->size() == f.centralWidget()->size() && f.isActiveWindow(); }));
  EXPECT_EQ(openGlWindow(), window);
  Type("Escape");
  EXPECT_TRUE(WaitUntil([&] { return !f.isVisible(); })) << "Esc in the window closes the program";
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  SetViewerObserver(nullptr);
}

// The context is first made by a probe in a child process: the program's own
// file answers what it got, and a probe that faults (as a driver may with
// little memory left) or fails is an answer of no context.
TEST_F(GlViewers, TheOpenGlProbeAnswersFromAChildProcessAndItsFaultStaysThere) {
  if (qgetenv("QT_XCB_GL_INTEGRATION") != "none") {
    const GlProbeAnswer real = ProbeOpenGl();
    EXPECT_TRUE(real.context) << real.failure;
    EXPECT_FALSE(real.stereo) << "llvmpipe grants no stereo";
    EXPECT_TRUE(real.software);
    EXPECT_GE(real.maxTextureSize, 1024);
    // The room the program has left bounds the probe: with none, it gets no context.
    SetGlProbeCommand({"/proc/self/exe", kGlProbeArgument, "xcb", "-"});
    EXPECT_TRUE(ProbeOpenGl().context);
    SetGlProbeCommand({"/proc/self/exe", kGlProbeArgument, "xcb", "0"});
    EXPECT_FALSE(ProbeOpenGl().context);
    SetGlProbeCommand({});
  }
  struct Case {
    std::vector<std::string> probe;
    std::string failure;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "kill -SEGV $$"}, "signal 11"},
      {{"/bin/sh", "-c", "echo 'lentiva-gl-probe context=1 max=4096'; kill -SEGV $$"}, "signal 11"},
      {{"/bin/sh", "-c", "exit 3"}, "le code 3"},
      {{"/bin/sh", "-c", "echo 'lentiva-gl-probe context=0 stereo=0 software=1 max=0'"}, "aucun contexte"},
      {{"/bin/sh", "-c", "echo nothing"}, "rien répondu"},
      {{"/bin/sh", "-c", "echo a line first; echo 'lentiva-gl-probe context=0'"}, "aucun contexte"},
      {{"/nonexistent/probe"}, "ne peut pas être lancée"},
  };
  for (const Case& c : cases) {
    SetGlProbeCommand(c.probe);
    const GlProbeAnswer answer = ProbeOpenGl();
    EXPECT_FALSE(answer.context) << c.probe.back();
    EXPECT_NE(answer.failure.find(c.failure), std::string::npos) << answer.failure;
    EXPECT_FALSE(StereoGlWindow::ContextAvailable());
  }
  SetGlProbeCommand({"/bin/sh", "-c", "echo 'lentiva-gl-probe context=1 stereo=1 software=0 max=99999999999'"});
  const GlProbeAnswer stretched = ProbeOpenGl();
  EXPECT_TRUE(stretched.context && stretched.stereo && !stretched.software);
  EXPECT_EQ(stretched.maxTextureSize, 0) << "a number out of range is not taken";
  SetGlProbeCommand({});
}

// Without any OpenGL context (the X server offers no GL, the probe fails or
// faults, or the test says so) each viewer reports, shows no window, and the
// frame goes on.
TEST_F(GlViewers, ViewersWithoutAnOpenGlContextSayItAndTheFrameGoesOn) {
  const bool noGl = qgetenv("QT_XCB_GL_INTEGRATION") == "none";
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  bool viewerShown = false;
  SetViewerObserver([&viewerShown](ViewerKind, StereoGlWindow&, ViewerInputController*) { viewerShown = true; });
  WriteSettingString("W3DDriver", LENTIVA_FAKE_W3D_DIR);
  const std::string lastBox[] = {"Attention: " + LoadResString(2635),
                                 "Lentiva: " + FrameworkErrorText(0x82000004, 1),
                                 "ERROR: Can't Create A GL Rendering Context.",
                                 "LVA 3D Vision Error: Failed to create D3D Device."};
  enum How { Display, Forced, ProbeFaults, ProbeFails };
  for (How how : noGl ? std::vector<How>{Display, ProbeFaults} : std::vector<How>{Forced, ProbeFaults, ProbeFails}) {
    SCOPED_TRACE(how);
    StereoGlWindow::ForceNoContext(how == Forced);
    if (how == ProbeFaults) SetGlProbeCommand({"/bin/sh", "-c", "kill -SEGV $$"});
    if (how == ProbeFails) SetGlProbeCommand({"/bin/sh", "-c", "echo 'lentiva-gl-probe context=0'"});
    for (int driver = 0; driver <= 3; ++driver) {
      SCOPED_TRACE(driver);
      boxes.clear();
      frame().nVidia = driver;
      t.window->bus().Send(2017);
      QApplication::processEvents();
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back(), lastBox[driver]);
      EXPECT_EQ(frame().pageFlipViewerActive, 0);
      EXPECT_EQ(frame().openGlWindowOpen, 0);
      EXPECT_TRUE(t.window->isVisible());
      EXPECT_FALSE(viewerShown);
    }
    SetGlProbeCommand({});
  }
  WriteSettingString("W3DDriver", "");
  StereoGlWindow::ForceNoContext(false);
}

// The drawing process's driver faults as it makes its context (as Mesa's may
// with little memory left): each viewer closes as a failed start does and
// says why, the program and its frame go on, the pair is as it was, and no
// process is left behind.
TEST_F(GlViewers, ADriverFaultInTheDrawingProcessEndsOnlyTheViewer) {
  if (qgetenv("QT_XCB_GL_INTEGRATION") == "none") GTEST_SKIP() << "needs OpenGL";
  void* module = LoadFakeW3dDriver();
  ASSERT_TRUE(module);
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  frame().pageFlipWidth = 320;
  frame().pageFlipHeight = 240;
  frame().pageFlipBpp = 32;
  SetViewerObserver([](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
    // Should the fault not end the viewer, it still ends and the test says so.
    if (input) QTimer::singleShot(20000, &window, [input] { input->KeyDown(vk::kEscape); });
  });
  const PairRecords& p = pairRecords();
  const std::vector<uint8_t> left = Pixels(p.slotRecordA.image.get()), right = Pixels(p.slotRecordB.image.get());
  const std::string ended = StereoGlWindow::EndedText("le pilote OpenGL a échoué (signal 11)");
  EXPECT_EQ(ended, "La visionneuse stéréo s'est arrêtée : le pilote OpenGL a échoué (signal 11). "
                   "L'image stéréo n'a pas changé.");
  DrawingFault fault("context");
  for (int driver : {0, 1, 2, 3}) {  // W3D, NVIDIA, the OpenGL window, 3D Vision
    SCOPED_TRACE(driver);
    boxes.clear();
    frame().nVidia = driver;
    t.window->bus().Send(2017);
    EXPECT_TRUE(WaitUntil([&] { return !boxes.empty() && boxes.back() == "Lentiva: " + ended; }, 30000))
        << (boxes.empty() ? "no message" : boxes.back());
    EXPECT_TRUE(WaitUntil([] { return frame().openGlWindowOpen == 0 && openGlWindow() == nullptr; }));
    EXPECT_EQ(frame().pageFlipViewerActive, 0);
    EXPECT_TRUE(t.window->isVisible());
    EXPECT_EQ(Pixels(p.slotRecordA.image.get()), left);
    EXPECT_EQ(Pixels(p.slotRecordB.image.get()), right);
    EXPECT_TRUE(OwnChildren().empty());
  }
  SetViewerObserver(nullptr);
  WriteSettingString("W3DDriver", "");
  dlclose(module);
}

// The drawing process killed while the viewer shows, silent past its time or
// sending what the program refuses: the viewer ends with the reason, and the
// process is gone.
TEST_F(GlViewers, ADrawingProcessKilledSilentOrSendingBadMessagesEndsTheViewer) {
  if (qgetenv("QT_XCB_GL_INTEGRATION") == "none") GTEST_SKIP() << "needs OpenGL";
  // Killed once both eyes are drawn, in the NVIDIA viewer.
  SetViewerObserver([this](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
    window.onEyeRead = [this, &window](int eye, const QImage& buffer) {
      eyes[eye] = buffer;
      if (eyes.size() == 2 && window.drawingProcess() > 0) ::kill(window.drawingProcess(), SIGKILL);
    };
    QTimer::singleShot(20000, &window, [input] { input->KeyDown(vk::kEscape); });
  });
  RunNvidiaPageFlip({});
  EXPECT_EQ(eyes.size(), 2u);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Lentiva: " + StereoGlWindow::EndedText("son processus a été arrêté (signal 9)"));
  EXPECT_TRUE(OwnChildren().empty());

  // One that stops answering where it makes its context is ended.
  SetViewerObserver([](ViewerKind, StereoGlWindow& window, ViewerInputController* input) {
    QTimer::singleShot(30000, &window, [input] { input->KeyDown(vk::kEscape); });
  });
  StereoGlWindow::SetAnswerTimeout(1000);
  {
    DrawingFault hang("hang");
    boxes.clear();
    RunNvidiaPageFlip({});
  }
  StereoGlWindow::SetAnswerTimeout(0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Lentiva: " + StereoGlWindow::EndedText("elle n'a pas répondu à temps"));
  EXPECT_TRUE(OwnChildren().empty());

  // One that sends what the program cannot take: a read-back larger than
  // its file, a message of no known kind.
  for (const char* how : {"bad-read", "bad-kind"}) {
    SCOPED_TRACE(how);
    DrawingFault bad(how);
    boxes.clear();
    RunNvidiaPageFlip({});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "Lentiva: " + StereoGlWindow::EndedText("elle a envoyé un message invalide"));
    EXPECT_TRUE(OwnChildren().empty());
  }
  // A picture that cannot be handed to the process would leave the one
  // before it on the screen: the viewer ends instead, and says why.
  glview::FailSharedBytes(ENOMEM);
  boxes.clear();
  RunNvidiaPageFlip({});
  glview::FailSharedBytes(0);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Lentiva: " + StereoGlWindow::EndedText("la mémoire ne suffit pas pour lui passer l'image"));
  EXPECT_TRUE(OwnChildren().empty());

  // Killed under the OpenGL window over the frame.
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  boxes.clear();
  ::kill(window->drawingProcess(), SIGKILL);
  EXPECT_TRUE(WaitUntil([] { return openGlWindow() == nullptr; }));
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  EXPECT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes.back(), "Lentiva: " + StereoGlWindow::EndedText("son processus a été arrêté (signal 9)"));
  EXPECT_TRUE(t.window->isVisible());
  EXPECT_TRUE(OwnChildren().empty());

  SetViewerObserver(nullptr);
}

// Esc during the start, with the drawing process still starting: the
// viewer closes and its process is ended and reaped with it.
TEST_F(GlViewers, AViewerClosedWhileItsDrawingProcessStartsLeavesNoProcess) {
  for (int round = 0; round < 3; ++round) {
    SetViewerObserver([](ViewerKind, StereoGlWindow&, ViewerInputController* input) { input->KeyDown(vk::kEscape); });
    RunNvidiaPageFlip({});
    EXPECT_TRUE(OwnChildren().empty()) << round;
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  SetViewerObserver(nullptr);
}

// The drawing process takes what it is sent as hostile: a message out of
// range, too short a picture, an unknown kind or a record of the wrong
// length ends it with its code for a bad message, never a fault.
TEST_F(GlViewers, TheDrawingProcessEndsOnABadMessageWithoutAFault) {
  if (qgetenv("QT_XCB_GL_INTEGRATION") == "none") GTEST_SKIP() << "needs OpenGL";
  using glview::Kind;
  using glview::Writer;
  const std::vector<uint8_t> small(64, 0);
  struct Case {
    const char* what;
    std::function<void(int socket)> send;
  };
  const Case cases[] = {
      {"a size out of range", [](int s) { glview::Send(s, Kind::Size, Writer().Int(0).Int(100000).bytes(), -1, true); }},
      {"a texture larger than its file",
       [&small](int s) {
         const int fd = glview::SharedBytes(small.data(), small.size(), nullptr);
         glview::Send(s, Kind::Texture, Writer().Int(0).Int(64).Int(64).bytes(), fd, true);
         ::close(fd);
       }},
      {"a texture without its file", [](int s) { glview::Send(s, Kind::Texture, Writer().Int(0).Int(4).Int(4).bytes(), -1, true); }},
      {"rows of a texture slot out of range",
       [&small](int s) {
         const int fd = glview::SharedBytes(small.data(), small.size(), nullptr);
         glview::Send(s, Kind::BgrRows, Writer().Int(9).Int(4).Int(4).Int(4).bytes(), fd, true);
         ::close(fd);
       }},
      {"too many quads", [](int s) { glview::Send(s, Kind::Eyes, Writer().Int(0).Int(1000).bytes(), -1, true); }},
      {"a quad that is not a number",
       [](int s) {
         Writer w;
         w.Int(0).Int(1);
         for (int i = 0; i < 8; ++i) w.Double(std::nan(""));
         w.Int(0).Int(0);
         glview::Send(s, Kind::Eyes, w.bytes(), -1, true);
       }},
      {"an unknown kind", [](int s) { glview::Send(s, Kind(77), {}, -1, true); }},
      {"a header that lies about its length",
       [](int s) {
         const uint32_t header[3] = {uint32_t(Kind::Ping), 40, 0};
         ::send(s, header, sizeof header, MSG_NOSIGNAL);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    int error = 0;
    const pid_t pid = SpawnProgramChild("/proc/self/exe", ProgramChildArguments(kGlViewerArgument, {"0", "0"}),
                                        {{pair[1], glview::kChildSocket}}, &error);
    ::close(pair[1]);
    ASSERT_GT(pid, 0) << error;
    c.send(pair[0]);
    const int status = ReapProgramChild(pid, 60000);
    ::close(pair[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << std::hex << status;
  }
}

// Every change of the pair reaches the open window: a new pair opened, an
// edit of both eyes; the single picture of Ctrl+O closes it.
TEST_F(GlViewers, OpenGlWindowTakesTheEyesOfEveryChangeOfThePair) {
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  const std::string folder = test::FreshFolder("glpair");
  ASSERT_TRUE(test::WriteJpeg(folder + "L.jpg", Solid(256, 192, 0, 255, 0).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "R.jpg", Solid(256, 192, 255, 255, 0).get()));
  auto centre = [&](int eye, std::tuple<int, int, int> colour) {
    eyes.clear();
    return WaitUntil([&] {
      if (!eyes.count(eye)) return false;
      auto [r, g, b] = At(eyes[eye], 0.5, 0.5);
      auto [er, eg, eb] = colour;
      return std::abs(r - er) < 40 && std::abs(g - eg) < 40 && std::abs(b - eb) < 40;
    });
  };
  frame().leftFileName = folder + "L.jpg";
  frame().rightFileName = folder + "R.jpg";
  t.window->bus().Send(2072);
  t.window->bus().DrainPosted();
  EXPECT_TRUE(centre(0, {0, 255, 0})) << "the new left eye";
  EXPECT_TRUE(centre(1, {255, 255, 0})) << "the new right eye";
  EXPECT_EQ(openGlWindow(), window);

  // Turning both eyes: the picture stands upright in the window.
  const auto greenWide = [](const QImage& e) {
    int w = 0, h = 0;
    for (int x = 0; x < e.width(); ++x) w += qGreen(e.pixel(x, e.height() / 2)) > 200;
    for (int y = 0; y < e.height(); ++y) h += qGreen(e.pixel(e.width() / 2, y)) > 200;
    return std::pair{w, h};
  };
  t.window->bus().Send(2122);
  t.window->bus().DrainPosted();
  eyes.clear();
  EXPECT_TRUE(WaitUntil([&] {
    if (!eyes.count(0)) return false;
    auto [w, h] = greenWide(eyes[0]);
    return w > 0 && h > w;
  })) << greenWide(eyes[0]).first << " x " << greenWide(eyes[0]).second;

  SetViewerObserver(nullptr);
  test::TestFrame* frameOfTest = &t;
  frameOfTest->ui->names.push_back(folder + "L.jpg");
  t.window->bus().Send(2182);
  t.window->bus().DrainPosted();
  EXPECT_EQ(openGlWindow(), nullptr);
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  EXPECT_EQ(frame().singleImageMode, 1);
}

// The full-screen window closed as a window manager closes it: gone, not
// hidden, and the frame's view fitted for its own window again.
TEST_F(GlViewers, ClosingTheFullScreenOpenGlWindowLikeAWindowManagerEndsIt) {
  InstallStereoViewers();
  test::TestFrame t(true);
  StereoGlWindow* window = OpenRecordingWindow(t);
  ASSERT_TRUE(window);
  frame().viewFitMode = 1;
  t.window->bus().Send(2018);
  ASSERT_EQ(view().viewFullScreen, 1);
  const int fullScreenZoom = shell().zoomPercent;
  QWidget* shown = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "OpenGL LVA") shown = w;
    return shown != nullptr;
  }));
  SetViewerObserver(nullptr);
  shown->close();  // what the window manager's close box or Alt+F4 delivers
  EXPECT_TRUE(WaitUntil([] { return openGlWindow() == nullptr; }));
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  EXPECT_EQ(view().viewFullScreen, 0);
  EXPECT_EQ(view().viewScrollX, 0);
  EXPECT_NE(shell().zoomPercent, fullScreenZoom) << "fitted to the view in the frame";
  EXPECT_TRUE(viewState().viewLeftImage) << "the view shows the pair again";
}

// F8 with the view full screen: the window comes in front of everything and
// keeps the keys; Enter puts it between the toolbar and the status bar, and
// it follows the frame's size.
TEST_F(GlViewers, OpenGlWindowFromTheFullScreenViewStaysInFrontUnderAWindowManager) {
  if (qgetenv("LENTIVA_WINDOW_MANAGER_RUNNING") != "1") GTEST_SKIP() << "needs a window manager";
  InstallStereoViewers();
  test::TestFrame t(true);
  OpenGlPairRecordingEyes();
  MainFrame& f = *t.window;
  KeyRouter keys(f);
  ASSERT_TRUE(WaitUntil([&] { return f.frameGeometry() != f.geometry() && f.isActiveWindow(); }));
  Type("Return");
  ASSERT_TRUE(WaitUntil([&] { return view().viewFullScreen == 1 && f.viewContainer()->isActiveWindow(); }));
  Type("F8");
  ASSERT_TRUE(WaitUntil([&] { return openGlWindow() && openGlWindow()->initialized() && order.size() >= 2; }))
      << "F8 in the full-screen view";
  QWidget* container = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "OpenGL LVA") container = w;
  ASSERT_TRUE(container);
  WaitUntil([] { return false; }, 800);  // the box and any wrong raise land
  EXPECT_TRUE(container->isActiveWindow()) << "the window keeps the keys";
  const QSize screen = f.screen()->geometry().size();
  const QRgb p = f.screen()->grabWindow(0, screen.width() / 2, screen.height() / 2, 1, 1).toImage().pixel(0, 0);
  EXPECT_TRUE(p == qRgb(255, 0, 0) || p == qRgb(0, 0, 255)) << "the picture is in front: " << qRed(p) << ","
                                                            << qGreen(p) << "," << qBlue(p);
  Type("Return");
  ASSERT_TRUE(WaitUntil([&] { return view().viewFullScreen == 0; }));
  const auto between = [&] {
    const QRect r = openGlWindow() ? QRect(container->mapTo(&f, QPoint(0, 0)), container->size()) : QRect();
    const int top = std::max(f.menuBar()->geometry().bottom(), f.toolbar()->geometry().bottom());
    return !r.isEmpty() && r.top() > top && r.bottom() < f.statusBar()->geometry().top() && r.width() == f.width();
  };
  EXPECT_TRUE(WaitUntil(between)) << "below the toolbar, above the status bar";
  f.resize(f.width() - 100, f.height() - 80);
  EXPECT_TRUE(WaitUntil(between)) << "after a resize of the frame";
  SetViewerObserver(nullptr);
  f.bus().Send(2017);
  EXPECT_EQ(openGlWindow(), nullptr);
}

}  // namespace
}  // namespace lentiva
