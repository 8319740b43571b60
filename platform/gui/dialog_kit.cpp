/*
 * Supplies a spin box, a colour picker, a colour patch and an image preview for Qt dialogs. The
 * widgets carry their numeric id as object name, so findChild can look them up. The preview
 * reports presses, drag steps and resizes through optional callbacks, and shows whatever SetImage
 * last gave it.
 */
#include "platform/gui/dialog_kit.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace lentiva::platform {

QSpinBox* MakeSpin(QWidget* parent, int id, int min, int max, int value) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QString::number(id));
  // The range must come before the value: a new QSpinBox spans 0 to 99 and would clamp 500 to 99.
  spin->setRange(min, max);
  spin->setValue(value);
  return spin;
}

bool ChooseColour(QWidget* parent, uint32_t& colour, std::array<uint32_t, 16>& custom) {
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(custom[size_t(i)]));
  const QColor chosen = QColorDialog::getColor(FromColorRef(colour), parent, QString(), QColorDialog::DontUseNativeDialog);
  // Copied back before the cancel check, so custom colours edited in a cancelled dialog are kept
  // while `colour` stays unchanged.
  for (int i = 0; i < 16; ++i) custom[size_t(i)] = ToColorRef(QColorDialog::customColor(i));
  if (!chosen.isValid()) return false;
  colour = ToColorRef(chosen);
  return true;
}

Swatch::Swatch(QWidget* parent, int id) : QFrame(parent) {
  setObjectName(QString::number(id));
  setFrameStyle(QFrame::Box);
  setMinimumSize(32, 20);
}

void Swatch::SetColour(uint32_t colour) {
  colour_ = colour;
  update();
}

void Swatch::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  p.fillRect(rect().adjusted(1, 1, -1, -1), FromColorRef(colour_));
  QFrame::paintEvent(e);
}

PreviewFrame::PreviewFrame(QWidget* parent, int id) : QFrame(parent) {
  setObjectName(QString::number(id));
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setMinimumSize(200, 150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PreviewFrame::SetImage(QImage image, QRect target) {
  image_ = std::move(image);
  target_ = target;
  update();
}

void PreviewFrame::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  if (image_.isNull()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);  // nearest, as a colour-on-colour stretch
  // A null target draws the image unscaled from the top left corner; otherwise it is stretched to
  // fill the rectangle.
  if (target_.isNull()) p.drawImage(QPoint(0, 0), image_);
  else p.drawImage(target_, image_);
}

void PreviewFrame::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  last_ = e->position().toPoint();
  dragging_ = true;
  if (onPress) onPress(last_);
}

void PreviewFrame::mouseMoveEvent(QMouseEvent* e) {
  if (!dragging_) return;
  const QPoint now = e->position().toPoint();
  const QPoint delta = now - last_;
  // Moving the reference point makes each delta a step, not a total: x going 10, 14, 15 reports 4,
  // then 1.
  last_ = now;
  if (onDrag && !delta.isNull()) onDrag(delta);
}

void PreviewFrame::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void PreviewFrame::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  if (onResize) onResize();
}

}  // namespace lentiva::platform
