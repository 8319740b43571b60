/*
 * Shows one image, or two in turn on a timer, in a window of its own. The picture appears either
 * at full size with scroll bars or fitted to the window, and fit_ decides which. LayoutScrollBars
 * brings the bars into line after a change of mode, images or window size. In fitted mode
 * paintEvent uses FitPreview both to draw and to shrink the window to the picture's proportions,
 * and the wheel scales the whole window.
 */
#include "shell/view/preview_window.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "core/dib_qimage.h"
#include "core/progress.h"
#include "core/settings.h"
#include "shell/base/frame_settings.h"
#include "shell/state/shell_state.h"

namespace lentiva {
// Finds the size the picture takes in the client area and how much the window is too large. A
// 1600x1200 picture in 800x700 is drawn at 800x600 with shrinkHeight 100. Sizes of zero or less
// return the default result.
PreviewFit FitPreview(int W, int H, int cw, int ch) {
  PreviewFit fit;
  if (W <= 0 || H <= 0 || cw <= 0 || ch <= 0) return fit;
  const int hf = int(std::min<int64_t>(int64_t(H) * cw / W, ch));
  const int wf = int(std::min<int64_t>(int64_t(W) * ch / H, cw));
  int vs = ch - hf, hs = cw - wf;
  // A surplus of one or two pixels counts as none. Otherwise rounding could make the window shrink
  // again after it has already closed in.
  if (vs < 3) vs = 0;
  if (hs < 3) hs = 0;
  fit.shrinkWidth = hs;
  fit.shrinkHeight = vs;
  if (vs == 0 && hs == 0) {
    fit.drawWidth = wf;
    fit.drawHeight = ch;
  } else {
    fit.drawHeight = ch - vs;
    fit.drawWidth = int(std::min<int64_t>(int64_t(ch - vs) * W / H, cw - hs));
  }
  return fit;
}

// Forward enlarges by a tenth, backward reduces by a tenth, and the result is centred. A 640x504
// window on a 1920x1080 screen becomes 704x554 at 608,251. On false the rectangle is left
// unchanged.
bool WheelResizePreview(QRect& window, bool forward, int SW, int SH) {
  // The right and bottom edges are computed from the size because QRect's own right() and bottom()
  // lie one pixel short.
  const int L = window.left(), T = window.top(), R = window.left() + window.width(), B = window.top() + window.height();
  if (forward && L < 2 && R > SW - 4) return false;
  const int factor = forward ? 110 : 90;
  int w = (R - L) * factor / 100, h = (B - T) * factor / 100;
  if (w < 100 || h < 50) return false;
  w = std::min(w, SW);
  // The same 24 pixels are left out of the centring, so a window at the height limit starts at y
  // 0.
  h = std::min(h, SH - 24);
  window = QRect((SW - w) / 2, (SH - h - 24) / 2, w, h);
  return true;
}

PreviewWindow::PreviewWindow(SharedDib first, SharedDib second, QWidget* parent)
    : QAbstractScrollArea(parent), current_(std::move(first)), other_(std::move(second)) {
  // A window of its own; with the save dialog as parent the dialog's
  // modality does not block it.
  setWindowFlag(Qt::Window);
  setObjectName("EXEVIEW");
  setWindowTitle(QString::fromStdString(LoadResString(2835)));
  // Closing only hides the window, so the object stays valid for whoever holds it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  width_ = GetDibWidth(current_.get());
  height_ = GetDibHeight(current_.get());
  resize(640, 480);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { Swap(); });
  StartAlternation();
  // A page moves by 50 pixels whatever the window's size; the bars' page
  // stays the client size so that the thumbs show how much is seen.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // The signal arrives after the bar has moved its slider position but before its value changes.
    // Writing the position here therefore replaces the normal page step, still counting from the
    // old value.
    connect(bar, &QAbstractSlider::actionTriggered, this, [bar](int action) {
      if (action == QAbstractSlider::SliderPageStepAdd) bar->setSliderPosition(bar->value() + kPreviewPageStep);
      if (action == QAbstractSlider::SliderPageStepSub) bar->setSliderPosition(bar->value() - kPreviewPageStep);
    });
  }
  LayoutScrollBars();
}

