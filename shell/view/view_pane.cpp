/*
 * Draws one view image with its overlays in device pixels and hands the mouse to the tool machine
 * that the host holds. A paint takes the image pointer, has the source position computed from the
 * shared scroll state, then draws from a converted copy that is kept until the image generation
 * changes. Computing the source position also writes the screen parity and the position back to
 * the shared state. The press, move and release handlers keep one order: prepare the tools, ask
 * the machine, apply its outcome, refresh the cursor. In the Alternate mode a timer replaces the
 * composed image and arms itself again.
 */
#include "shell/view/view_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>
#include <cmath>
#include <cstring>
#include <map>

#include "core/dib_qimage.h"
#include "shell/base/frame_state.h"
#include "shell/state/compose_params.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "shell/view/view_tools.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_output.h"

namespace lentiva {

// The SVG is rendered at the first request for a cursor and the result is kept until the program
// ends. A cursor without a table entry, such as Arrow, becomes the system arrow.
QCursor ToolCursorShape(ToolCursor cursor) {
  struct Shape {
    const char* file;
    // Hot spot in pixels of the 32 x 32 pixmap; the pen's 2, 30 lies near the lower left corner.
    int hotX, hotY;
  };
  static const std::map<ToolCursor, Shape> kShapes = {
      {ToolCursor::Sel, {"sel", 16, 16}},       {ToolCursor::Idou, {"idou", 16, 16}},
      {ToolCursor::Alin, {"alin", 16, 16}},     {ToolCursor::Pen, {"pen", 2, 30}},
      {ToolCursor::Nothing, {"nothing", 0, 0}}, {ToolCursor::Prev, {"prev", 2, 16}},
      {ToolCursor::Next, {"next", 30, 16}},     {ToolCursor::OpenHand, {"openh", 16, 16}},
      {ToolCursor::ClosedHand, {"closeh", 16, 16}},
  };
  static std::map<ToolCursor, QCursor> cache;
  auto shape = kShapes.find(cursor);
  if (shape == kShapes.end()) return QCursor(Qt::ArrowCursor);
  if (auto it = cache.find(cursor); it != cache.end()) return it->second;
  QSvgRenderer renderer(QString(":/cursors/%1.svg").arg(shape->second.file));
  QPixmap pixmap(32, 32);
  // A new QPixmap has undefined content, so it must be cleared before the SVG is drawn over it.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  return cache.emplace(cursor, QCursor(pixmap, shape->second.hotX, shape->second.hotY)).first->second;
}

ViewPane::ViewPane(int id, QWidget* parent, Host* host) : QWidget(parent), id_(id), host_(host) {
  setObjectName(QString("PTVIEW%1").arg(id));
  setAutoFillBackground(true);
  setAcceptDrops(false);  // drops reach the frame
  setMouseTracking(true);  // the tools follow the mouse without a button
  // Each frame arms the next one itself, so a slow frame delays the following one instead of
  // letting timeouts pile up.
  alternateTimer_.setSingleShot(true);
  connect(&alternateTimer_, &QTimer::timeout, this, [this] { AlternateStep(); });
}

// The slot is looked up at every call because the images are replaced while the pane lives. The
// pane does not own the result, so the pointer must not be kept beyond the next rebuild or
// Alternate frame.
const PackedDib* ViewPane::Image() const {
  ViewImageRefs refs = ViewImages();
  DibPtr* p = id_ == 0 ? refs.composed : id_ == 1 ? refs.left : refs.right;
  return p ? p->get() : nullptr;
}

// Qt gives the position in logical pixels. At a scale of 1.5 a global x of 101 becomes 151.5 and
// is rounded to 152.
QPoint ViewPane::ScreenOriginInDevicePixels() const {
  const qreal dpr = devicePixelRatioF();
  QPoint global = mapToGlobal(QPoint(0, 0));
  return {int(std::lround(global.x() * dpr)), int(std::lround(global.y() * dpr))};
}

PixelSize ViewPane::DeviceSize() const {
  const qreal dpr = devicePixelRatioF();
  return {int(std::lround(width() * dpr)), int(std::lround(height() * dpr))};
}

// More than a getter: it stores the source position in the shared view state, where the last pane
// to call wins.
PaneSource ViewPane::CurrentSource() {
  ViewPaneState& v = view();
  const PackedDib* image = Image();
  PaneSourceInput in;
  in.mode = shell().displayMode;
  in.paneId = id_;
  in.image = {GetDibWidth(image), GetDibHeight(image)};
  in.pane = DeviceSize();
  in.scrollX = v.viewScrollX;
  in.scrollY = v.viewScrollY;
  in.panorama = shell().panoramaMode;
  // Pane 0 alone measures the parity, and only with an image; the other panes pass on the values
  // recorded last.
  if (id_ == 0 && image) {
    QPoint origin = ScreenOriginInDevicePixels();
    ScreenParity parity = ParityAt(origin.x(), origin.y(), in.image.height);
    v.interlaceRowFlag = parity.rowFlag;
    v.interlaceColumnFlag = parity.columnFlag;
  }
  in.parity = {v.interlaceRowFlag, v.interlaceColumnFlag};
  PaneSource s = ComputePaneSource(in);
  v.paneSourceX = s.x;
  v.paneSourceY = s.y;
  return s;
}

// The pointer alone is not enough to recognise an image, since a new one may be allocated at the
// address of a freed one; the generation tells them apart. The reference is valid until the next
// conversion.
const QImage& ViewPane::ScreenCopy(const PackedDib* image) {
  if (image != copyOf_ || view().imageGeneration != copyGeneration_) {
    copy_ = DibToQImage(image);
    copyOf_ = image;
    copyGeneration_ = view().imageGeneration;
  }
  return copy_;
}

void ViewPane::ImageAreaChanged(const PackedDib* image, QRect area) {
  if (!image || image != copyOf_) return;  // no copy of it kept
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  // The rows can be copied byte for byte only if image and copy agree in size and both hold three
  // bytes per pixel in the same order.
  const bool current = copyGeneration_ == view().imageGeneration && GetDibBitCount(image) == 24 &&
                       copy_.width() == w && copy_.height() == h && copy_.format() == QImage::Format_BGR888;
  const bool shown = Image() == image && isVisible();
  if (!current) {
    // The shared counter starts at 0 and goes up by one, so this value does not match it and
    // ScreenCopy converts the whole image.
    copyGeneration_ = UINT64_MAX;  // converted again at the next paint
    if (shown) repaint();
    return;
  }
  // The loop below writes raw memory, so the area has to be cut to the image first.
  area &= QRect(0, 0, w, h);
  if (area.isEmpty()) return;
  const size_t bytes = size_t(area.width()) * 3;
  // DibRow counts from the bottom: with h = 100 the top row, y = 0, is read from row 99.
  for (int y = area.top(); y <= area.bottom(); ++y)
    std::memcpy(copy_.scanLine(y) + 3 * size_t(area.left()), DibRow(image, h - 1 - y) + 3 * size_t(area.left()), bytes);
  // A hidden pane is done here; its copy is already up to date for the next paint.
  if (!shown) return;
  // Where paintEvent puts the copy (with the wrapped copies), in widget pixels.
  const PaneSource s = CurrentSource();
  const qreal dpr = devicePixelRatioF();
  QRegion region;
  const int xs[2] = {-s.x, s.x2}, ys[2] = {-s.y, s.y2};
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      // Index 1 is the wrapped copy, and an offset of 0 means that there is none in that
      // direction.
      if ((i == 1 && s.x2 == 0) || (j == 1 && s.y2 == 0)) continue;
      const QRectF device(area.translated(xs[i], ys[j]));
      // Rounded outwards, so that partly covered widget pixels are drawn too: at a scale of 1.5
      // the device columns 10 to 20 give 6.67 to 13.33, hence 6 to 14.
      region += QRectF(device.x() / dpr, device.y() / dpr, device.width() / dpr, device.height() / dpr).toAlignedRect();
    }
  region &= rect();
  if (!region.isEmpty()) repaint(region);
}

