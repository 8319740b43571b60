/*
 * Shows the stereo pair in a window whose OpenGL drawing is done by a child process, so that a
 * faulting driver ends the child and not the program. The child starts when the native window is
 * created; what the viewers ask becomes messages that Post queues and Flush sends over a socket,
 * with pixels passed as file descriptors. Read and Handle take the answers and call the viewers
 * back, while Watch looks for a child gone silent. EndProcess closes the connection, sets ended_
 * and reports the reason if asked; Renew clears ended_ to start over for a new native window.
 */
#include "display/stereo_gl_window.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWheelEvent>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "display/gl_probe.h"
#include "display/gl_viewer_child.h"
#include "display/program_child.h"

namespace lentiva {
namespace {

using glview::Kind;
using glview::Reader;
using glview::Writer;

// These switches hold for the whole program. A window copies forcedStereo when it is made, so a
// later change does not reach its drawing process.
bool forcedStereo = false;
bool forcedNoContext = false;
int answerTimeoutMs = 0;

// A drawing process that has not answered a question for this long is taken
// as hung: a loaded machine answers in well under it, even while a large
// picture is uploaded.
constexpr int kAnswerTimeoutMs = 30000;
// Silence after which the drawing process is asked whether it is there.
constexpr int kQuietMs = 3000;
// Messages waiting for a drawing process that does not read them.
constexpr size_t kMaxOutgoing = 4096;
// Read-backs of one frame kept until it is counted.
constexpr size_t kMaxReads = 8;

int AnswerTimeout() { return answerTimeoutMs > 0 ? answerTimeoutMs : kAnswerTimeoutMs; }

// How the drawing process ended, as the end of a sentence.
std::string EndOf(int status) {
  // Tested first, because -1 is no wait status and the macros below would read meaning into its
  // bits.
  if (status == -1) return "son processus a fini sans que la fin puisse être lue";
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    // Signals a process typically gets through its own fault; others, such as SIGKILL, are
    // reported as a plain stop.
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE ||
                       signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS;
    return (fault ? "le pilote OpenGL a échoué (signal " : "son processus a été arrêté (signal ") +
           std::to_string(signal) + ")";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return "son processus a fini avec le code " + std::to_string(WEXITSTATUS(status));
  return "son processus a fini";
}

// A picture as its rows lie, 4 bytes a pixel and no padding, in `format`.
QImage Packed(const QImage& image, QImage::Format format) {
  // The result is null when the conversion fails, which the callers check. A padded image is
  // copied because the copy has rows of exactly width * 4 bytes, and the callers share the pixels
  // as one block of width * height * 4.
  QImage packed = image.format() == format ? image : image.convertToFormat(format);
  if (!packed.isNull() && packed.bytesPerLine() != packed.width() * 4) packed = packed.copy();
  return packed;
}

}  // namespace

StereoGlWindow::StereoGlWindow() : forcedStereo_(forcedStereo) {
  setTitle("Lentiva");
  onEyeRead.changed_ = [this](bool on) { Post(Kind::ReadBack, Writer().Int(on ? 1 : 0)); };
  QObject::connect(&watchdog_, &QTimer::timeout, this, [this] { Watch(); });
}

StereoGlWindow::~StereoGlWindow() {
  // Ended without a report. The descriptors in retained_ are separate duplicates that EndProcess
  // does not close.
  EndProcess(false);
  for (Outgoing& kept : retained_)
    if (kept.fd >= 0) ::close(kept.fd);
}

void StereoGlWindow::Renew() {
  // The drawing process's window goes with this one's native window: the
  // process is ended, and one started for the new native window draws what
  // this one showed.
  EndProcess(false);
  // EndProcess has just set ended_, and while it is set Post drops what it is given; it is cleared
  // before anything is queued for the next process.
  ended_ = false;
  failure_.clear();
  noContext_ = false;
  reads_.clear();
  // Counted per process: Handle compares it with the number of messages the process says it has
  // handled.
  posted_ = 0;
  sentSize_ = QSize();
  for (const Outgoing& kept : retained_)
    if (kept.fd >= 0 || !kept.payload.empty()) {
      // The queue gets a duplicate, since Flush closes what it has sent and the retained
      // descriptor must serve another renewal.
      const int fd = kept.fd >= 0 ? ::fcntl(kept.fd, F_DUPFD_CLOEXEC, 0) : -1;
      if (kept.fd >= 0 && fd < 0) continue;
      outgoing_.push_back({kept.kind, kept.payload, fd});
      ++posted_;
    }
  // Queued after the pictures, so the textures are there when the eyes name them. SetEyes takes
  // its arguments by value, so it can be given the very members it writes to.
  SetEyes(eyes_[0], eyes_[1]);
  if (onEyeRead) Post(Kind::ReadBack, Writer().Int(1));
}

bool StereoGlWindow::StereoVisualAvailable() {
  if (forcedStereo) return true;
  const GlProbeAnswer* last = LastGlProbeAnswer();
  return last ? last->context && last->stereo : ProbeOpenGl().stereo;
}

void StereoGlWindow::ForceStereoBuffers(bool on) { forcedStereo = on; }

void StereoGlWindow::ForceNoContext(bool on) { forcedNoContext = on; }

void StereoGlWindow::SetAnswerTimeout(int ms) { answerTimeoutMs = std::max(ms, 0); }

bool StereoGlWindow::ContextAvailable() {
  if (forcedNoContext) return false;
  return ProbeOpenGl().context;
}

std::string StereoGlWindow::EndedText(const std::string& reason) {
  return "La visionneuse stéréo s'est arrêtée : " + reason + ". L'image stéréo n'a pas changé.";
}

void StereoGlWindow::ShowFullScreenOn(QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  setScreen(screen);
  setGeometry(screen->geometry());
  // Showing the window creates its native window if there is none yet; the event of that creation
  // starts the drawing process.
  showFullScreen();
  requestActivate();
}

bool StereoGlWindow::alternating() const { return !stereo_ && !SameEye(eyes_[0], eyes_[1]); }

// --- The drawing process ---------------------------------------------------

void StereoGlWindow::Start() {
  int pair[2];
  // Sequenced packets keep message boundaries, so one receive gives one message. Close-on-exec
  // keeps this end out of child processes, where a stray copy would hide its closing.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    failure_ = std::string("elle n'a pas pu être lancée (") + std::strerror(errno) + ")";
    return EndProcess(true);
  }
  const std::vector<std::string> argv =
      ProgramChildArguments(kGlViewerArgument, {std::to_string(uint64_t(winId())), forcedStereo_ ? "1" : "0"});
  int error = 0;
  // The child gets its end under the fixed number kChildSocket. The parent then closes its own
  // copy: while that stayed open, the child's exit would not show as the end of the connection.
  pid_ = SpawnProgramChild("/proc/self/exe", argv, {{pair[1], glview::kChildSocket}}, &error);
  ::close(pair[1]);
  // Stored before the check below, so that EndProcess closes it when the start failed.
  socket_ = pair[0];
  if (pid_ < 0) {
    failure_ = std::string("elle n'a pas pu être lancée (") + std::strerror(error) + ")";
    return EndProcess(true);
  }
  ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
  readNotifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
  QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] { Read(); });
  writeNotifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Write);
  // A socket with room is reported writable again and again, so this notifier is on only while
  // Flush has something it could not send.
  writeNotifier_->setEnabled(false);
  QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] { Flush(); });
  processInitialized_ = false;
  heard_.start();
  watchdog_.start(1000);
  // Messages posted before the process ran are still queued; the size joins them unless it is
  // already there.
  SendSize();
  Flush();
}

