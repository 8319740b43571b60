// The preview window "EXEVIEW" of the save dialogs: the output at 100 % with
// scroll bars or fitted to a window that closes in on its proportions, grown
// and shrunk by the wheel, and the two frames of an animated GIF in turn. It
// shares the images with the dialog that made them, so that a dialog dropping
// its copy (an option changed) never leaves the window a freed picture.
#pragma once

#include <QAbstractScrollArea>
#include <QRect>
#include <memory>

#include "core/packed_dib.h"

class QTimer;

namespace lentiva {

// The largest scroll position of an image side in a client side.
inline int PreviewScrollMax(int imageSide, int clientSide) { return imageSide > clientSide ? imageSide - clientSide : 0; }
// Where the image's first pixel goes at 100 %: centred when it is smaller.
inline int PreviewOrigin(int imageSide, int clientSide, int position) {
  return imageSide < clientSide ? (clientSide - imageSide) / 2 : -position;
}

// The scroll bars' steps, in pixels.
inline constexpr int kPreviewLineStep = 5;
inline constexpr int kPreviewPageStep = 50;

// Fit mode: the slack by which the window shrinks and the drawn size.
struct PreviewFit {
  int shrinkWidth = 0, shrinkHeight = 0;
  int drawWidth = 0, drawHeight = 0;
};
PreviewFit FitPreview(int imageWidth, int imageHeight, int clientWidth, int clientHeight);

// One wheel step on the window rectangle: 110 % for a forward turn (delta
// below 1000 as the unsigned high word), 90 % otherwise; the result is centred
// above a 24-pixel strip. Returns false (nothing changes) when growing a
// window that spans the screen's width, or when the size gets too small.
bool WheelResizePreview(QRect& window, bool forward, int screenWidth, int screenHeight);

using SharedDib = std::shared_ptr<const PackedDib>;

class PreviewWindow : public QAbstractScrollArea {
 public:
  // `second`, when given, alternates with `first` every nAniint x 10 ms.
  // `parent` is the dialog that opens it: the window stays usable while that
  // dialog is modal.
  PreviewWindow(SharedDib first, SharedDib second, QWidget* parent = nullptr);

  // New images for the open window (the output after an option changed):
  // their size is read again, the mode and the window's place stay.
  void SetImages(SharedDib first, SharedDib second);
  bool fitMode() const { return fit_; }
  void ToggleFit();
  const PackedDib* shownImage() const { return current_.get(); }
  // One alternation step (the timer calls it).
  void Swap();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void LayoutScrollBars();

  void StartAlternation();

  SharedDib current_;
  SharedDib other_;
  int width_ = 0, height_ = 0;  // read when the images are given
  bool fit_ = false;
  bool dragging_ = false;
  QPoint dragStart_;
  QTimer* timer_ = nullptr;
};

}  // namespace lentiva
