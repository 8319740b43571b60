// The view container "LNTVVIEW": places the three panes for the display mode,
// keeps the one pair of scroll bars that scrolls all panes together, paints
// the decorative borders around the panes and starts the Alternate frames.
// Sizes and positions are device pixels.
#pragma once

#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/view/view_layout.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_tools.h"

namespace lentiva {

class Navigator;

class ViewContainer : public QWidget, public ViewPane::Host {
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
  // Where the full-screen window lies now (the layout places it there);
  // empty: where it was shown.
  std::function<QRect()> fullScreenArea;

  // The mouse tools of the panes and what they need of the frame.
  ViewToolMachine& tools() override { return tools_; }
  Navigator* navigator() const { return navigator_; }
  std::function<void(int id)> onCommand;
  std::function<void(const std::string& text)> onStatus;
  std::function<void()> onActivateFrame;
  // A frame command while a tool is active: it ends the tool or places a
  // given rectangle.
  void ForwardedCommand(int id);
  // One pane as the tools see it, and the view facts they read.
  ToolPane ToolPaneOf(int id) override;
  void PrepareTools() override;
  // Acts on the tools' answer to an event.
  void ApplyToolOutcome(const ToolOutcome& outcome) override;
  void PaneCommand(int id) override {
    if (onCommand) onCommand(id);
  }
  // The view was scrolled by a tool or the navigator: panes, navigator, bars.
  void ShowScrolled();
  // Paints the background and every pane again (the panes are not repainted
  // with the container alone), as for a new grid.
  void UpdatePanes();
  // Command 2175 (horizontal) and 2188 (vertical).
  void StartAutoScroll(bool vertical);
  bool autoScrolling() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void PlacePane(int id, const PaneGeometry& g, qreal dpr);
  void RepaintPanesAfterScroll();
  void StampCloneBrush(const ToolOutcome& o);
  void StopAutoScroll();
  void AutoScrollTurn();

  std::array<ViewPane*, 3> panes_{};
  QScrollBar* hbar_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  bool laying_ = false;
  // The margins leave the panes no pixel: the view says so instead of showing black.
  bool noRoom_ = false;
  ViewToolMachine tools_;
  std::vector<ToolFigure> shownFigures_;
  Navigator* navigator_ = nullptr;
  class AutoScrollFilter;
  AutoScrollFilter* scrollFilter_ = nullptr;
  QTimer* scrollTimer_ = nullptr;
};

}  // namespace lentiva