// The event's region is not read: Qt clips the painter to it, so a partial repaint from
// ImageAreaChanged touches only that region although everything is issued again.
void ViewPane::paintEvent(QPaintEvent*) {
  const PackedDib* image = Image();
  if (!image) return;  // the background alone
  const PaneSource s = CurrentSource();
  const QImage& copy = ScreenCopy(image);
  QPainter painter(this);
  // Device pixels: one image pixel on one screen pixel whatever the scale.
  const qreal dpr = devicePixelRatioF();
  // This scale stays in force to the end, so the overlays and PaintFigures also work in device
  // pixels, the unit DevicePoint gives to the tools.
  painter.scale(1 / dpr, 1 / dpr);
  // The source is negated: an x of 40 hides the first 40 columns, an x of -100 leaves 100 free
  // columns to the left of the image.
  painter.drawImage(QPoint(-s.x, -s.y), copy);
  if (s.x2 != 0) painter.drawImage(QPoint(s.x2, -s.y), copy);
  if (s.y2 != 0) {
    painter.drawImage(QPoint(-s.x, s.y2), copy);
    if (s.x2 != 0) painter.drawImage(QPoint(s.x2, s.y2), copy);
  }
  const PixelSize size = DeviceSize();
  const int pw = size.width, ph = size.height;
  if (view().crossHairShown == 1) {
    // The inverting mode must not reach the grid, which is drawn in plain black, hence save and
    // restore.
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawLine(pw / 2, 0, pw / 2, 2000);
    painter.drawLine(0, ph / 2, 2000, ph / 2);
    painter.restore();
  }
  const FrameState& f = frame();
  if (f.gridShown == 1) {
    painter.setPen(QPen(Qt::black, 0));
    // The k-th of n lines lies at k / (n + 1) of the side, so none falls on the border: 3 lines on
    // 800 pixels give 200, 400 and 600.
    for (int k = 1; k <= f.gridHorizontalLines; ++k) {
      int y = int(int64_t(k) * ph / (f.gridHorizontalLines + 1));
      painter.drawLine(0, y, pw, y);
    }
    for (int k = 1; k <= f.gridVerticalLines; ++k) {
      int x = int(int64_t(k) * pw / (f.gridVerticalLines + 1));
      painter.drawLine(x, 0, x, ph);
    }
  }
  PaintFigures(painter);
}

