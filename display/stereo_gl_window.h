// The stereo viewers' window. Its OpenGL context and all its drawing live in
// a child process (gl_viewer_child.h), the program file started anew: a
// driver that faults there (Mesa's software driver may, with little memory
// left) ends that process and the viewer, never the program with its pair.
// This window is the program's side: a plain window that the viewers place,
// show, size and give the keys as before, with the drawing process's window
// inside it. It takes the mouse and the keys itself; pictures go to the
// drawing process through shared memory, the eyes' quads and what it answers
// (its context's stereo buffers, the frames presented, read-backs) through a
// socket. When the drawing process ends before the window, `onEnded` says
// why; one that does not answer in time is ended.
//
// The drawing: a window that asks for a stereo (quad-buffer) format. With
// stereo the eyes go to the left and right back buffers; without it one eye
// is shown per swap, the eyes alternating at the screen's refresh. When both
// eyes show the same picture (side by side) nothing alternates. Eyes are
// textured quads in window pixels, so the viewers decide scaling, scrolling
// and wraps.
#pragma once

#include <sys/types.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/gl_viewer_protocol.h"
#include "display/stereo_gl_drawing.h"

class QScreen;
class QSocketNotifier;

namespace lentiva {

// The hook for read-backs: setting it or clearing it tells the drawing process.
class EyeReadHook {
 public:
  using Fn = std::function<void(int eye, const QImage& buffer)>;
  template <typename F>
  EyeReadHook& operator=(F&& fn) {
    fn_ = std::forward<F>(fn);
    if (changed_) changed_(bool(fn_));
    return *this;
  }
  explicit operator bool() const { return bool(fn_); }
  void operator()(int eye, const QImage& buffer) const {
    if (fn_) fn_(eye, buffer);
  }

 private:
  friend class StereoGlWindow;
  Fn fn_;
  std::function<void(bool)> changed_;
};

class StereoGlWindow : public QWindow {
 public:
  static constexpr int kTextureSlots = StereoGlDrawing::kTextureSlots;

  StereoGlWindow();
  ~StereoGlWindow() override;

  // Whether the display grants the viewers' format with stereo buffers (the
  // last probe's answer; probed when there is none yet).
  static bool StereoVisualAvailable();
  // Treats every window made from now on as granted stereo buffers (tests
  // on a display without a stereo visual).
  static void ForceStereoBuffers(bool on);
  // Whether an OpenGL context of the format can be made at all (no window
  // can draw without): probed anew in a child process at each call.
  static bool ContextAvailable();
  // Treats the display as one without OpenGL (tests).
  static void ForceNoContext(bool on);
  // Tests: how long the drawing process may stay silent before it is ended
  // (0: the program's own, generous time).
  static void SetAnswerTimeout(int ms);
  // What the program says when the drawing process ended under a viewer.
  static std::string EndedText(const std::string& reason);

  // Full screen on that screen (the primary one when null).
  void ShowFullScreenOn(QScreen* screen);
  // Once the drawing process has made its context: whether it has stereo buffers.
  bool stereoGranted() const { return stereo_; }
  bool initialized() const { return initialized_; }
  int maxTextureSize() const { return maxTextureSize_; }

  // A texture slot of the image's size holding the image (any QImage format).
  void SetTextureImage(int slot, const QImage& image);
  // A side x side texture whose lower rows receive 24-bit rows (bottom-up
  // BGR, rows padded to 4 bytes, as a packed image holds them), clipped to the
  // texture.
  void SetTextureFromBgrRows(int slot, int side, const uint8_t* rows, int width, int height);
  void SetEyes(GlEye left, GlEye right);
  // Drawn over both eyes (window-sized, premultiplied ARGB), or none.
  void SetOverlay(const QImage& overlay);
  // With stereo buffers, drawn over the left eye instead (none: the common one).
  void SetLeftOverlay(const QImage& overlay);
  // The eye the next alternate frame shows (0 left, 1 right).
  int nextEye() const { return phase_; }
  // Whether frames alternate the eyes: no stereo buffers and two different eyes.
  bool alternating() const;
  // Frames the drawing process presented.
  int framesPresented() const { return frames_; }
  // The drawing process (tests), -1 before it started or once it ended.
  pid_t drawingProcess() const { return pid_; }
  bool ended() const { return ended_; }

  // Called with each eye's back buffer read just before the swap (tests and
  // screenshots), once the frame is counted, for frames drawn with every
  // change asked before; reading back costs time, so only while set.
  EyeReadHook onEyeRead;
  // Input, in window pixels; keys as Qt keys.
  std::function<void(QKeyEvent* event, bool down)> onKey;
  std::function<void(QMouseEvent* event)> onMousePress, onMouseMove, onMouseRelease, onMouseDoubleClick;
  std::function<void(int delta)> onWheel;
  std::function<void()> onCloseRequest;
  std::function<void()> onInitialized;
  // The window took a new size (the window manager, a screen's mode changing).
  std::function<void()> onResized;
  // The drawing process ended before the window: why, as the end of a
  // sentence ("le pilote OpenGL a échoué (signal 11)"). Called from the
  // event loop, so the window may be destroyed in it.
  std::function<void(const std::string& reason)> onEnded;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Outgoing {
    glview::Kind kind;
    std::vector<uint8_t> payload;
    int fd = -1;
  };
  void Start();
  void Post(glview::Kind kind, const glview::Writer& payload, int fd = -1);
  void Flush();
  void Read();
  bool Handle(glview::Message& message);
  void SendSize();
  // Ends the drawing process and reaps it; `report`: it ended (or failed)
  // before the window, and onEnded says why.
  void EndProcess(bool report);
  // 0: the overlay over both eyes, 1: over the left one.
  void PostOverlay(int which, const QImage& overlay);
  // A picture that could not be handed to the process (an errno; -1: larger
  // than a texture can be) ends it.
  void PictureNotHanded(int error);
  void Watch();
  void Renew();

  bool initialized_ = false;
  bool processInitialized_ = false;  // the running process made its context
  bool stereo_ = false;
  bool forcedStereo_ = false;
  int maxTextureSize_ = 0;
  int frames_ = 0;
  int phase_ = 0;
  GlEye eyes_[2];
  // Read-backs of the frame being presented, handed on once it is counted.
  std::vector<std::pair<int, QImage>> reads_;

  pid_t pid_ = -1;
  int socket_ = -1;
  bool ended_ = false;
  bool noContext_ = false;
  std::string failure_;  // a reason found before the process's end
  std::unique_ptr<QSocketNotifier> readNotifier_, writeNotifier_;
  std::deque<Outgoing> outgoing_;
  uint32_t posted_ = 0;  // messages posted, to compare with those handled
  // The last picture of each texture slot, then of each overlay.
  std::array<Outgoing, kTextureSlots + 2> retained_{};
  QSize sentSize_;
  QTimer watchdog_;
  QElapsedTimer heard_;
  int pingSerial_ = 0;
  bool pingOut_ = false;
};

}  // namespace lentiva