void StereoGlWindow::Post(Kind kind, const Writer& payload, int fd) {
  // Post owns fd from here on: it is closed here when the process has ended, by Flush once sent,
  // or by EndProcess if still queued.
  if (ended_) {
    if (fd >= 0) ::close(fd);
    return;
  }
  // A newer size or pair of eyes replaces one not sent yet.
  if ((kind == Kind::Size || kind == Kind::Eyes) && !outgoing_.empty() && outgoing_.back().kind == kind) {
    // Only the last queued message is replaced, so the order of the others holds. posted_ stays as
    // it is, because still just one message goes out.
    outgoing_.back().payload = payload.bytes();
  } else {
    // The pictures stay with the window: a drawing process started for a
    // new native window is given them again.
    const int key = kind == Kind::Texture || kind == Kind::BgrRows ? Reader(payload.bytes()).Int(0, kTextureSlots - 1)
                    : kind == Kind::Overlay ? kTextureSlots + Reader(payload.bytes()).Int(0, 1)
                                            : -1;
    if (key >= 0) {
      // The latest message is kept for each slot and overlay. Its descriptor is a duplicate, as
      // the queued one is closed after sending; an overlay taken away has none and is kept by its
      // payload.
      Outgoing& kept = retained_[size_t(key)];
      if (kept.fd >= 0) ::close(kept.fd);
      kept = {kind, payload.bytes(), fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1};
    }
    outgoing_.push_back({kind, payload.bytes(), fd});
    ++posted_;
  }
  if (pid_ < 0) return;  // sent once the process runs
  if (outgoing_.size() > kMaxOutgoing) {
    failure_ = "elle ne lisait plus ce qui lui était envoyé";
    return EndProcess(true);
  }
  Flush();
}

