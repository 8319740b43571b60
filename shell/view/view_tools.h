// The mouse tools of the view panes as one state machine without widgets:
// turning pictures at the edges, dragging the picture, drawing, placing and
// moving crop rectangles, picking alignment points, the clone brush's stroke
// and the automatic scroll. It takes the events in pane pixels, keeps the
// program's tool state (viewToolState, the crop rectangle, the stroke) and
// answers with the commands to send, the status text, the figures the panes
// keep drawn inverted, and what to repaint. The panes feed it and act on
// the answers.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shell/view/scroll_speed.h"

namespace lentiva {

struct FrameState;
struct CropState;
struct ViewPaneState;
struct ShellState;

struct ToolPoint {
  int x = 0, y = 0;
  bool operator==(const ToolPoint&) const = default;
};

// The points of the alignment by mouse that the alignment command reads
// (the first point of each eye lies in the crop rectangle's corners).
struct AlignPickState {
  ToolPoint alignLeftSecondPoint, alignRightSecondPoint;
  int alignDragKind = 0;  // pane of the first segment (1, 2), 0 one point per eye, 3 ended with Shift
  int alignMarkX = -1, alignMarkY = -1;
  int alignCaptureHeld = 0;
};
AlignPickState& alignPicks();

enum class FigureKind { CrossHair, Rectangle, Ellipse, Polygon };

// A figure drawn inverted, in pane pixels.
struct ToolFigure {
  FigureKind kind = FigureKind::CrossHair;
  int pane = -1;  // -1: every pane in use
  // CrossHair: the centre; Rectangle, Ellipse: top-left and bottom-right
  // (exclusive); Polygon: the corners.
  std::vector<ToolPoint> points;
  bool vertical = true, horizontal = true;  // the cross-hair's lines
  bool operator==(const ToolFigure&) const = default;
};

// One pane as an event finds it.
struct ToolPane {
  int id = 0;
  bool hasImage = false;
  int imageWidth = 0, imageHeight = 0;  // its view image (W x H)
  int clientWidth = 0, clientHeight = 0;
  int sourceX = 0, sourceY = 0;  // image point at its top-left corner
};

// What the view offers the tools beyond the program state.
struct ToolView {
  int overlapWidth = 0, overlapHeight = 0;  // common area at 100 %
  bool eyeImages = false;                   // both eye view images exist
  int brushSide = 0;                        // side of the zoomed brush mask
};

enum class ToolCursor { Arrow, Sel, Idou, Alin, Pen, Nothing, Prev, Next, OpenHand, ClosedHand };

struct ToolOutcome {
  std::vector<int> commands;           // to the frame, in order
  std::optional<std::string> status;   // part 0 of the status bar
  bool scrolled = false;               // the view scroll moved: panes, navigator, bars
  bool repaintAll = false;             // all panes drawn again (figures gone)
  std::optional<ToolPoint> stamp;      // a clone stamp at this view-image point
  int stampPane = 0;
  bool stopped = false;  // the automatic scroll ended
};

class ViewToolMachine {
 public:
  // The program's state by default.
  ViewToolMachine();
  ViewToolMachine(FrameState& frame, CropState& crop, ViewPaneState& view, ShellState& shell, AlignPickState& picks);

  void SetView(const ToolView& v) { view_ = v; }

  ToolOutcome Move(const ToolPane& pane, ToolPoint p);
  ToolOutcome Press(const ToolPane& pane, ToolPoint p);
  ToolOutcome Release(const ToolPane& pane, ToolPoint p);
  // The mouse left the pane (alignment tracking).
  ToolOutcome Leave(const ToolPane& pane);
  // The grab was taken away: a clone stroke ends without being applied.
  ToolOutcome CaptureLost();
  // A command of the frame while a tool is active (`reference` is the pane
  // whose source position places a given rectangle).
  ToolOutcome Forwarded(const ToolPane& reference, int id);
  ToolCursor Cursor(const ToolPane& pane) const;

  // Automatic scroll: false when the view cannot scroll that way.
  bool StartAutoScroll(bool vertical, const std::string& speedText);
  bool autoScrolling() const { return scroll_.active; }
  // One turn; its delay in milliseconds comes back in `delayMs`.
  ToolOutcome AutoScrollTurn(int& delayMs);
  // A key (Qt key code) while scrolling; a key outside the list stops.
  ToolOutcome AutoScrollKey(int key);
  // Ends the scroll; the speed to store.
  std::string StopAutoScroll();
  ScrollSpeed autoScrollSpeed() const { return scroll_.speed; }

  // The clone brush works now (state 0, Shift held, a mode that has it).
  bool CloneBrushActive() const;
  bool dragging() const { return gesture_ != Gesture::None; }
  int edgeClickZone() const { return edgeClickZone_; }

  std::vector<ToolFigure> Figures() const;
  void ClearFigures();

  // Pane pixels of the view image -> image pixels at 100 %.
  ToolPoint ImagePoint(int x, int y) const;

 private:
  enum class Gesture { None, PictureDrag, CropDraw, RectMove, CloneStroke };

  ToolPoint Held(const ToolPane& pane, ToolPoint p) const;
  bool RatioOf(int state, int& rx, int& ry) const;
  std::string PointText() const;
  std::string RectangleText() const;
  void ScrollBy(int dx, int dy);
  ToolFigure CrossAt(ToolPoint p, int pane) const;
  ToolFigure BrushOutline(ToolPoint p) const;
  ToolFigure RectFigure(ToolPoint a, ToolPoint b) const;
  void EdgeZones(const ToolPane& pane, ToolPoint p);
  ToolOutcome AlignPress(const ToolPane& pane, ToolPoint p);
  ToolOutcome AlignTrack(const ToolPane& pane, ToolPoint p);
  ToolOutcome EndToState0(ToolOutcome o);
  ToolOutcome CloneMove(const ToolPane& pane, ToolPoint p);

  FrameState& f_;
  CropState& c_;
  ViewPaneState& v_;
  ShellState& s_;
  AlignPickState& a_;
  ToolView view_;

  Gesture gesture_ = Gesture::None;
  int edgeClickZone_ = 0;
  ToolPoint last_;
  ToolPoint anchor_, corner_;          // crop drawing, view-image pixels
  ToolPoint rectA_, rectB_;            // the placed rectangle, pane pixels
  bool firstStamp_ = false;
  ToolPoint lastStamp_;

  std::optional<ToolFigure> cross_, anchorCross_, rect_, outline_;
  std::vector<ToolFigure> marks_;

  struct {
    bool active = false;
    bool vertical = false;
    int direction = 1;
    ScrollSpeed speed{4, 4};
  } scroll_;
};

}  // namespace lentiva
