// The view container "LNTVVIEW": places the three panes for the display mode,
// keeps the one pair of scroll bars that scrolls all panes together, paints
// the decorative borders around the panes and starts the Alternate frames.
// Sizes and positions are device pixels.
#pragma once

#include <QScrollBar>
#include <QWidget>
#include <array>

#include "shell/view/view_layout.h"

namespace lentiva {

class ViewPane;

class ViewContainer : public QWidget {
 public:
  explicit ViewContainer(QWidget* parent);
  ~ViewContainer() override;

  ViewPane* pane(int id) const { return panes_[id]; }
  QScrollBar* horizontalBar() const { return hbar_; }
  QScrollBar* verticalBar() const { return vbar_; }

  // Lays everything out again from the current mode, images and state (what
  // the frame asks after every rebuild of the view images).
  void Relayout();
  // Client size in device pixels (less the scroll bars shown).
  PixelSize ClientDeviceSize() const;
  // A scroll-bar request on one axis.
  void Scroll(Qt::Orientation axis, ScrollRequest request, int thumb = 0);
  // Sets the background colour of the container and the panes (COLORREF).
  void SetBackground(int colorRef);
  // The wheel goes to the frame, which zooms.
  std::function<void(int delta)> onWheel;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void PlacePane(int id, const PaneGeometry& g, qreal dpr);
  void RepaintPanesAfterScroll();

  std::array<ViewPane*, 3> panes_{};
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  bool laying_ = false;
};

}  // namespace lentiva
