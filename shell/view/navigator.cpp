/*
 * Shows a miniature of the current view picture with an inverted frame over the visible part, and
 * turns drags on it into scroll positions. Rebuild makes the miniature and sizes the window to it.
 * Painting works out the frame from the shared view state each time, so scrolling needs a repaint
 * but no rebuild. The source picture is looked up again for every operation and may be missing.
 * Scrolling, closing and the end of a drag are reported through callbacks.
 */
#include "shell/view/navigator.h"

#include <QWindow>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/crop_resize.h"
#include "core/dib_qimage.h"
#include "platform/gui/qt_services.h"
#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_state.h"

namespace lentiva {

// A 4000x3000 picture in a 180x180 box gives 180x135. At 3000x4000 the height would be 240, so it
// is cut to 180 and the width becomes 135. The products are 64-bit so that large pictures do not
// overflow.
PixelSize FitIntoBox(PixelSize picture, PixelSize box) {
  if (picture.empty()) return {1, 1};
  const int64_t W = picture.width, H = picture.height;
  int64_t tw = std::max(box.width, 1);
  int64_t th = H * tw / W;
  if (th > box.height) {
    th = std::max(box.height, 1);
    tw = W * th / H;
  }
  // A miniature of no pixels would divide the drag by zero.
  return {int(std::max<int64_t>(tw, 1)), int(std::max<int64_t>(th, 1))};
}

NavigatorFrame VisibleFrame(PixelSize picture, PixelSize thumb, int ox, int oy, int scrollX, int scrollY,
                            PixelSize pane) {
  if (picture.empty()) return {};
  const int64_t W = picture.width, H = picture.height, tw = thumb.width, th = thumb.height;
  NavigatorFrame f;
  // With a 4000x3000 picture, a 180x135 miniature, no offset, a scroll of 400,0 and a 1000x800
  // pane, the frame runs from 18,0 to 63,36. The width and height of the frame both use the
  // horizontal scale.
  f.left = int(ox + scrollX * tw / W);
  f.top = int(oy + scrollY * th / H);
  f.right = int(f.left + tw * pane.width / W);
  f.bottom = int(f.top + tw * pane.height / W);
  return f;
}

// Null when neither image exists; callers must check for that before asking for its size.
const PackedDib* NavigatorSource() {
  ViewImageRefs refs = ViewImages();
  if (refs.left && refs.left->get()) return refs.left->get();
  return refs.composed ? refs.composed->get() : nullptr;
}

Navigator::Navigator(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName("LOCATION");
  setWindowTitle(QString::fromUtf8("Navigateur"));
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  resize(180, 170);  // about 120 x 105 dialog units
}

Navigator::~Navigator() { navigatorThumbnail_.reset(); }

void Navigator::FollowOwnerWindow() {
  QWidget* owner = parentWidget();
  QWindow* own = windowHandle();
  // Before the window has been created there is no handle to attach; showEvent calls this again
  // once there is one.
  if (!owner || !own) return;
  QWindow* ownerWindow = owner->window()->windowHandle();
  if (!ownerWindow || own->transientParent() == ownerWindow) return;
  own->setTransientParent(ownerWindow);
  // The window system takes the owner when the window is mapped: a shown
  // navigator is mapped again.
  if (isVisible() && !showing_) {
    hide();
    show();
  }
}

void Navigator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without this flag the hide and show in FollowOwnerWindow would start from inside a show and
  // raise another showEvent.
  showing_ = true;
  FollowOwnerWindow();
  showing_ = false;
}

// Sizes are kept in device pixels so that the miniature is sharp on scaled screens: 180 units at a
// ratio of 1.5 are 270 pixels.
PixelSize Navigator::ClientSize() const {
  const qreal dpr = devicePixelRatioF();
  return {int(std::lround(width() * dpr)), int(std::lround(height() * dpr))};
}

QPoint Navigator::DevicePoint(const QPointF& p) const {
  const qreal dpr = devicePixelRatioF();
  return {int(std::floor(p.x() * dpr)), int(std::floor(p.y() * dpr))};
}

