/*
 * Draws the two eyes with OpenGL in one window, as textured quads with an optional overlay on top.
 * The setters upload pictures or store the eyes and then call Redraw, which gathers the changes of
 * one event-loop turn into one PresentNow; that sends a paint event, and paintGL draws from the
 * state stored by then. Uploads asked before initializeGL has run wait in pending_ and run there
 * in the order they were asked. Without stereo buffers and with two different eyes, a paint draws
 * one eye, flips phase_ and starts the timer that brings the next paint.
 */
#include "display/stereo_gl_drawing.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>

namespace lentiva {
namespace {

// Desktop GL names that the ES-level function table does not carry.
constexpr unsigned kBackLeft = 0x0402, kBackRight = 0x0403, kBack = 0x0405, kBgr = 0x80E0, kBgra = 0x80E1;

// Positions arrive in clip coordinates, worked out by DrawQuad, so no matrix is applied. The
// attribute names must match those BuildProgram binds.
const char* kVertexShader = R"(
attribute vec2 position;
attribute vec2 coordinate;
varying vec2 texCoord;
void main() {
  texCoord = coordinate;
  gl_Position = vec4(position, 0.0, 1.0);
})";

const char* kFragmentShader = R"(
uniform sampler2D picture;
varying vec2 texCoord;
void main() { gl_FragColor = texture2D(picture, texCoord); })";

}  // namespace

// Compares slots and quads, in order, not pixels: the same picture loaded into two slots counts as
// two different eyes, and so makes a window without stereo buffers alternate.
bool SameEye(const GlEye& a, const GlEye& b) {
  if (a.texture != b.texture || a.quads.size() != b.quads.size()) return false;
  for (size_t i = 0; i < a.quads.size(); ++i)
    if (a.quads[i].screen != b.quads[i].screen || a.quads[i].texture != b.quads[i].texture) return false;
  return true;
}

// With keepAspect the smaller ratio is taken, so the whole picture fits: 1600 x 1200 in 1920 x
// 1080 gives min(1.2, 0.9) = 0.9, a 1440 x 1080 target starting at x = 240. An empty image or
// window gives an eye with the slot but no quads, which leaves the background black.
GlEye FitTexture(int slot, QSize image, QSize window, bool keepAspect) {
  GlEye eye;
  eye.texture = slot;
  if (image.isEmpty() || window.isEmpty()) return eye;
  QRectF target(0, 0, window.width(), window.height());
  if (keepAspect) {
    const double scale = std::min(double(window.width()) / image.width(), double(window.height()) / image.height());
    const double w = image.width() * scale, h = image.height() * scale;
    target = QRectF((window.width() - w) / 2, (window.height() - h) / 2, w, h);
  }
  eye.quads.push_back({target, QRectF(0, 0, 1, 1)});
  return eye;
}

StereoGlDrawing::StereoGlDrawing() : QOpenGLWindow(QOpenGLWindow::NoPartialUpdate) {
  // The format has to be set before the native window exists; later it would not change the
  // buffers granted.
  setFormat(RequestedFormat());
  setTitle("Lentiva");
  alternateTimer_.setSingleShot(true);
  QObject::connect(&alternateTimer_, &QTimer::timeout, this, [this] { PresentNow(); });
}

StereoGlDrawing::~StereoGlDrawing() {
  if (!initialized_) return;
  // The textures and program_ are deleted while the context is current; left to the member
  // destructors, program_ would go after doneCurrent.
  makeCurrent();
  for (Texture& t : textures_)
    if (t.id) glDeleteTextures(1, &t.id);
  for (Texture* t : {&overlayTexture_, &leftOverlayTexture_})
    if (t->id) glDeleteTextures(1, &t->id);
  program_.reset();
  doneCurrent();
}

QSurfaceFormat StereoGlDrawing::RequestedFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  // The drawing code needs the compatibility profile: the shaders use attribute, varying and
  // gl_FragColor, and DrawQuad passes vertex arrays from client memory, which a core profile
  // refuses.
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setVersion(2, 1);
  format.setStereo(true);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setSwapInterval(1);
  format.setDepthBufferSize(16);
  return format;
}

bool StereoGlDrawing::BuildProgram(QOpenGLShaderProgram& program) {
  program.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
  program.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
  // Locations take effect at the link, so they are bound before it; DrawQuad relies on 0 for
  // positions and 1 for texture coordinates.
  program.bindAttributeLocation("position", 0);
  program.bindAttributeLocation("coordinate", 1);
  return program.link();
}

void StereoGlDrawing::ShowFullScreenOn(QScreen* screen) {
  if (!screen) screen = QGuiApplication::primaryScreen();
  setScreen(screen);
  setGeometry(screen->geometry());
  showFullScreen();
  requestActivate();
}

