// One pane of the view: draws its view image 1:1 in device pixels at the
// source position the view arithmetic gives (scrolled, centred, mirrored,
// wrapped in panorama mode, shifted by one pixel so that interlaced patterns
// meet the right screen lines), then the inverted cross-hair and the grid.
// Pane 0 also makes the frames of the Alternate mode.
#pragma once

#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "core/packed_dib.h"
#include "shell/view/view_layout.h"
#include "shell/view/view_tools.h"

namespace lentiva {

class ViewContainer;

// The cursor of a tool state, drawn in resources/cursors.
QCursor ToolCursorShape(ToolCursor cursor);

// A top-down screen copy of a 24-bit (or lower) image; null for none.
QImage DibToQImage(const PackedDib* dib);

class ViewPane : public QWidget {
 public:
  // id 0 shows the composed image, 1 the left and 2 the right view image.
  ViewPane(int id, QWidget* parent);
  int paneId() const { return id_; }

  // The image this pane shows now, or null.
  const PackedDib* Image() const;
  // Screen position of the client origin in device pixels.
  QPoint ScreenOriginInDevicePixels() const;
  // Client size in device pixels.
  PixelSize DeviceSize() const;
  // The source position a paint uses now (also recording the parity for pane 0).
  PaneSource CurrentSource();

  // Arms the Alternate frame timer with `interval` x 10 ms.
  void ArmAlternateTimer(int interval);
  void StopAlternateTimer();
  // One Alternate frame: the other eye's common area becomes the composed image.
  void AlternateStep();

  // `image` was changed in place inside `area` (top-down image pixels), as a
  // clone stamp does: the kept screen copy takes those rows again and only
  // their place on the pane is drawn, instead of converting the whole image.
  void ImageAreaChanged(const PackedDib* image, QRect area);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  ViewContainer* Container() const;
  ToolPoint DevicePoint(const QPointF& p) const;
  void UpdateCursor();
  void PaintFigures(QPainter& painter);

  const QImage& ScreenCopy(const PackedDib* image);

  int id_;
  QTimer alternateTimer_;
  QImage copy_;
  const PackedDib* copyOf_ = nullptr;
  uint64_t copyGeneration_ = UINT64_MAX;
};

}  // namespace lentiva
