/*
 * Turns the shared view state into pane positions, scroll ranges and screen updates, and carries
 * the answers of the tool machine back to the widgets. A layout measures the client area, places
 * the panes, clips the scroll positions and then sets the bars, repeating while the bars change.
 * Scrolling from a bar, a tool, the navigator or the automatic scroll ends in the same repaint of
 * the panes. Tool events need the view facts gathered first, then the machine's answer is applied
 * in a fixed order. The automatic scroll is a chain of single timer turns, with an
 * application-wide filter that lives only as long as the scroll.
 */
#include "shell/view/view_container.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

#include "core/clone_brush.h"
#include "core/settings.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/state/compose_params.h"
#include "shell/state/shell_state.h"
#include "shell/view/navigator.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/clone_stamp.h"
#include "stereo/display_mode.h"
#include "stereo/view_builder.h"

namespace lentiva {
namespace {

// The low byte is red and the third byte blue, the order of a Win32 COLORREF, so 0xFF0000 gives
// pure blue.
QColor FromColorRef(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Rounds to the nearest pixel: at a ratio of 1.5, 101 logical pixels become 152 device pixels, and
// Logical turns 152 back into 101.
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

// While the view scrolls by itself every key and the left button are the
// scroll's (installed after the key router, so it sees them first).
class ViewContainer::AutoScrollFilter : public QObject {
 public:
  // Owned by the container: a filter whose removal is still queued goes with it.
  explicit AutoScrollFilter(ViewContainer& c) : QObject(&c), c_(c) { qApp->installEventFilter(this); }
  ~AutoScrollFilter() override { qApp->removeEventFilter(this); }

 protected:
  // Returning true swallows the event before its widget sees it. The first test lets everything
  // pass once the scroll has stopped, which matters because a stopped filter stays installed until
  // its deferred deletion.
  bool eventFilter(QObject*, QEvent* event) override {
    if (!c_.tools_.autoScrolling()) return false;
    switch (event->type()) {
      // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of firing
      // a shortcut, so the KeyPress case below receives it.
      case QEvent::ShortcutOverride:
        event->accept();
        return true;
      case QEvent::KeyPress: {
        ToolOutcome o = c_.tools_.AutoScrollKey(static_cast<QKeyEvent*>(event)->key());
        // A key that ends the scroll goes through StopAutoScroll, which also saves the speed;
        // other keys only have their outcome applied, and the scroll goes on.
        if (o.stopped) {
          c_.StopAutoScroll();
          return true;
        }
        c_.ApplyToolOutcome(o);
        return true;
      }
      case QEvent::KeyRelease: return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        c_.StopAutoScroll();
        return true;
      default: return false;
    }
  }

 private:
  ViewContainer& c_;
};

ViewContainer::ViewContainer(QWidget* parent) : QWidget(parent) {
  setObjectName("LNTVVIEW");
  setAutoFillBackground(true);
  for (int i = 0; i < 3; ++i) panes_[i] = new ViewPane(i, this, this);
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
  // The slider position is read at release, because the moves during the drag were ignored above.
  connect(hbar_, &QScrollBar::sliderReleased, this,
          [this] { Scroll(Qt::Horizontal, ScrollRequest::ThumbPosition, hbar_->sliderPosition()); });
  connect(vbar_, &QScrollBar::sliderReleased, this,
          [this] { Scroll(Qt::Vertical, ScrollRequest::ThumbPosition, vbar_->sliderPosition()); });
  SetBackground(shell().border.BorderBackground);
  navigator_ = new Navigator(this);
  navigator_->onCommand = [this](int id) {
    if (onCommand) onCommand(id);
  };
  navigator_->onScrolled = [this] { ShowScrolled(); };
  navigator_->onDragEnd = [this] {
    if (onActivateFrame) onActivateFrame();
  };
  scrollTimer_ = new QTimer(this);
  // Each turn arms the timer again with its own delay, so a speed changed by a key takes effect on
  // the following turn and slow painting cannot pile up timeouts.
  scrollTimer_->setSingleShot(true);
  connect(scrollTimer_, &QTimer::timeout, this, [this] { AutoScrollTurn(); });
  // The scroll state lives outside this widget, so a new container clears it rather than starting
  // from the positions of an earlier one.
  ViewPaneState& v = view();
  v.viewOverflow = v.viewScrollX = v.viewScrollY = v.viewMaxScrollX = v.viewMaxScrollY = 0;
}

ViewContainer::~ViewContainer() {
  // Done while the panes still have their host; the loop below cuts that link.
  if (view().alternateTimerRunning) panes_[0]->StopAlternateTimer();
  // The panes outlive this part of the container (QWidget deletes them).
  for (ViewPane* p : panes_) p->ForgetHost();
  // Also a stopped scroll's filter whose removal is still queued: it must
  // not see another event once the tools are gone.
  // A copy of the list: each delete takes its child out of children().
  const QObjectList kids = children();
  for (QObject* child : kids)
    if (auto* filter = dynamic_cast<AutoScrollFilter*>(child)) delete filter;
  scrollFilter_ = nullptr;
}

// The panes get the same palette explicitly, so that their background changes together with the
// container's.
void ViewContainer::SetBackground(int colorRef) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, FromColorRef(colorRef));
  setPalette(palette);
  for (ViewPane* p : panes_) p->setPalette(palette);
}

// Subtracts the bars by their visibility and size hint, not by their geometry, so the result is
// right even before Relayout has positioned a bar it has just shown. The subtraction is in logical
// pixels and the conversion to device pixels comes last.
PixelSize ViewContainer::ClientDeviceSize() const {
  const qreal dpr = devicePixelRatioF();
  int w = width() - (vbar_->isVisible() ? vbar_->sizeHint().width() : 0);
  int h = height() - (hbar_->isVisible() ? hbar_->sizeHint().height() : 0);
  return {Device(std::max(w, 0), dpr), Device(std::max(h, 0), dpr)};
}

// Keep leaves the pane wherever the previous layout put it. Hide shrinks it to nothing instead of
// calling hide(), and paintEvent skips the borders of panes with no area.
void ViewContainer::PlacePane(int id, const PaneGeometry& g, qreal dpr) {
  if (g.placement == PanePlacement::Keep) return;
  if (g.placement == PanePlacement::Hide) {
    panes_[id]->setGeometry(0, 0, 0, 0);
    return;
  }
  panes_[id]->setGeometry(Logical(g.x, dpr), Logical(g.y, dpr), Logical(g.width, dpr), Logical(g.height, dpr));
}

void ViewContainer::Relayout() {
  // Moving the full-screen window below can send a resize event straight back here; the flag makes
  // that inner call return, and the outer one goes on to measure the new size.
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
  // The scroll range is measured on this one pane and then applies to all panes of the mode.
  const int ref = ReferencePaneOf(mode);
  if (v.viewFullScreen == 1) {
    // No scroll bar in full screen: the panes take the whole window.
    hbar_->hide();
    vbar_->hide();
    // The window follows the mode (a double full screen spans both screens
    // only for the side-by-side modes).
    if (isWindow() && fullScreenArea)
      if (const QRect area = fullScreenArea(); !area.isEmpty() && area != geometry()) setGeometry(area);
  }

  // Showing or hiding a scroll bar changes the client area: lay out again
  // until the bars stay as they are.
  for (int pass = 0; pass < 3; ++pass) {
    // Measures with the bars as the previous pass left them. A horizontal bar takes height, which
    // can make a vertical one necessary, and that in turn takes width; the limit of three passes
    // also ends a layout that would keep switching a bar on and off.
    PixelSize client = ClientDeviceSize();
    auto geometry = LayoutPanes(mode, client.width, client.height, g, frame().nWcent, left, composed);
    for (int i = 0; i < 3; ++i) PlacePane(i, geometry[i], dpr);
    // Nothing is built for panes without room: the loaded pair says it.
    noRoom_ = pairRecords().BothLoaded() && FitReferenceSize(mode, client.width, client.height, g).empty();
    PixelSize image = ScrollImageSize(mode, client.width, client.height, g, left, composed);
    // Read after PlacePane, since it is the pane's new size that decides the range.
    PixelSize pane = panes_[ref]->DeviceSize();
    v.paneClientWidth = pane.width;
    v.paneClientHeight = pane.height;
    v.viewMaxScrollX = MaxScroll(image.width, pane.width);
    v.viewMaxScrollY = MaxScroll(image.height, pane.height);
    // A smaller image or larger window can leave the old position beyond the new end, so it is cut
    // back before the bars and panes use it: position 300 with a new maximum of 120 becomes 120.
    v.viewScrollX = std::min(v.viewScrollX, v.viewMaxScrollX);
    v.viewScrollY = std::min(v.viewScrollY, v.viewMaxScrollY);
    v.viewOverflow = ViewOverflow(pane, image);
    // Leaves before the code that would show the bars again; the scroll limits above are still
    // needed, as the view can be scrolled without bars.
    if (v.viewFullScreen == 1) break;
    const bool wantH = v.viewMaxScrollX > 0, wantV = v.viewMaxScrollY > 0;
    // Has to be compared before setVisible below changes the answer.
    const bool changed = wantH != hbar_->isVisible() || wantV != vbar_->isVisible();
    for (auto [bar, want, max, page, pos] :
         {std::tuple{hbar_, wantH, v.viewMaxScrollX, pane.width, v.viewScrollX},
          std::tuple{vbar_, wantV, v.viewMaxScrollY, pane.height, v.viewScrollY}}) {
      bar->blockSignals(true);
      // The range goes in before the value, because a QScrollBar clamps a value to the range it
      // has at that moment.
      bar->setRange(0, max);
      bar->setPageStep(std::max(page, 1));
      bar->setSingleStep(5);
      bar->setValue(pos);
      bar->blockSignals(false);
      bar->setVisible(want);
    }
    // When both bars are wanted, each one stops short of the corner so that they do not overlap.
    const int barW = vbar_->sizeHint().width(), barH = hbar_->sizeHint().height();
    hbar_->setGeometry(0, height() - barH, width() - (wantV ? barW : 0), barH);
    vbar_->setGeometry(width() - barW, 0, barW, height() - (wantH ? barH : 0));
    if (!changed) break;
  }
  // Relayout runs on every resize, so a timer already marked as running is left alone rather than
  // armed again.
  if (mode == Alternate && v.alternateTimerRunning == 0) panes_[0]->ArmAlternateTimer(shell().nAniint);
  UpdatePanes();
  // With no image at all the navigator has nothing to show; otherwise its picture is rebuilt on
  // each layout, since the pane size and scroll limits may have changed.
  if (!C && !L) {
    navigator_->hide();
  } else if (frame().navigatorShown == 1) {
    if (!navigator_->isVisible()) navigator_->show();
    navigator_->Rebuild();
  }
  laying_ = false;
}

// Works directly on the shared position through a reference. ScrollPosition has already limited
// the result, so near the end a step can be shorter than asked: from 98 with a maximum of 100, a
// line forward gives 100.
void ViewContainer::Scroll(Qt::Orientation axis, ScrollRequest request, int thumb) {
  ViewPaneState& v = view();
  const bool horizontal = axis == Qt::Horizontal;
  int& pos = horizontal ? v.viewScrollX : v.viewScrollY;
  const int next = ScrollPosition(request, pos, thumb, horizontal ? v.viewMaxScrollX : v.viewMaxScrollY);
  QScrollBar* bar = horizontal ? hbar_ : vbar_;
  // At either end nothing moves and nothing is repainted, but the bar is put back on the true
  // position.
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

void ViewContainer::UpdatePanes() {
  update();
  for (ViewPane* p : panes_) p->update();
}

// Uses repaint(), which paints at once, instead of update(), which waits for the event loop and
// merges requests. This way each scroll step reaches the screen before the next one is computed.
void ViewContainer::RepaintPanesAfterScroll() {
  const DisplayModeTraits& traits = DisplayModeTraitsOf(shell().displayMode);
  if (traits.twoEyePanes()) {
    panes_[1]->repaint();
    panes_[2]->repaint();
  }
  if (traits.showsPane0()) panes_[0]->repaint();
  if (navigator_->isVisible()) navigator_->repaint();
}

void ViewContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void ViewContainer::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The line pattern of an interlaced picture depends on the pane's place on the screen (see
  // ParityAt), so pane 0 is drawn again after a move even though its content is unchanged.
  if (DisplayModeTraitsOf(shell().displayMode).showsPane0()) panes_[0]->repaint();
}

void ViewContainer::wheelEvent(QWheelEvent* event) {
  if (onWheel) onWheel(event->angleDelta().y());
  // Accepting stops Qt from passing the same turn on to the parent widget.
  event->accept();
}

void ViewContainer::paintEvent(QPaintEvent*) {
  const BorderStyle& border = shell().border;
  if (noRoom_) {
    QPainter painter(this);
    const QColor background = FromColorRef(border.BorderBackground);
    // Qt's lightness runs from 0 to 255, so the text is white on the darker half of backgrounds
    // and black on the lighter half.
    painter.setPen(background.lightness() < 128 ? Qt::white : Qt::black);
    painter.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap,
                     QString::fromStdString(NoRoomForViewText(frame().paneMargin)));
    return;
  }
  if (border.ShowBorder != 1) return;
  ViewImageRefs refs = ViewImages();
  if (!refs.composed->get() && !refs.left->get()) return;
  QPainter painter(this);
  painter.setPen(Qt::NoPen);
  const int outer = border.BorderOuterDisplay, middle = border.BorderMiddleDisplay, inner = border.BorderInnerDisplay;
  // The frames are filled from the largest to the smallest, each covering the middle of the one
  // before. With widths 2, 3 and 1 for outer, middle and inner, the rectangles reach 6, 4 and 1
  // pixels beyond the pane, which leaves rings of 2, 3 and 1.
  for (ViewPane* p : panes_) {
    if (p->width() <= 0 || p->height() <= 0) continue;
    QRect r = p->geometry();
    painter.fillRect(r.adjusted(-(outer + middle + inner), -(outer + middle + inner), outer + middle + inner,
                                outer + middle + inner),
                     FromColorRef(border.BorderOuterColor));
    QRect mid = r.adjusted(-(middle + inner), -(middle + inner), middle + inner, middle + inner);
    if (border.BorderMiddleRoundCorners == 1) {
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setBrush(FromColorRef(border.BorderMiddleColor));
      painter.drawRoundedRect(mid, middle / 2.0, middle / 2.0);
      painter.setBrush(Qt::NoBrush);
    } else {
      painter.fillRect(mid, FromColorRef(border.BorderMiddleColor));
    }
    painter.fillRect(r.adjusted(-inner, -inner, inner, inner), FromColorRef(border.BorderInnerColor));
  }
}

}  // namespace lentiva