void StereoGlWindow::Flush() {
  while (!outgoing_.empty() && socket_ >= 0) {
    Outgoing& next = outgoing_.front();
    // The message stays at the front until it is sent, so a full socket delays the queue without
    // reordering it.
    const int sent = glview::Send(socket_, next.kind, next.payload, next.fd, false);
    if (sent == EAGAIN) {
      writeNotifier_->setEnabled(true);
      return;
    }
    if (sent != 0) return EndProcess(true);  // the other end is gone: its end says why
    if (next.fd >= 0) ::close(next.fd);
    outgoing_.pop_front();
  }
  if (writeNotifier_) writeNotifier_->setEnabled(false);
}

void StereoGlWindow::Read() {
  // Handle runs the viewer's callbacks, which may delete this window; after it, alive is asked
  // before a member is touched.
  QPointer<StereoGlWindow> alive(this);
  // A bounded turn: a process that sends without end does not hold the program.
  for (int n = 0; n < 256 && alive && socket_ >= 0; ++n) {
    glview::Message m;
    const int got = glview::Receive(socket_, m);
    if (got == -EAGAIN) return;
    if (got == 0) return EndProcess(true);
    if (got < 0) {
      if (got == -EPROTO) failure_ = "elle a envoyé un message invalide";
      return EndProcess(true);
    }
    // Any message counts as a sign of life, not just the answer to a ping.
    heard_.restart();
    if (!Handle(m)) {
      if (m.fd >= 0) ::close(m.fd);
      if (!alive) return;
      failure_ = "elle a envoyé un message invalide";
      return EndProcess(true);
    }
  }
}

