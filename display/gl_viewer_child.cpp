#include "display/gl_viewer_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "display/gl_viewer_protocol.h"
#include "display/program_child.h"
#include "display/stereo_gl_drawing.h"

namespace lentiva {
namespace {

using glview::Kind;
using glview::Message;
using glview::Reader;
using glview::Writer;

// How the process ends: the program closed its end, a message broke the
// protocol, no context could be made.
enum Exit { kDone = 0, kBadStart = 2, kBadMessage = 4, kNoContext = 5 };

// Tests: where the drawing process should fail on purpose, read only here
// ("context": a fault where the context is made; "hang": no answer from there
// on; "bad-read", "bad-kind": a message the program must refuse, once started).
const char* FaultSeam() {
  const char* seam = std::getenv("LENTIVA_GL_VIEWER_FAULT");
  return seam ? seam : "";
}

class Link : public QObject {
 public:
  Link(int socket, StereoGlDrawing& window, QWindow* host)
      : socket_(socket), window_(window), host_(host), notifier_(socket, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    window_.onInitialized = [this] {
      Send(Kind::Initialized, Writer().Int(window_.stereoGranted() ? 1 : 0).Int(window_.maxTextureSize()));
    };
    window_.onNoContext = [this] {
      Send(Kind::NoContext, Writer());
      ::_exit(kNoContext);
    };
    QObject::connect(&window_, &QOpenGLWindow::frameSwapped, this, [this] {
      Send(Kind::Presented,
           Writer().Int(window_.framesPresented()).Int(window_.nextEye()).Int(int32_t(handled_)));
    });
    window_.installEventFilter(this);
    const std::string seam = FaultSeam();
    if (seam == "bad-read") {
      // A read-back far larger than the file that holds it.
      const uint8_t pixels[16] = {};
      const int fd = glview::SharedBytes(pixels, sizeof pixels, nullptr);
      Send(Kind::EyeRead, Writer().Int(0).Int(4096).Int(4096), fd);
    } else if (seam == "bad-kind") {
      Send(Kind(999), Writer());
    }
  }

  // What is waiting on the socket, all of it.
  void Drain() {
    for (;;) {
      Message m;
      const int got = glview::Receive(socket_, m);
      if (got == -EAGAIN) return;
      if (got == 0) ::_exit(kDone);
      if (got < 0 || !Handle(m)) ::_exit(kBadMessage);
    }
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The window shown makes its context as it is first exposed.
    if (event->type() == QEvent::Show && !window_.initialized()) {
      const std::string seam = FaultSeam();
      if (seam == "context") {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::raise(SIGSEGV);
      }
      if (seam == "hang")
        for (;;) ::pause();
    }
    return false;
  }

 private:
  void Send(Kind kind, const Writer& w, int fd = -1) {
    if (glview::Send(socket_, kind, w.bytes(), fd, true) != 0) ::_exit(kDone);  // the program is gone
  }

  // A read-only mapping of the message's file of `size` bytes, or null.
  static const uint8_t* Map(const Message& m, int64_t size) {
    if (size <= 0 || size > glview::kMaxPixelBytes || !glview::HoldsBytes(m.fd, size)) return nullptr;
    void* p = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, m.fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(p);
  }
  // A picture over the mapping, which goes with its last copy.
  static QImage MappedImage(const uint8_t* pixels, int width, int height, QImage::Format format) {
    struct Mapping {
      void* at;
      size_t size;
    };
    auto* mapping = new Mapping{const_cast<uint8_t*>(pixels), size_t(width) * size_t(height) * 4};
    return QImage(
        pixels, width, height, width * 4, format,
        [](void* info) {
          auto* m = static_cast<Mapping*>(info);
          ::munmap(m->at, m->size);
          delete m;
        },
        mapping);
  }