void ViewPane::PaintFigures(QPainter& painter) {
  Host* c = host_;
  if (!c) return;
  const std::vector<ToolFigure> figures = c->tools().Figures();
  if (figures.empty()) return;
  painter.save();
  // Inverted, so that figures stay visible on any picture.
  painter.setCompositionMode(QPainter::RasterOp_NotDestination);
  painter.setPen(QPen(Qt::black, 0));
  painter.setBrush(Qt::NoBrush);
  for (const ToolFigure& f : figures) {
    // Pane -1 stands for every pane, which is how a crop rectangle appears over both eyes at once.
    if (f.pane != -1 && f.pane != id_) continue;
    const std::vector<ToolPoint>& p = f.points;
    switch (f.kind) {
      case FigureKind::CrossHair:
        if (f.vertical) painter.drawLine(p[0].x, 0, p[0].x, 2000);
        if (f.horizontal) painter.drawLine(0, p[0].y, 2000, p[0].y);
        break;
      case FigureKind::Rectangle:
      // Corners 10 and 20 give a width of 9, which the one-pixel pen draws as the ten columns 10
      // to 19.
      case FigureKind::Ellipse: {
        // The corners' right and bottom are outside the figure.
        QRect r(p[0].x, p[0].y, std::max(p[1].x - p[0].x - 1, 0), std::max(p[1].y - p[0].y - 1, 0));
        if (f.kind == FigureKind::Rectangle)
          painter.drawRect(r);
        else
          painter.drawEllipse(r);
        break;
      }
      case FigureKind::Polygon: {
        QPolygon polygon;
        for (const ToolPoint& q : p) polygon << QPoint(q.x, q.y);
        painter.drawPolygon(polygon);
        break;
      }
    }
  }
  painter.restore();
}

// Rounds down rather than towards zero, so that a point just outside the pane during a drag stays
// outside: -0.5 gives -1, not 0.
ToolPoint ViewPane::DevicePoint(const QPointF& p) const {
  const qreal dpr = devicePixelRatioF();
  return {int(std::floor(p.x() * dpr)), int(std::floor(p.y() * dpr))};
}