void StereoGlDrawing::initializeGL() {
  // Without a context nothing is drawn; the viewers check before they show a window.
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) {
    if (onNoContext) onNoContext();
    return;
  }
  // The function table must be resolved before the first gl call below. The size limit is read
  // before the pending uploads run, because SetTextureImage scales to it. onInitialized comes
  // last, when the limit and the stereo flag can be read.
  initializeOpenGLFunctions();
  stereo_ = context->format().stereo() || forcedStereo_;
  drawBuffer_ = reinterpret_cast<void (*)(unsigned)>(context->getProcAddress("glDrawBuffer"));
  readBuffer_ = reinterpret_cast<void (*)(unsigned)>(context->getProcAddress("glReadBuffer"));
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
  program_ = std::make_unique<QOpenGLShaderProgram>();
  BuildProgram(*program_);
  initialized_ = true;
  for (auto& work : pending_) work();
  pending_.clear();
  if (onInitialized) onInitialized();
}

void StereoGlDrawing::WithContext(std::function<void()> work) {
  // Work kept for later must own the data it uses: the caller's may be gone when initializeGL runs
  // it.
  if (!initialized_) {
    pending_.push_back(std::move(work));
    return;
  }
  makeCurrent();
  work();
  doneCurrent();
}

// Leaves the texture bound, which the callers' glTexSubImage2D relies on. Storage is allocated
// anew only when the size changes; its contents are then undefined until the caller uploads.
void StereoGlDrawing::EnsureTexture(Texture& t, int width, int height) {
  if (!t.id) glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  if (t.width != width || t.height != height) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, kBgra, GL_UNSIGNED_BYTE, nullptr);
    t.width = width;
    t.height = height;
  }
}

void StereoGlDrawing::SetTextureImage(int slot, const QImage& image) {
  if (slot < 0 || slot >= kTextureSlots || image.isNull()) return;
  // These two formats hold four bytes a pixel, in the order kBgra reads on a little-endian
  // machine; others are converted. The lambda below holds its own QImage, so it can wait in
  // pending_.
  QImage rgb = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                   ? image
                   : image.convertToFormat(QImage::Format_RGB32);
  WithContext([this, slot, rgb]() mutable {
    // A picture beyond the largest texture (the side-by-side picture of a
    // wide page-flip size) is scaled down to it: the quads address textures
    // from 0 to 1, so it shows the same, at the resolution the device has.
    if (maxTextureSize_ > 0 && (rgb.width() > maxTextureSize_ || rgb.height() > maxTextureSize_))
      rgb = rgb.scaled(std::min(rgb.width(), maxTextureSize_), std::min(rgb.height(), maxTextureSize_),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (rgb.isNull()) return;
    EnsureTexture(textures_[slot], rgb.width(), rgb.height());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgb.width(), rgb.height(), kBgra, GL_UNSIGNED_BYTE, rgb.constBits());
  });
  Redraw();
}

void StereoGlDrawing::SetTextureFromBgrRows(int slot, int side, const uint8_t* rows, int width, int height) {
  if (slot < 0 || slot >= kTextureSlots || side <= 0 || !rows) return;
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16.
  const int rowBytes = (width * 3 + 3) & ~3;
  // An image larger than the texture would run past it: only its lower left
  // part that fits is copied.
  const int w = std::min(width, side), h = std::min(height, side);
  auto upload = [this, slot, side, w, h, width](const uint8_t* bytes) {
    EnsureTexture(textures_[slot], side, side);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    QOpenGLContext* context = QOpenGLContext::currentContext();
    auto rowLength = [&](int n) {
      if (!context->isOpenGLES()) glPixelStorei(0x0CF2 /* GL_UNPACK_ROW_LENGTH */, n);
    };
    // The source rows are width pixels long even when only w of them are copied; without the row
    // length GL would step by w and shear the picture. It goes back to 0 because the other uploads
    // count on rows as long as the part they copy.
    rowLength(width);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, kBgr, GL_UNSIGNED_BYTE, bytes);
    rowLength(0);
    // The texels just beside the image are black, so that a filtered edge
    // blends into black rather than into an earlier, larger image.
    const std::vector<uint8_t> black(size_t(std::max(w, h) + 1) * 4, 0);
    // A column one texel wide has rows of 3 bytes, so the alignment drops to 1 for the black
    // strips. The column takes the corner too: with w = 100, h = 50 and side = 128 it covers rows
    // 0 to 50 at x = 100, and the strip at row 50 covers x = 0 to 99.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (w < side) glTexSubImage2D(GL_TEXTURE_2D, 0, w, 0, 1, std::min(h + 1, side), kBgr, GL_UNSIGNED_BYTE, black.data());
    if (h < side) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h, w, 1, kBgr, GL_UNSIGNED_BYTE, black.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  };
  if (initialized_) {
    // The context is there: the rows go straight to the driver, no copy.
    makeCurrent();
    upload(rows);
    doneCurrent();
  } else {
    // Before the first exposure the upload waits, so it keeps its own rows.
    std::vector<uint8_t> copy(rows, rows + size_t(rowBytes) * size_t(h));
    pending_.push_back([upload, copy = std::move(copy)] { upload(copy.data()); });
  }
  Redraw();
}