bool StereoGlWindow::Handle(glview::Message& m) {
  Reader r(m.payload);
  // False stands for an invalid message, on which Read ends the process. Numbers from the process
  // are acted on only after r.ok().
  if (m.fd >= 0 && m.kind != Kind::EyeRead) return false;
  switch (m.kind) {
    case Kind::Initialized: {
      const bool stereo = r.Int(0, 1) == 1;
      const int largest = r.Int(0, 1 << 20);
      if (!r.ok() || processInitialized_) return false;
      processInitialized_ = true;
      stereo_ = stereo;
      maxTextureSize_ = largest;
      if (initialized_) return true;  // a renewed process: the viewer already knows
      initialized_ = true;
      // The callback may delete the window, so no member is touched after it.
      if (onInitialized) onInitialized();
      return true;
    }
    case Kind::Presented: {
      const int frames = r.Int(0, INT_MAX), phase = r.Int(0, 1);
      // The count travels as a signed number; the cast gives back values above INT32_MAX, so -1
      // becomes 4294967295.
      const uint32_t handled = uint32_t(r.Int(INT32_MIN, INT32_MAX));
      if (!r.ok()) return false;
      frames_ = frames;
      phase_ = phase;
      QPointer<StereoGlWindow> alive(this);
      // Moved to a local, so the loop does not lean on a window that a callback has deleted. With
      // posted_ at 7 and 5 messages handled, these read-backs are dropped.
      std::vector<std::pair<int, QImage>> reads = std::move(reads_);
      reads_.clear();
      // Only a frame drawn with every change asked so far is handed on, as a
      // window drawing in the program would have drawn it.
      if (handled != posted_) return true;
      for (const auto& [eye, buffer] : reads) {
        if (!alive) break;
        onEyeRead(eye, buffer);
      }
      return true;
    }
    case Kind::EyeRead: {
      const int eye = r.Int(0, 1);
      const int w = r.Int(1, glview::kMaxSide), h = r.Int(1, glview::kMaxSide);
      // Worked out in 64 bits, as w * h * 4 could overflow an int. The descriptor must hold that
      // many bytes before they are read.
      const int64_t size = int64_t(w) * h * 4;
      if (!r.ok() || size > glview::kMaxPixelBytes || !glview::HoldsBytes(m.fd, size)) return false;
      if (onEyeRead) {
        QImage buffer(w, h, QImage::Format_RGBA8888);
        // The bytes are read as one block, so the image's rows must have no padding.
        if (!buffer.isNull() && buffer.bytesPerLine() == w * 4 && glview::ReadBytes(m.fd, buffer.bits(), size_t(size))) {
          reads_.emplace_back(eye, std::move(buffer));
          if (reads_.size() > kMaxReads) reads_.erase(reads_.begin());
        }
      }
      ::close(m.fd);
      m.fd = -1;
      return true;
    }
    case Kind::Pong: {
      const int serial = r.Int(INT32_MIN, INT32_MAX);
      if (!r.ok()) return false;
      // An answer with an earlier serial leaves the current ping open.
      if (serial == pingSerial_) pingOut_ = false;
      return true;
    }
    case Kind::NoContext:
      if (!r.ok()) return false;
      // Kept for EndProcess, which gives it as the reason unless a failure was recorded.
      noContext_ = true;
      return true;
    default:
      return false;
  }
}

void StereoGlWindow::Watch() {
  if (ended_ || pid_ < 0) return;
  // What came while the program was busy counts before the time does.
  Read();
  if (ended_) return;
  // heard_ restarts when the ping goes out and again with each message, so only unbroken silence
  // for the whole timeout counts as a hang.
  if (pingOut_ && heard_.elapsed() > AnswerTimeout()) {
    failure_ = "elle n'a pas répondu à temps";
    return EndProcess(true);
  }
  // With the default timeout this is min(3000, 15000) = 3000 ms; a timeout of 1000 ms makes it
  // 500. The check runs about once a second, so the ping can go out that much later.
  if (!pingOut_ && heard_.elapsed() > std::min(kQuietMs, AnswerTimeout() / 2)) {
    pingOut_ = true;
    heard_.restart();
    Post(Kind::Ping, Writer().Int(++pingSerial_));
  }
}