// The box is a square with the window's longer side, so that side survives a change between
// landscape and portrait: a 180x135 window given a 3000x4000 picture becomes 135x180.
void Navigator::Rebuild(bool activateFrame) {
  const PackedDib* source = NavigatorSource();
  if (!source || rebuilding_) return;
  rebuilding_ = true;
  // The old miniature is released before the new one is made, so the two are not in memory
  // together.
  navigatorThumbnail_.reset();
  const PixelSize client = ClientSize();
  const int s = std::max(client.width, client.height);
  const PixelSize picture{GetDibWidth(source), GetDibHeight(source)};
  const PixelSize thumb = FitIntoBox(picture, {s, s});
  if (thumb.width != client.width || thumb.height != client.height) {
    const qreal dpr = devicePixelRatioF();
    resize(std::max(1, int(std::lround(thumb.width / dpr))), std::max(1, int(std::lround(thumb.height / dpr))));
  }
  navigatorThumbnail_ = CropResizeDib(Boxes(platform::ToWindowRef(this)), source, thumb.width, thumb.height, OverlapOrigins{}, 0, ViewResampleQualityOf(shell()));
  rebuilding_ = false;
  update();
  if (activateFrame && onDragEnd) onDragEnd();  // the frame stays the active window
}

void Navigator::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Our own fitting resizes the window too: no rebuild from inside a rebuild.
  if (!rebuilding_ && isVisible()) Rebuild();
  update();
}

void Navigator::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A move, like a size change, makes the miniature of the picture shown now;
  // the window being dragged keeps the focus.
  if (!rebuilding_ && isVisible()) Rebuild(false);
  update();
}

void Navigator::paintEvent(QPaintEvent*) {
  const PackedDib* source = NavigatorSource();
  if (!source || !navigatorThumbnail_) return;
  const PixelSize client = ClientSize();
  const PixelSize picture{GetDibWidth(source), GetDibHeight(source)};
  // Fitted again to the actual client size, which can differ from the miniature by rounding or
  // after a resize; the remainder is split evenly around the picture.
  const PixelSize thumb = FitIntoBox(picture, client);
  const int ox = (client.width - thumb.width) / 2, oy = (client.height - thumb.height) / 2;
  QPainter painter(this);
  const qreal dpr = devicePixelRatioF();
  // Undoes the screen scaling, so the coordinates below are device pixels.
  painter.scale(1 / dpr, 1 / dpr);
  const QImage image = DibToQImage(navigatorThumbnail_.get());
  painter.drawImage(QRect(ox, oy, thumb.width, thumb.height), image, QRect(0, 0, thumb.width, thumb.height));
  const ViewPaneState& v = view();
  const NavigatorFrame f = VisibleFrame(picture, thumb, ox, oy, v.viewScrollX, v.viewScrollY,
                                        {v.paneClientWidth, v.paneClientHeight});
  // Inverting what lies beneath keeps the frame visible on black and on white.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  // An outline one pixel wide covers one pixel more than the size given, hence the subtraction.
  painter.drawRect(f.left, f.top, std::max(f.right - f.left - 1, 0), std::max(f.bottom - f.top - 1, 0));
}

void Navigator::closeEvent(QCloseEvent* event) {
  // The frame hides the window and clears navigatorShown; the window stays.
  event->ignore();
  if (onCommand) onCommand(2028);
}

void Navigator::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  last_ = DevicePoint(event->position());
}

void Navigator::mouseMoveEvent(QMouseEvent* event) {
  const PackedDib* source = NavigatorSource();
  if (!dragging_ || !source) return;
  const QPoint p = DevicePoint(event->position());
  const PixelSize picture{GetDibWidth(source), GetDibHeight(source)};
  const PixelSize thumb = FitIntoBox(picture, ClientSize());
  const int64_t dx = p.x() - last_.x(), dy = p.y() - last_.y();
  // Each move counts from the previous one, so after the pointer overshoots an edge, turning back
  // scrolls at once.
  last_ = p;
  ViewPaneState& v = view();
  // The horizontal scale serves both axes; no panorama wrap here.
  v.viewScrollX = int(std::clamp<int64_t>(v.viewScrollX + dx * picture.width / thumb.width, 0, std::max(v.viewMaxScrollX, 0)));
  v.viewScrollY = int(std::clamp<int64_t>(v.viewScrollY + dy * picture.width / thumb.width, 0, std::max(v.viewMaxScrollY, 0)));
  if (onScrolled) onScrolled();
  // Painted immediately, so the frame keeps up with the pointer during the drag.
  repaint();
}

void Navigator::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a press that began here does not count as the end of a drag.
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (onDragEnd) onDragEnd();
}

}  // namespace lentiva