void StereoGlDrawing::SetEyes(GlEye left, GlEye right) {
  eyes_[0] = std::move(left);
  eyes_[1] = std::move(right);
  Redraw();
}

// A null overlay clears only the flag; the texture stays for the next one. The lambda holds a
// reference to the texture, which therefore has to be a member of the window, not a local.
void StereoGlDrawing::LoadOverlay(Texture& texture, bool& shown, const QImage& overlay) {
  shown = !overlay.isNull();
  if (shown) {
    QImage argb = overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    WithContext([this, &texture, argb] {
      EnsureTexture(texture, argb.width(), argb.height());
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, argb.width(), argb.height(), kBgra, GL_UNSIGNED_BYTE,
                      argb.constBits());
    });
  }
  Redraw();
}

void StereoGlDrawing::SetOverlay(const QImage& overlay) { LoadOverlay(overlayTexture_, overlayShown_, overlay); }

void StereoGlDrawing::SetLeftOverlay(const QImage& overlay) {
  LoadOverlay(leftOverlayTexture_, leftOverlayShown_, overlay);
}

bool StereoGlDrawing::alternating() const { return !stereo_ && !SameEye(eyes_[0], eyes_[1]); }

void StereoGlDrawing::Redraw() {
  if (!initialized_) return update();  // the first exposure paints
  // The running timer will paint the next eye with the change; painting now would cut the current
  // eye's time short.
  if (alternating() && alternateTimer_.isActive()) return;
  if (presentQueued_) return;
  // Several changes of one turn (textures, eyes, overlay) make one frame.
  presentQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before painting, so that a change made from a callback during the paint can
        // queue a frame of its own.
        presentQueued_ = false;
        PresentNow();
      },
      Qt::QueuedConnection);
}

void StereoGlDrawing::PresentNow() {
  // Painted now rather than after the platform's idle delay of an update.
  if (!isExposed()) return update();
  QPaintEvent paint(QRect(QPoint(0, 0), size()));
  QCoreApplication::sendEvent(this, &paint);
}

// The read buffer moves along with the draw buffer, so that ReadBack gets the eye just drawn. An
// entry point the context did not provide is skipped.
void StereoGlDrawing::SetDrawBuffer(unsigned buffer) {
  if (drawBuffer_) drawBuffer_(buffer);
  if (readBuffer_) readBuffer_(buffer);
}

void StereoGlDrawing::DrawQuad(unsigned texture, const QRectF& s, const QRectF& t) {
  const double w = width() * devicePixelRatio(), h = height() * devicePixelRatio();
  if (w <= 0 || h <= 0) return;
  // Window pixels to clip coordinates, with y turned over because GL counts upward: in a 1920 x
  // 1080 window x = 480 gives -0.5 and y = 270 gives 0.5.
  auto nx = [&](double x) { return GLfloat(2 * x / w - 1); };
  auto ny = [&](double y) { return GLfloat(1 - 2 * y / h); };
  // Top left, top right, bottom left, bottom right: the order in which a four-vertex strip fills
  // the rectangle. glDrawArrays reads both arrays from this stack frame, so they must live until
  // it returns.
  const GLfloat position[] = {nx(s.left()), ny(s.top()),    nx(s.right()), ny(s.top()),
                              nx(s.left()), ny(s.bottom()), nx(s.right()), ny(s.bottom())};
  const GLfloat coordinate[] = {GLfloat(t.left()), GLfloat(t.top()),    GLfloat(t.right()), GLfloat(t.top()),
                                GLfloat(t.left()), GLfloat(t.bottom()), GLfloat(t.right()), GLfloat(t.bottom())};
  glBindTexture(GL_TEXTURE_2D, texture);
  program_->enableAttributeArray(0);
  program_->enableAttributeArray(1);
  program_->setAttributeArray(0, GL_FLOAT, position, 2);
  program_->setAttributeArray(1, GL_FLOAT, coordinate, 2);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  program_->disableAttributeArray(0);
  program_->disableAttributeArray(1);
}

