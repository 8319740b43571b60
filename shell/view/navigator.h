// The navigator "LOCATION": a small tool window with the whole picture in
// miniature and an inverted rectangle over the part the panes show; dragging
// in it scrolls the view. The view container owns it; closing it only asks
// the frame to hide it (command 2028).
#pragma once

#include <QWidget>
#include <functional>

#include "core/packed_dib.h"
#include "shell/view/view_layout.h"

namespace lentiva {

// A W x H picture fitted into a box: the box's width, the height following
// it, or the box's height when that is exceeded; each side at least 1.
PixelSize FitIntoBox(PixelSize picture, PixelSize box);

// The visible part drawn over a miniature of `thumb` placed at `origin`:
// left, top, right, bottom in navigator pixels.
struct NavigatorFrame {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const NavigatorFrame&) const = default;
};
NavigatorFrame VisibleFrame(PixelSize picture, PixelSize thumb, int originX, int originY, int scrollX, int scrollY,
                            PixelSize pane);

class Navigator : public QWidget {
 public:
  explicit Navigator(QWidget* owner);
  ~Navigator() override;

  // Makes the miniature of the current picture and fits the window to it;
  // the frame becomes the active window again unless `activateFrame` is
  // false, as after a move of this window (the window manager may still be
  // dragging it, and cannot tell us when it stops).
  void Rebuild(bool activateFrame = true);
  const PackedDib* thumbnail() const { return navigatorThumbnail_.get(); }
  // Belongs to the window its owner is in now (the frame, or the full-screen
  // view), so that the window manager keeps it in front of that one.
  void FollowOwnerWindow();

  std::function<void(int id)> onCommand;  // 2028 from the close box
  std::function<void()> onScrolled;       // a drag moved the view
  std::function<void()> onDragEnd;        // the frame becomes active again

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  PixelSize ClientSize() const;
  QPoint DevicePoint(const QPointF& p) const;

  DibPtr navigatorThumbnail_;
  bool rebuilding_ = false;
  bool showing_ = false;
  bool dragging_ = false;
  QPoint last_;
};

// The picture the navigator shows: the left view image, else the composed one.
const PackedDib* NavigatorSource();

}  // namespace lentiva
