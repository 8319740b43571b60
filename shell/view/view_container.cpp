#include "shell/view/view_container.h"

#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

#include "core/program_state.h"
#include "shell/frame/frame_state.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace {

QColor FromColorRef(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int Device(int logical, qreal dpr) { return int(std::lround(logical * dpr)); }
int Logical(int device, qreal dpr) { return int(std::lround(device / dpr)); }

ScrollRequest RequestOfAction(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return ScrollRequest::LineForward;
    case QAbstractSlider::SliderSingleStepSub: return ScrollRequest::LineBack;
    case QAbstractSlider::SliderPageStepAdd: return ScrollRequest::PageForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollRequest::PageBack;
    default: return ScrollRequest::Other;
  }
}

}  // namespace

ViewContainer::ViewContainer(QWidget* parent) : QWidget(parent) {
  setObjectName("LNTVVIEW");
  setAutoFillBackground(true);
  for (int i = 0; i < 3; ++i) panes_[i] = new ViewPane(i, this);
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  vbar_ = new QScrollBar(Qt::Vertical, this);
  hbar_->hide();
  vbar_->hide();
  for (QScrollBar* bar : {hbar_, vbar_}) {
    const Qt::Orientation axis = bar->orientation();
    connect(bar, &QScrollBar::actionTriggered, this, [this, axis](int action) {
      if (action == QAbstractSlider::SliderMove) return;  // dragging moves nothing until released
      Scroll(axis, RequestOfAction(action));
    });
  }
  connect(hbar_, &QScrollBar::sliderReleased, this,
          [this] { Scroll(Qt::Horizontal, ScrollRequest::ThumbPosition, hbar_->sliderPosition()); });
  connect(vbar_, &QScrollBar::sliderReleased, this,
          [this] { Scroll(Qt::Vertical, ScrollRequest::ThumbPosition, vbar_->sliderPosition()); });
  SetBackground(shell().BorderBackground);
  ViewPaneState& v = view();
  v.viewOverflow = v.viewScrollX = v.viewScrollY = v.viewMaxScrollX = v.viewMaxScrollY = 0;
}

ViewContainer::~ViewContainer() {
  if (view().alternateTimerRunning) panes_[0]->StopAlternateTimer();
}

void ViewContainer::SetBackground(int colorRef) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, FromColorRef(colorRef));
  setPalette(palette);
  for (ViewPane* p : panes_) p->setPalette(palette);
}

PixelSize ViewContainer::ClientDeviceSize() const {
  const qreal dpr = devicePixelRatioF();
  int w = width() - (vbar_->isVisible() ? vbar_->sizeHint().width() : 0);
  int h = height() - (hbar_->isVisible() ? hbar_->sizeHint().height() : 0);
  return {Device(std::max(w, 0), dpr), Device(std::max(h, 0), dpr)};
}

void ViewContainer::PlacePane(int id, const PaneGeometry& g, qreal dpr) {
  if (g.placement == PanePlacement::Keep) return;
  if (g.placement == PanePlacement::Hide) {
    panes_[id]->setGeometry(0, 0, 0, 0);
    return;
  }
  panes_[id]->setGeometry(Logical(g.x, dpr), Logical(g.y, dpr), Logical(g.width, dpr), Logical(g.height, dpr));
}