void StereoGlWindow::EndProcess(bool report) {
  if (ended_) return;
  ended_ = true;
  watchdog_.stop();
  // The notifiers go before the descriptor they watch is closed.
  readNotifier_.reset();
  writeNotifier_.reset();
  // Its end of the socket closing tells the process to leave.
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  for (Outgoing& o : outgoing_)
    if (o.fd >= 0) ::close(o.fd);
  outgoing_.clear();
  // A process found wrong is ended at once; one whose socket ended is ending.
  const int status = pid_ > 0 ? ReapProgramChild(pid_, !failure_.empty() ? 0 : report ? 2000 : 500) : -1;
  // Once reaped, the number may belong to another process, so it is not kept. The wait before a
  // kill was 0 ms with a recorded failure, 2000 ms when reporting and 500 ms otherwise.
  pid_ = -1;
  if (!report) return;
  // A recorded failure comes first: after a kill the wait status would show just the signal sent
  // from here.
  const std::string why = !failure_.empty() ? failure_
                          : noContext_      ? std::string("aucun contexte OpenGL n'a pu être créé")
                                            : EndOf(status);
  // Queued, so that onEnded runs after the calls now on the stack have returned; with the window
  // as context it is dropped if the window is deleted first.
  QMetaObject::invokeMethod(
      this, [this, why] {
        if (onEnded) onEnded(why);
      },
      Qt::QueuedConnection);
}

void StereoGlWindow::SendSize() {
  const QSize size(std::clamp(width(), 1, glview::kMaxSide), std::clamp(height(), 1, glview::kMaxSide));
  // An unchanged size is skipped only while a process runs, since one not yet started still needs
  // it.
  if (size == sentSize_ && pid_ > 0) return;
  sentSize_ = size;
  Post(Kind::Size, Writer().Int(size.width()).Int(size.height()));
}

// --- What the viewers ask ----------------------------------------------------

void StereoGlWindow::SetTextureImage(int slot, const QImage& image) {
  if (slot < 0 || slot >= kTextureSlots || image.isNull()) return;
  const QImage rgb = image.format() == QImage::Format_ARGB32_Premultiplied ? Packed(image, image.format())
                                                                          : Packed(image, QImage::Format_RGB32);
  if (rgb.isNull() || rgb.width() > glview::kMaxSide || rgb.height() > glview::kMaxSide)
    return PictureNotHanded(rgb.isNull() ? ENOMEM : -1);
  int error = 0;
  // The pixels travel behind a descriptor; the message itself carries just the slot and the size.
  const int fd = glview::SharedBytes(rgb.constBits(), size_t(rgb.width()) * rgb.height() * 4, &error);
  if (fd < 0) return PictureNotHanded(error);
  Post(Kind::Texture, Writer().Int(slot).Int(rgb.width()).Int(rgb.height()), fd);
}

void StereoGlWindow::SetTextureFromBgrRows(int slot, int side, const uint8_t* rows, int width, int height) {
  if (slot < 0 || slot >= kTextureSlots || side <= 0 || side > glview::kMaxSide / 2 || !rows || width <= 0 ||
      height <= 0 || width > glview::kMaxSide || height > glview::kMaxSide)
    return;
  // Rows beyond the texture's side are not shared: width 5, height 100 and side 64 give 16 * 64 =
  // 1024 bytes. The width is not clipped, as it sets the row length.
  const size_t size = size_t((width * 3 + 3) & ~3) * size_t(std::min(height, side));
  int error = 0;
  const int fd = glview::SharedBytes(rows, size, &error);
  if (fd < 0) return PictureNotHanded(error);
  Post(Kind::BgrRows, Writer().Int(slot).Int(side).Int(width).Int(height), fd);
}

void StereoGlWindow::PictureNotHanded(int error) {
  // A texture that kept the picture before it would show the wrong one: the
  // viewer ends and says why.
  if (ended_) return;
  // Positive errors are errno values; a negative one means a picture beyond kMaxSide. With
  // failure_ set, EndProcess kills the process without a grace time.
  failure_ = error == ENOMEM || error == ENOSPC ? "la mémoire ne suffit pas pour lui passer l'image"
             : error < 0                         ? "l'image est trop grande pour elle"
                                                 : "l'image n'a pas pu lui être passée (" +
                                                       std::string(std::strerror(error)) + ")";
  EndProcess(true);
}

