// Small widgets the parameter dialogs share: number edits with spin ranges,
// colour buttons with a swatch that offer the program's custom colours, the
// font chooser, and a preview frame that paints an image 1:1 or stretched.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QImage>
#include <QSpinBox>
#include <array>
#include <cstdint>
#include <functional>

class QPushButton;

namespace lentiva::platform {

// A spin edit named by its control id.
QSpinBox* MakeSpin(QWidget* parent, int id, int min, int max, int value);

// Runs the colour chooser from a COLORREF (0x00BBGGRR) with the sixteen
// custom colours, which it updates; false when cancelled.
bool ChooseColour(QWidget* parent, uint32_t& colour, std::array<uint32_t, 16>& customColours);

// A swatch filled with a COLORREF.
class Swatch : public QFrame {
 public:
  explicit Swatch(QWidget* parent, int id);
  void SetColour(uint32_t colour);

 private:
  void paintEvent(QPaintEvent*) override;
  uint32_t colour_ = 0;
};

// The preview area: paints the image at its top-left corner (1:1) or
// stretched nearest into a rectangle; reports presses and drags.
class PreviewFrame : public QFrame {
 public:
  explicit PreviewFrame(QWidget* parent, int id);
  void SetImage(QImage image, QRect target = {});
  std::function<void(QPoint)> onPress;
  std::function<void(QPoint delta)> onDrag;
  std::function<void()> onResize;

 private:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  QImage image_;
  QRect target_;
  QPoint last_;
  bool dragging_ = false;
};

inline QColor FromColorRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
inline uint32_t ToColorRef(const QColor& c) {
  return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
}

}  // namespace lentiva::platform