void StereoGlDrawing::DrawEye(const GlEye& eye, bool left) {
  glViewport(0, 0, int(width() * devicePixelRatio()), int(height() * devicePixelRatio()));
  // What the quads leave uncovered stays black, as does an eye without a valid slot or a loaded
  // texture.
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  program_->bind();
  program_->setUniformValue("picture", 0);
  glActiveTexture(GL_TEXTURE0);
  if (eye.texture >= 0 && eye.texture < kTextureSlots && textures_[eye.texture].id)
    for (const GlQuad& q : eye.quads) DrawQuad(textures_[eye.texture].id, q.screen, q.texture);
  // The left overlay replaces the common one rather than adding to it. Alternate frames do not
  // pass the left flag, so they get the common one for both eyes.
  const bool own = left && leftOverlayShown_;
  const Texture& overlay = own ? leftOverlayTexture_ : overlayTexture_;
  if ((own || overlayShown_) && overlay.id) {
    glEnable(GL_BLEND);
    // Premultiplied colours are added as they are: a half-transparent white texel (0.5) over 0.4
    // gives 0.5 + 0.4 * 0.5 = 0.7.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DrawQuad(overlay.id, QRectF(0, 0, overlay.width, overlay.height), QRectF(0, 0, 1, 1));
    glDisable(GL_BLEND);
  }
  program_->release();
}

QImage StereoGlDrawing::ReadBack() {
  const int w = int(width() * devicePixelRatio()), h = int(height() * devicePixelRatio());
  QImage image(w, h, QImage::Format_RGBA8888);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
  // GL returns the bottom row first, while a QImage starts at the top.
  return image.mirrored();
}

void StereoGlDrawing::paintGL() {
  if (!program_) return;
  ++frames_;
  if (stereo_) {
    for (int e = 0; e < 2; ++e) {
      SetDrawBuffer(e == 0 ? kBackLeft : kBackRight);
      DrawEye(eyes_[e], e == 0);
      if (onEyeRead) onEyeRead(e, ReadBack());
    }
    // Back to the common buffer, so that later drawing does not land in the right eye alone.
    SetDrawBuffer(kBack);
    return;
  }
  if (!alternating()) {
    // One picture for both eyes: drawn once, nothing to alternate.
    alternateTimer_.stop();
    DrawEye(eyes_[0]);
    if (onEyeRead) {
      const QImage buffer = ReadBack();
      onEyeRead(0, buffer);
      onEyeRead(1, buffer);
    }
    return;
  }
  // One eye per swap; the next frame shows the other.
  const int e = phase_;
  DrawEye(eyes_[e]);
  if (onEyeRead) onEyeRead(e, ReadBack());
  // Flipped after the read-back, so onEyeRead is told the eye just drawn and nextEye() already
  // names the following one.
  phase_ = 1 - phase_;
  const qreal rate = screen() ? screen()->refreshRate() : 60;
  // 60 Hz gives int(16.67) = 16 ms, slightly less than a refresh, so the swap itself sets the pace
  // where vsync works. A rate of 0 counts as 1 and gives 1000 ms; the outer max keeps rates above
  // 1000 from giving 0.
  alternateTimer_.start(std::max(1, int(1000 / std::max<qreal>(rate, 1))));
}

bool StereoGlDrawing::event(QEvent* event) {
  // With a callback the viewer decides: the ignored event leaves the window open.
  if (event->type() == QEvent::Close && onCloseRequest) {
    event->ignore();
    onCloseRequest();
    return true;
  }
  if (event->type() == QEvent::Resize && onResized) {
    // The base class handles the new size first, so onResized runs with it in place.
    const bool handled = QOpenGLWindow::event(event);
    onResized();
    return handled;
  }
  return QOpenGLWindow::event(event);
}

// Input goes to the callbacks alone: none of these handlers calls the base class, and without a
// callback the input is dropped.
void StereoGlDrawing::keyPressEvent(QKeyEvent* event) {
  if (onKey) onKey(event, true);
}
void StereoGlDrawing::keyReleaseEvent(QKeyEvent* event) {
  if (onKey) onKey(event, false);
}
void StereoGlDrawing::mousePressEvent(QMouseEvent* event) {
  if (onMousePress) onMousePress(event);
}
void StereoGlDrawing::mouseMoveEvent(QMouseEvent* event) {
  if (onMouseMove) onMouseMove(event);
}
void StereoGlDrawing::mouseReleaseEvent(QMouseEvent* event) {
  if (onMouseRelease) onMouseRelease(event);
}
void StereoGlDrawing::mouseDoubleClickEvent(QMouseEvent* event) {
  if (onMouseDoubleClick) onMouseDoubleClick(event);
}
void StereoGlDrawing::wheelEvent(QWheelEvent* event) {
  // The vertical turn in eighths of a degree; a common wheel notch gives 120.
  if (onWheel) onWheel(event->angleDelta().y());
}

}  // namespace lentiva
