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

namespace lentiva {

class ViewToolMachine;
struct ToolOutcome;
struct ToolPane;
struct ToolPoint;
enum class ToolCursor;

// The cursor of a tool state, drawn in resources/cursors.
QCursor ToolCursorShape(ToolCursor cursor);

class ViewPane : public QWidget {
 public:
  // What the pane's mouse tools need of the view that holds the panes: the
  // one tool machine of all panes, and where its answers and the pane's
  // commands go.
  class Host {
   public:
    virtual ToolPane ToolPaneOf(int id) = 0;
    virtual ViewToolMachine& tools() = 0;
    virtual void PrepareTools() = 0;
    virtual void ApplyToolOutcome(const ToolOutcome& outcome) = 0;
    // A frame command from the pane (the double click's next picture).
    virtual void PaneCommand(int id) = 0;

   protected:
    ~Host() = default;
  };

  // id 0 shows the composed image, 1 the left and 2 the right view image;
  // without a host the pane only draws.
  ViewPane(int id, QWidget* parent, Host* host = nullptr);
  int paneId() const { return id_; }
  // The host is going away: from now on the pane only draws.
  void ForgetHost() { host_ = nullptr; }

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
  ToolPoint DevicePoint(const QPointF& p) const;
  void UpdateCursor();
  void PaintFigures(QPainter& painter);

  const QImage& ScreenCopy(const PackedDib* image);

  int id_;
  Host* host_;
  QTimer alternateTimer_;
  QImage copy_;
  const PackedDib* copyOf_ = nullptr;
  uint64_t copyGeneration_ = UINT64_MAX;
};

}  // namespace lentiva