namespace lentiva {

ToolPane ViewContainer::ToolPaneOf(int id) {
  ViewPane* pane = panes_[id];
  const PackedDib* image = pane->Image();
  ToolPane t;
  t.id = id;
  t.hasImage = image != nullptr;
  t.imageWidth = GetDibWidth(image);
  t.imageHeight = GetDibHeight(image);
  const PixelSize size = pane->DeviceSize();
  t.clientWidth = size.width;
  t.clientHeight = size.height;
  // The source offset is only asked for when there is an image; without one the offsets keep their
  // defaults, and hasImage tells the tools so.
  if (image) {
    const PaneSource s = pane->CurrentSource();
    t.sourceX = s.x;
    t.sourceY = s.y;
  }
  return t;
}

// Hands the tools a snapshot of the view, so it has to run before an event is given to them; a
// snapshot from before a zoom would carry the wrong overlap and brush sizes.
void ViewContainer::PrepareTools() {
  const ViewState& built = viewState();
  ToolView v;
  v.overlapWidth = built.overlapWidth;
  v.overlapHeight = built.overlapHeight;
  v.eyeImages = built.viewLeftImage && built.viewRightImage;
  const FrameState& f = frame();
  if (f.shiftKeyDown == 1) {
    // The brush at the view's zoom, made again when the zoom or the brush changed.
    const int side = int(std::clamp<int64_t>(int64_t(shell().zoomPercent) * std::clamp(f.cloneBrushSize, 1, kCloneBrushMaxSize) / 100, 1,
                                             kCloneBrushMaxSide));
    // The wanted side is the brush size times the zoom, computed in 64 bits: size 40 at 150 %
    // gives 60. A cached mask of that width is reused, which spares a rebuild on each mouse event.
    const PackedDib* mask = cloneBrush().cloneBrushZoomedMask.get();
    if (!mask || GetDibWidth(mask) != side || !cloneBrush().cloneBrushMask)
      RebuildCloneBrush(f.cloneBrushShape, f.cloneBrushSize, f.cloneBrushBorder, shell().zoomPercent);
  }
  // Fetched again, because the rebuild above may have replaced the mask that the earlier pointer
  // referred to.
  const PackedDib* mask = cloneBrush().cloneBrushZoomedMask.get();
  v.brushSide = mask ? GetDibWidth(mask) : 0;
  tools_.SetView(v);
}

// Requires o.stamp to be set, which ApplyToolOutcome checks before calling. It changes the view
// images themselves, then tells every pane which rectangle of which image is different.
void ViewContainer::StampCloneBrush(const ToolOutcome& o) {
  ViewState& built = viewState();
  const PackedDib* mask = cloneBrush().cloneBrushZoomedMask.get();
  if (!mask) return;
  const int mode = shell().displayMode, x = o.stamp->x, y = o.stamp->y;
  // The stamped square (top-down view pixels); only it is copied to the screen again.
  const QRect square(x - GetDibWidth(mask) / 2, y - GetDibWidth(mask) / 2, GetDibWidth(mask), GetDibHeight(mask));
  std::vector<std::pair<const PackedDib*, QRect>> changed;
  PackedDib* right = built.viewRightImage.get();
  if (mode == SideBySide || mode == AboveBelow) {
    StampClonePreview(built.viewLeftImage.get(), right, x, y, mask);
    // Here only the right image is written; the left one is the source of the copied pixels.
    changed = {{right, square}};
  } else if (mode == GrayAnaglyph || mode == ColorAnaglyph) {
    (mode == GrayAnaglyph ? StampClonePreviewGrayAnaglyph : StampClonePreviewColorAnaglyph)(
        built.viewComposedImage.get(), built.viewLeftImage.get(), right, x, y, built.viewOverlapOrigins, mask, AnaglyphParamsOf(shell()));
    // The right pixels sit at the origins' offsets, rows counted from the bottom.
    const OverlapOrigins& og = built.viewOverlapOrigins;
    // Converts the bottom-up origin into a top-down shift. With a right image 480 high, a composed
    // one 460 high and rightY 5, the square moves down by 15 rows.
    const int down = GetDibHeight(right) - GetDibHeight(built.viewComposedImage.get()) - og.rightY;
    changed = {{built.viewComposedImage.get(), square}, {right, square.translated(og.rightX, down)}};
  } else {
    return;
  }
  for (const auto& [image, area] : changed)
    for (ViewPane* p : panes_) p->ImageAreaChanged(image, area);
}

// Applies the parts in a set order: image changes first, then status, scrolling and figures, and
// the commands last, so a command handler finds the view already up to date.
void ViewContainer::ApplyToolOutcome(const ToolOutcome& o) {
  // The pressed pane keeps the mouse until the release (Qt's implicit grab),
  // so the gestures need no grab of their own.
  if (o.stamp) StampCloneBrush(o);
  if (o.status && onStatus) onStatus(*o.status);
  if (o.scrolled) ShowScrolled();
  std::vector<ToolFigure> figures = tools_.Figures();
  // The figures last shown are remembered, so a mouse move that alters none of them causes no
  // repaint unless the outcome asks for one.
  if (o.repaintAll || figures != shownFigures_) {
    shownFigures_ = std::move(figures);
    for (ViewPane* p : panes_) p->update();
  }
  for (int id : o.commands)
    if (onCommand) onCommand(id);
}

void ViewContainer::ForwardedCommand(int id) {
  // Comes first, as the machine must know the current view before it judges the command.
  PrepareTools();
  ToolPane reference = ToolPaneOf(ReferencePaneOf(shell().displayMode));
  ApplyToolOutcome(tools_.Forwarded(reference, id));
}

// Unlike Scroll, this starts from positions that have already changed, so it only brings the bars
// into line and repaints. Blocking the signals keeps the bars from reporting the change as new.
void ViewContainer::ShowScrolled() {
  const ViewPaneState& v = view();
  for (auto [bar, pos] : {std::pair{hbar_, v.viewScrollX}, std::pair{vbar_, v.viewScrollY}}) {
    bar->blockSignals(true);
    bar->setValue(pos);
    bar->blockSignals(false);
  }
  RepaintPanesAfterScroll();
}

bool ViewContainer::autoScrolling() const { return tools_.autoScrolling(); }

void ViewContainer::StartAutoScroll(bool vertical) {
  if (tools_.autoScrolling()) return;
  std::string text;
  ReadSettingString("nScSpeed", text);
  // The machine may refuse to start; returning here leaves no filter installed and no timer armed.
  if (!tools_.StartAutoScroll(vertical, text)) return;
  // Qt calls the most recently installed application filter first, which is why it is created at
  // the start of each scroll and not once in the constructor.
  scrollFilter_ = new AutoScrollFilter(*this);
  panes_[ReferencePaneOf(shell().displayMode)]->setFocus();
  AutoScrollTurn();
}

void ViewContainer::AutoScrollTurn() {
  // A timeout that arrives after the scroll has stopped ends here and arms no further turn.
  if (!tools_.autoScrolling()) return;
  int delay = 0;
  // The step is painted during this call, so the delay set afterwards counts from the finished
  // picture and not from the start of the turn.
  ApplyToolOutcome(tools_.AutoScrollTurn(delay));
  scrollTimer_->start(delay);
}

void ViewContainer::StopAutoScroll() {
  if (!tools_.autoScrolling()) return;
  scrollTimer_->stop();
  // Stopping the machine returns the speed as text, including changes made by keys during the
  // scroll, and that becomes the start value of the next one.
  WriteSettingString("nScSpeed", tools_.StopAutoScroll());
  // This can run from inside the filter's own eventFilter, where a direct delete would destroy the
  // object in use; deleteLater waits for the event loop.
  if (scrollFilter_) scrollFilter_->deleteLater();
  scrollFilter_ = nullptr;
  if (onActivateFrame) onActivateFrame();
}

}  // namespace lentiva
