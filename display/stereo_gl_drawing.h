// The one OpenGL back end of the stereo viewers, as it runs in the viewers'
// drawing process (see stereo_gl_window.h): a window that asks for a
// stereo (quad-buffer) format and reads back what it was granted. With stereo
// the eyes go to the left and right back buffers; without it one eye is shown
// per swap, the eyes alternating at the screen's refresh (swap interval 1, and
// a timer so that a display without vsync does not spin). When both eyes show
// the same picture (side by side) nothing alternates: a change is presented at
// the next turn of the event loop. Eyes are textured quads in window pixels,
// so the viewers decide scaling, scrolling and wraps.
#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;
class QScreen;

namespace lentiva {

// A quad: where in the window (pixels from the top-left corner) and which part
// of the texture (0..1; t = 0 is the first uploaded row).
struct GlQuad {
  QRectF screen;
  QRectF texture;
};
struct GlEye {
  int texture = -1;  // slot, -1 for none (black)
  std::vector<GlQuad> quads;
};
// One quad showing a whole texture of `image` size, scaled into `window`
// keeping its aspect (centred), or stretched over all of it.
GlEye FitTexture(int slot, QSize image, QSize window, bool keepAspect);
// Whether two eyes show the same picture.
bool SameEye(const GlEye& a, const GlEye& b);

class StereoGlDrawing : public QOpenGLWindow, protected QOpenGLFunctions {
 public:
  static constexpr int kTextureSlots = 4;

  StereoGlDrawing();
  ~StereoGlDrawing() override;

  // Compatibility profile, stereo asked, double buffered, swap interval 1.
  static QSurfaceFormat RequestedFormat();
  // The windows' one shader program, built with the current context.
  static bool BuildProgram(QOpenGLShaderProgram& program);
  // Treats the window as granted stereo buffers (tests on a display without
  // a stereo visual: the right buffer cannot be chosen there, so each eye is
  // drawn into the one back buffer and read back before the next). Before
  // the first exposure.
  void ForceStereoBuffers(bool on) { forcedStereo_ = on; }

  // Full screen on that screen (the primary one when null).
  void ShowFullScreenOn(QScreen* screen);
  // After the first exposure: whether the granted format has stereo buffers.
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
  // Frames presented since the window was made.
  int framesPresented() const { return frames_; }

  // Called with each eye's back buffer read just before the swap (tests and
  // screenshots); reading back costs time, so only while set.
  std::function<void(int eye, const QImage& buffer)> onEyeRead;
  // Input, in window pixels; keys as Qt keys.
  std::function<void(QKeyEvent* event, bool down)> onKey;
  std::function<void(QMouseEvent* event)> onMousePress, onMouseMove, onMouseRelease, onMouseDoubleClick;
  std::function<void(int delta)> onWheel;
  std::function<void()> onCloseRequest;
  std::function<void()> onInitialized;
  // The first exposure found no context: nothing can be drawn.
  std::function<void()> onNoContext;
  // The window took a new size (the window manager, a screen's mode changing).
  std::function<void()> onResized;

 protected:
  void initializeGL() override;
  void paintGL() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Texture {
    unsigned id = 0;
    int width = 0, height = 0;
  };
  void EnsureTexture(Texture& t, int width, int height);
  // `left`: the left buffer of stereo buffers.
  void DrawEye(const GlEye& eye, bool left = false);
  void LoadOverlay(Texture& texture, bool& shown, const QImage& overlay);
  void DrawQuad(unsigned texture, const QRectF& screen, const QRectF& tex);
  QImage ReadBack();
  void SetDrawBuffer(unsigned buffer);
  // After a change: while the eyes alternate the next alternate frame shows
  // it (the alternation keeps its rhythm), else it is presented at once.
  void Redraw();
  void PresentNow();
  bool presentQueued_ = false;
  int frames_ = 0;
  // Runs now with the context current, or once the context exists.
  void WithContext(std::function<void()> work);
  std::vector<std::function<void()>> pending_;

  bool initialized_ = false;
  bool forcedStereo_ = false;
  bool stereo_ = false;
  int maxTextureSize_ = 0;
  std::array<Texture, kTextureSlots> textures_{};
  Texture overlayTexture_, leftOverlayTexture_;
  bool overlayShown_ = false, leftOverlayShown_ = false;
  GlEye eyes_[2];
  int phase_ = 0;
  std::unique_ptr<QOpenGLShaderProgram> program_;
  QTimer alternateTimer_;
  void (*drawBuffer_)(unsigned) = nullptr;
  void (*readBuffer_)(unsigned) = nullptr;
};

}  // namespace lentiva