void PreviewWindow::StartAlternation() {
  // Starting a running timer restarts it with the new interval. The setting counts in units of 10
  // ms, so a clamped value of 50 gives half a second. With fewer than two images nothing
  // alternates.
  if (current_ && other_) timer_->start(ClampedAnimationInterval(shell().nAniint) * 10);
  else timer_->stop();
}

void PreviewWindow::SetImages(SharedDib first, SharedDib second) {
  current_ = std::move(first);
  other_ = std::move(second);
  // The scroll ranges come from the first image, and Swap does not update them, so both images are
  // expected to have the same size.
  width_ = GetDibWidth(current_.get());
  height_ = GetDibHeight(current_.get());
  StartAlternation();
  LayoutScrollBars();
  viewport()->update();
}

void PreviewWindow::Swap() {
  // The interval is read at every step, so that a change in the dialog takes effect at once.
  StartAlternation();
  std::swap(current_, other_);
  viewport()->update();
}

void PreviewWindow::ToggleFit() {
  // The mode changes even without a picture and applies to the next one set.
  fit_ = !fit_;
  if (!current_) return;
  LayoutScrollBars();
  viewport()->update();
}

void PreviewWindow::LayoutScrollBars() {
  if (fit_ || !current_) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return;
  }
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A bar that appears makes the viewport smaller; the resize event that follows computes the
  // ranges again.
  const QSize client = viewport()->size();
  horizontalScrollBar()->setRange(0, PreviewScrollMax(width_, client.width()));
  horizontalScrollBar()->setPageStep(client.width());
  horizontalScrollBar()->setSingleStep(kPreviewLineStep);
  verticalScrollBar()->setRange(0, PreviewScrollMax(height_, client.height()));
  verticalScrollBar()->setPageStep(client.height());
  verticalScrollBar()->setSingleStep(kPreviewLineStep);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayoutScrollBars();
}

void PreviewWindow::paintEvent(QPaintEvent*) {
  if (!current_) return;
  QPainter p(viewport());
  const QImage image = DibToQImage(current_.get());
  const QSize client = viewport()->size();
  if (!fit_) {
    p.drawImage(PreviewOrigin(image.width(), client.width(), horizontalScrollBar()->value()),
                PreviewOrigin(image.height(), client.height(), verticalScrollBar()->value()), image);
    return;
  }
  const PreviewFit f = FitPreview(image.width(), image.height(), client.width(), client.height());
  if (f.shrinkWidth || f.shrinkHeight) {
    // The window closes in on the picture's proportions.
    QTimer::singleShot(0, this, [this, f] { resize(width() - f.shrinkWidth, height() - f.shrinkHeight); });
  }
  p.drawImage(QRect(0, 0, f.drawWidth, f.drawHeight), image);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_F: ToggleFit(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter: isMaximized() ? showNormal() : showMaximized(); break;
    case Qt::Key_Escape: close(); break;
    // Other keys go to the base class, which keeps its keyboard scrolling.
    default: QAbstractScrollArea::keyPressEvent(event);
  }
}

void PreviewWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The right button switches the mode; the left one drags only at full size, as a fitted
    // picture has nothing to scroll.
    ToggleFit();
  } else if (event->button() == Qt::LeftButton && !fit_) {
    dragging_ = true;
    dragStart_ = event->pos();
  }
}

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint d = event->pos() - dragStart_;
  // The start point moves along with the pointer, so each event scrolls by its own step only. The
  // step is subtracted to make the picture follow the hand, and the bars limit the values to their
  // range.
  dragStart_ = event->pos();
  horizontalScrollBar()->setValue(horizontalScrollBar()->value() - d.x());
  verticalScrollBar()->setValue(verticalScrollBar()->value() - d.y());
  viewport()->update();
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void PreviewWindow::wheelEvent(QWheelEvent* event) {
  // The wheel does not scroll here: it first switches to the fitted mode, because scaling the
  // window is meant to scale the picture with it.
  if (!fit_) {
    fit_ = true;
    LayoutScrollBars();
    viewport()->update();
  }
  if (!current_) return;  // without a picture the wheel only sets the mode
  QRect rect = frameGeometry();
  // This size serves only when no primary screen is reported.
  QSize screen(1920, 1080);
  if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->size();
  if (WheelResizePreview(rect, event->angleDelta().y() > 0, screen.width(), screen.height())) setGeometry(rect);
}

}  // namespace lentiva