void ViewPane::UpdateCursor() {
  if (Host* c = host_) setCursor(ToolCursorShape(c->tools().Cursor(c->ToolPaneOf(id_))));
}

void ViewPane::mousePressEvent(QMouseEvent* event) {
  Host* c = host_;
  if (!c || event->button() != Qt::LeftButton) {
    event->ignore();  // the right button's menu belongs to the frame
    return;
  }
  // The cursor comes last because it depends on the gesture and the tool state that the press may
  // just have changed.
  c->PrepareTools();
  c->ApplyToolOutcome(c->tools().Press(c->ToolPaneOf(id_), DevicePoint(event->position())));
  UpdateCursor();
}

// Moves without a button are passed on as well; the machine tells hovering from dragging by its
// own gesture.
void ViewPane::mouseMoveEvent(QMouseEvent* event) {
  Host* c = host_;
  if (!c) return;
  c->PrepareTools();
  c->ApplyToolOutcome(c->tools().Move(c->ToolPaneOf(id_), DevicePoint(event->position())));
  UpdateCursor();
}

void ViewPane::mouseReleaseEvent(QMouseEvent* event) {
  Host* c = host_;
  if (!c || event->button() != Qt::LeftButton) return;
  c->PrepareTools();
  c->ApplyToolOutcome(c->tools().Release(c->ToolPaneOf(id_), DevicePoint(event->position())));
  UpdateCursor();
}

// Qt sends this event in place of the second press, so the machine does not see that press.
void ViewPane::mouseDoubleClickEvent(QMouseEvent* event) {
  Host* c = host_;
  if (c && event->button() == Qt::LeftButton) c->PaneCommand(2069);
}

// Takes away the cross or brush outline that would otherwise stay on the pane; the machine ignores
// a leave while a gesture runs.
void ViewPane::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (Host* c = host_) c->ApplyToolOutcome(c->tools().Leave(c->ToolPaneOf(id_)));
}

void ViewPane::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Another window took the mouse: a stroke ends without being applied.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow())
    if (Host* c = host_; c && c->tools().dragging()) {
      c->ApplyToolOutcome(c->tools().CaptureLost());
    }
}

// The parity depends on the pane's screen position, so a move by a single pixel can put the
// pattern on the wrong screen lines until the pane is painted again.
void ViewPane::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (id_ == 0 && DisplayModeTraitsOf(shell().displayMode).showsPane0()) repaint();
}

// An interval of 5 gives 50 ms; zero and negative values count as 1, since a zero timer would fire
// without pause.
void ViewPane::ArmAlternateTimer(int interval) {
  alternateTimer_.start(std::max(interval, 1) * 10);
  view().alternateTimerRunning = 1;
}

void ViewPane::StopAlternateTimer() {
  alternateTimer_.stop();
  view().alternateTimerRunning = 0;
}

void ViewPane::AlternateStep() {
  ViewPaneState& v = view();
  // The single-shot timer has run out, so the flag is cleared before the mode is checked; outside
  // the Alternate mode the chain ends here.
  v.alternateTimerRunning = 0;
  if (shell().displayMode != Alternate) return;
  ViewImageRefs refs = ViewImages();
  refs.composed->reset();
  v.alternatePhase = (v.alternatePhase + 1) % 2;
  const AlignmentValues& a = currentAlignment();
  const int zoom = shell().zoomPercent;
  // The alignment offsets are brought to the zoom: at 50 % an offset of 30 gives 15, and -15 gives
  // -7 because the division cuts towards zero.
  int ox = int(int64_t(a.alignOffsetX) * zoom / 100), oy = int(int64_t(a.alignOffsetY) * zoom / 100);
  OverlapOrigins origins = ComputeOverlapOrigins(*refs.eyeWidth, *refs.eyeHeight, ox, oy, ComposeParamsOf(shell()).panoramaMode);
  *refs.composed = ExtractEyeView(refs.left->get(), refs.right->get(), origins, v.alternatePhase == 1 ? 0 : 1);
  // The new frame may lie at the address of the one just freed; without the new generation
  // ScreenCopy would go on showing the old eye.
  ++v.imageGeneration;
  // Armed after the work, so the interval counts from the end of this frame.
  ArmAlternateTimer(shell().nAniint);
  update();
}

}  // namespace lentiva