void StereoGlWindow::SetEyes(GlEye left, GlEye right) {
  // Kept as given, for alternating() and for Renew; the limits below apply to the message alone.
  eyes_[0] = std::move(left);
  eyes_[1] = std::move(right);
  Writer w;
  for (const GlEye& eye : eyes_) {
    const int count = std::min<int>(int(eye.quads.size()), glview::kMaxQuads);
    w.Int(eye.texture < -1 || eye.texture >= kTextureSlots ? -1 : eye.texture).Int(count);
    for (int i = 0; i < count; ++i) {
      const GlQuad& q = eye.quads[size_t(i)];
      // NaN and infinities become 0 before the clamp, which could not order a NaN; the rest is
      // held within -1e7 to 1e7.
      for (double v : {q.screen.x(), q.screen.y(), q.screen.width(), q.screen.height(), q.texture.x(),
                       q.texture.y(), q.texture.width(), q.texture.height()})
        w.Double(std::isfinite(v) ? std::clamp(v, -1e7, 1e7) : 0.0);
    }
  }
  Post(Kind::Eyes, w);
}

void StereoGlWindow::SetOverlay(const QImage& overlay) { PostOverlay(0, overlay); }

void StereoGlWindow::SetLeftOverlay(const QImage& overlay) { PostOverlay(1, overlay); }

void StereoGlWindow::PostOverlay(int which, const QImage& overlay) {
  // An overlay that cannot be handed is shown as none: the pictures stay right.
  const QImage argb = overlay.isNull() ? QImage() : Packed(overlay, QImage::Format_ARGB32_Premultiplied);
  // A size of 0 x 0 without a descriptor says that there is no overlay.
  if (argb.isNull() || argb.width() > glview::kMaxSide || argb.height() > glview::kMaxSide)
    return Post(Kind::Overlay, Writer().Int(which).Int(0).Int(0));
  const int fd = glview::SharedBytes(argb.constBits(), size_t(argb.width()) * argb.height() * 4, nullptr);
  if (fd < 0) return Post(Kind::Overlay, Writer().Int(which).Int(0).Int(0));
  Post(Kind::Overlay, Writer().Int(which).Int(argb.width()).Int(argb.height()), fd);
}

// --- The window's own events ---------------------------------------------------

bool StereoGlWindow::event(QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::PlatformSurface) {
    const auto kind = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
    // ended_ keeps a process that failed from being started again with a new surface.
    if (kind == QPlatformSurfaceEvent::SurfaceCreated && pid_ < 0 && !ended_) Start();
    if (kind == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed && pid_ > 0 && !ended_) Renew();
  }
  if (type == QEvent::Close && onCloseRequest) {
    event->ignore();
    onCloseRequest();
    return true;
  }
  if (type == QEvent::Resize) {
    const bool handled = QWindow::event(event);
    // The size is posted before onResized, so eyes the viewer sets there reach the process after
    // it.
    SendSize();
    if (onResized) onResized();
    return handled;
  }
  return QWindow::event(event);
}

// As in the drawing window, input goes to the callbacks alone and is dropped when none is set.
void StereoGlWindow::keyPressEvent(QKeyEvent* event) {
  if (onKey) onKey(event, true);
}
void StereoGlWindow::keyReleaseEvent(QKeyEvent* event) {
  if (onKey) onKey(event, false);
}
void StereoGlWindow::mousePressEvent(QMouseEvent* event) {
  if (onMousePress) onMousePress(event);
}
void StereoGlWindow::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(event);
}
void StereoGlWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseRelease) onMouseRelease(event);
}
void StereoGlWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (onMouseDoubleClick) onMouseDoubleClick(event);
}
void StereoGlWindow::wheelEvent(QWheelEvent* event) {
  if (onWheel) onWheel(event->angleDelta().y());
}

}  // namespace lentiva