void ViewContainer::Relayout() {
  if (laying_) return;
  laying_ = true;
  ViewPaneState& v = view();
  const int mode = shell().displayMode;
  const int g = frame().paneMargin;
  const qreal dpr = devicePixelRatioF();
  v.paneCount = PaneCountOf(mode);
  ViewImageRefs refs = ViewImages();
  const PackedDib* C = refs.composed->get();
  const PackedDib* L = refs.left->get();
  const PixelSize left{GetDibWidth(L), GetDibHeight(L)}, composed{GetDibWidth(C), GetDibHeight(C)};
  const int ref = ReferencePaneOf(mode);

  // Showing or hiding a scroll bar changes the client area: lay out again
  // until the bars stay as they are.
  for (int pass = 0; pass < 3; ++pass) {
    PixelSize client = ClientDeviceSize();
    auto geometry = LayoutPanes(mode, client.width, client.height, g, frame().nWcent, left, composed);
    for (int i = 0; i < 3; ++i) PlacePane(i, geometry[i], dpr);
    PixelSize image = ScrollImageSize(mode, client.width, client.height, g, left, composed);
    PixelSize pane = panes_[ref]->DeviceSize();
    v.paneClientWidth = pane.width;
    v.paneClientHeight = pane.height;
    v.viewMaxScrollX = MaxScroll(image.width, pane.width);
    v.viewMaxScrollY = MaxScroll(image.height, pane.height);
    v.viewScrollX = std::min(v.viewScrollX, v.viewMaxScrollX);
    v.viewScrollY = std::min(v.viewScrollY, v.viewMaxScrollY);
    v.viewOverflow = ViewOverflow(pane, image);
    if (v.viewFullScreen == 1) break;
    const bool wantH = v.viewMaxScrollX > 0, wantV = v.viewMaxScrollY > 0;
    const bool changed = wantH != hbar_->isVisible() || wantV != vbar_->isVisible();
    for (auto [bar, want, max, page, pos] :
         {std::tuple{hbar_, wantH, v.viewMaxScrollX, pane.width, v.viewScrollX},
          std::tuple{vbar_, wantV, v.viewMaxScrollY, pane.height, v.viewScrollY}}) {
      bar->blockSignals(true);
      bar->setRange(0, max);
      bar->setPageStep(std::max(page, 1));
      bar->setSingleStep(5);
      bar->setValue(pos);
      bar->blockSignals(false);
      bar->setVisible(want);
    }
    const int barW = vbar_->sizeHint().width(), barH = hbar_->sizeHint().height();
    hbar_->setGeometry(0, height() - barH, width() - (wantV ? barW : 0), barH);
    vbar_->setGeometry(width() - barW, 0, barW, height() - (wantH ? barH : 0));
    if (!changed) break;
  }
  if (mode == Alternate && v.alternateTimerRunning == 0) panes_[0]->ArmAlternateTimer(shell().nAniint);
  update();
  for (ViewPane* p : panes_) p->update();
  laying_ = false;
}

void ViewContainer::Scroll(Qt::Orientation axis, ScrollRequest request, int thumb) {
  ViewPaneState& v = view();
  const bool horizontal = axis == Qt::Horizontal;
  int& pos = horizontal ? v.viewScrollX : v.viewScrollY;
  const int next = ScrollPosition(request, pos, thumb, horizontal ? v.viewMaxScrollX : v.viewMaxScrollY);
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  if (next == pos) {
    bar->blockSignals(true);
    bar->setValue(pos);  // the bar may have moved on its own
    bar->blockSignals(false);
    return;
  }
  pos = next;
  bar->blockSignals(true);
  bar->setValue(pos);
  bar->blockSignals(false);
  RepaintPanesAfterScroll();
}

void ViewContainer::RepaintPanesAfterScroll() {
  const int mode = shell().displayMode;
  if (mode < 20) {
    panes_[1]->repaint();
    panes_[2]->repaint();
  }
  if (mode >= 10) panes_[0]->repaint();
}

void ViewContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void ViewContainer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (shell().displayMode >= 10) panes_[0]->repaint();
}

void ViewContainer::wheelEvent(QWheelEvent* event) {
  if (onWheel) onWheel(event->angleDelta().y());
  event->accept();
}

void ViewContainer::paintEvent(QPaintEvent*) {
  if (shell().ShowBorder != 1) return;
  ViewImageRefs refs = ViewImages();
  if (!refs.composed->get() && !refs.left->get()) return;
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const int outer = shell().BorderOuterDisplay, middle = shell().BorderMiddleDisplay,
            inner = shell().BorderInnerDisplay;
  for (ViewPane* p : panes_) {
    if (p->width() <= 0 || p->height() <= 0) continue;
    QRect r = p->geometry();
    painter.fillRect(r.adjusted(-(outer + middle + inner), -(outer + middle + inner), outer + middle + inner,
                                outer + middle + inner),
                     FromColorRef(shell().BorderOuterColor));
    QRect mid = r.adjusted(-(middle + inner), -(middle + inner), middle + inner, middle + inner);
    if (shell().BorderMiddleRoundCorners == 1) {
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setBrush(FromColorRef(shell().BorderMiddleColor));
      painter.drawRoundedRect(mid, middle / 2.0, middle / 2.0);
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.fillRect(mid, FromColorRef(shell().BorderMiddleColor));
    }
    painter.fillRect(r.adjusted(-inner, -inner, inner, inner), FromColorRef(shell().BorderInnerColor));
  }
}

}  // namespace lentiva