  bool Handle(Message& m) {
    struct Closer {
      int& fd;
      ~Closer() {
        if (fd >= 0) ::close(fd);
      }
    } closer{m.fd};
    ++handled_;
    Reader r(m.payload);
    const bool withFile = m.kind == Kind::Texture || m.kind == Kind::BgrRows || m.kind == Kind::Overlay;
    if (m.fd >= 0 && !withFile) return false;
    switch (m.kind) {
      case Kind::Size: {
        const int w = r.Int(1, glview::kMaxSide), h = r.Int(1, glview::kMaxSide);
        if (!r.ok()) return false;
        window_.setGeometry(0, 0, w, h);
        if (!window_.isVisible()) {
          if (host_) window_.show();
          else window_.showFullScreen();
        }
        return true;
      }
      case Kind::Texture: {
        const int slot = r.Int(0, StereoGlDrawing::kTextureSlots - 1);
        const int w = r.Int(1, glview::kMaxSide), h = r.Int(1, glview::kMaxSide);
        if (!r.ok()) return false;
        const uint8_t* pixels = Map(m, int64_t(w) * h * 4);
        if (!pixels) return false;
        window_.SetTextureImage(slot, MappedImage(pixels, w, h, QImage::Format_RGB32));
        return true;
      }
      case Kind::BgrRows: {
        const int slot = r.Int(0, StereoGlDrawing::kTextureSlots - 1);
        const int side = r.Int(1, glview::kMaxSide / 2);
        const int w = r.Int(1, glview::kMaxSide), h = r.Int(1, glview::kMaxSide);
        if (!r.ok()) return false;
        const int64_t size = int64_t((w * 3 + 3) & ~3) * std::min(h, side);
        const uint8_t* rows = Map(m, size);
        if (!rows) return false;
        window_.SetTextureFromBgrRows(slot, side, rows, w, h);
        ::munmap(const_cast<uint8_t*>(rows), size_t(size));
        return true;
      }
      case Kind::Eyes: {
        GlEye eyes[2];
        for (GlEye& eye : eyes) {
          eye.texture = r.Int(-1, StereoGlDrawing::kTextureSlots - 1);
          const int count = r.Int(0, glview::kMaxQuads);
          for (int i = 0; i < count && r.good(); ++i) {
            double v[8];
            for (double& d : v) d = r.Double(-1e7, 1e7);
            eye.quads.push_back({QRectF(v[0], v[1], v[2], v[3]), QRectF(v[4], v[5], v[6], v[7])});
          }
        }
        if (!r.ok()) return false;
        window_.SetEyes(std::move(eyes[0]), std::move(eyes[1]));
        return true;
      }
      case Kind::Overlay: {
        const int which = r.Int(0, 1);
        const int w = r.Int(0, glview::kMaxSide), h = r.Int(0, glview::kMaxSide);
        if (!r.ok()) return false;
        QImage overlay;
        if (w > 0 && h > 0) {
          const uint8_t* pixels = Map(m, int64_t(w) * h * 4);
          if (!pixels) return false;
          overlay = MappedImage(pixels, w, h, QImage::Format_ARGB32_Premultiplied);
        } else if (m.fd >= 0) {
          return false;
        }
        if (which == 0) window_.SetOverlay(overlay);
        else window_.SetLeftOverlay(overlay);
        return true;
      }
      case Kind::ReadBack: {
        const bool on = r.Int(0, 1) == 1;
        if (!r.ok()) return false;
        if (on)
          window_.onEyeRead = [this](int eye, const QImage& buffer) {
            const QImage rgba = buffer.format() == QImage::Format_RGBA8888
                                    ? buffer
                                    : buffer.convertToFormat(QImage::Format_RGBA8888);
            int error = 0;
            const int fd = glview::SharedBytes(rgba.constBits(), size_t(rgba.sizeInBytes()), &error);
            if (fd < 0) return;  // no room for this one: the next frame is read again
            Send(Kind::EyeRead, Writer().Int(eye).Int(rgba.width()).Int(rgba.height()), fd);
            ::close(fd);
          };
        else
          window_.onEyeRead = nullptr;
        return true;
      }
      case Kind::Ping: {
        const int serial = r.Int(INT32_MIN, INT32_MAX);
        if (!r.ok()) return false;
        Send(Kind::Pong, Writer().Int(serial));
        return true;
      }
      default:
        return false;
    }
  }

  int socket_;
  uint32_t handled_ = 0;  // messages handled, told with each frame
  StereoGlDrawing& window_;
  QWindow* host_;
  QSocketNotifier notifier_;
};

}  // namespace

void RunGlViewerChild(const std::vector<std::string>& args) {
  KeepParentHeadroom(args);
  struct stat s{};
  if (::fstat(glview::kChildSocket, &s) != 0 || !S_ISSOCK(s.st_mode)) ::_exit(kBadStart);
  ::fcntl(glview::kChildSocket, F_SETFD, FD_CLOEXEC);
  // The window to draw in, a number of at most 20 digits.
  uint64_t host = 0;
  if (args.size() > 4 && !args[4].empty() && args[4].size() <= 20) {
    for (char c : args[4]) {
      if (c < '0' || c > '9') ::_exit(kBadStart);
      host = host * 10 + uint64_t(c - '0');
    }
  }
  const bool forcedStereo = args.size() > 5 && args[5] == "1";
  ChildApplicationArguments appArgs(args);
  QGuiApplication app(appArgs.argc(), appArgs.argv());
  // The program's own window lies around this one and takes the keys and the
  // mouse: this one draws only.
  QWindow* hostWindow = host ? QWindow::fromWinId(WId(host)) : nullptr;
  auto* window = new StereoGlDrawing;
  window->ForceStereoBuffers(forcedStereo);
  if (hostWindow) {
    window->setParent(hostWindow);
    window->setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
  }
  auto* link = new Link(glview::kChildSocket, *window, hostWindow);
  link->Drain();
  app.exec();
  // Leaves at once: no exit handler of a program that never started.
  ::_exit(kDone);
}

}  // namespace lentiva
