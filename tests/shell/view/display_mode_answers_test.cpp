// What the view, the full screen and the save ask of a display mode, for every
// mode the program can be in (the named ones, and the left-right-left
// composition that only saves use): panes, layout, scroll image, fit area,
// the mirrored eye's scroll, the screen-line shift of the patterns, the double
// full screen and the border of the output. Fixed answers, so that a
// reshaping of how the modes are described changes none of them.
#include <gtest/gtest.h>

#include <QRect>
#include <sstream>
#include <string>

#include "shell/files/save_commands.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/view/view_layout.h"
#include "stereo/display_mode.h"

namespace lentiva {
namespace {

std::string Placed(const PaneGeometry& g) {
  switch (g.placement) {
    case PanePlacement::Keep: return "K";
    case PanePlacement::Hide: return "H";
    default: return std::to_string(g.x) + "," + std::to_string(g.y);
  }
}

// AddBorder reads 0 and 10 as side by side, 1 as above/below, anything else as one image.
const char* BorderClass(int layout) { return layout == 0 || layout == 10 ? "sbs" : layout == 1 ? "ab" : "one"; }

std::string Answers(int mode) {
  std::ostringstream s;
  s << PaneCountOf(mode) << " ref" << ReferencePaneOf(mode);
  const auto panes = LayoutPanes(mode, 1000, 600, 5, 0, {200, 100}, {400, 100});
  s << " [" << Placed(panes[0]) << " " << Placed(panes[1]) << " " << Placed(panes[2]) << "]";
  const PixelSize scroll = ScrollImageSize(mode, 1000, 600, 5, {200, 100}, {400, 100});
  s << " scroll" << scroll.width;
  const PixelSize fit = FitReferenceSize(mode, 1000, 600, 5);
  s << " fit" << fit.width << "x" << fit.height;
  // A pane smaller than its image, scrolled to (10, 20), on odd screen lines.
  PaneSourceInput in;
  in.mode = mode;
  in.image = {400, 300};
  in.pane = {100, 100};
  in.scrollX = 10, in.scrollY = 20;
  in.paneId = 2;
  const PaneSource right = ComputePaneSource(in);
  in.paneId = 0;
  in.parity = {1, 1};
  const PaneSource odd = ComputePaneSource(in);
  in.parity = {1, 0};
  const PaneSource mixed = ComputePaneSource(in);
  s << " p2:" << right.x << "," << right.y << " p0:" << odd.x << "," << odd.y << "/" << mixed.x << "," << mixed.y;
  s << " dual" << DualFullScreenArea(QRect(0, 0, 100, 50), 1, mode).width();
  s << " border:" << BorderClass(BorderLayoutOfMode(mode));
  return s.str();
}

TEST(DisplayModeAnswers, ViewFullScreenAndSaveOfEveryMode) {
  const std::pair<int, const char*> answers[] = {
      {SideBySide,
       "3 ref1 [H 150,250 650,250] scroll200 fit490x590 p2:10,20 p0:10,20/10,20 dual200 border:sbs"},
      {MirrorRight,
       "3 ref1 [H 150,250 650,250] scroll200 fit490x590 p2:290,20 p0:10,20/10,20 dual200 border:sbs"},
      {MirrorLeft,
       "3 ref1 [H 150,250 650,250] scroll200 fit490x590 p2:290,20 p0:10,20/10,20 dual200 border:sbs"},
      {MirrorBoth,
       "3 ref1 [H 150,250 650,250] scroll200 fit490x590 p2:10,20 p0:10,20/10,20 dual200 border:sbs"},
      {Iz3d,
       "3 ref1 [H 150,250 650,250] scroll200 fit490x590 p2:10,20 p0:10,20/10,20 dual200 border:sbs"},
      {AboveBelow,
       "3 ref1 [H 400,100 400,400] scroll200 fit990x290 p2:10,20 p0:10,20/10,20 dual100 border:ab"},
      {MirrorBottom,
       "3 ref1 [H 400,100 400,400] scroll200 fit990x290 p2:10,180 p0:10,20/10,20 dual100 border:ab"},
      {MirrorTop,
       "3 ref1 [H 400,100 400,400] scroll200 fit990x290 p2:10,180 p0:10,20/10,20 dual100 border:ab"},
      {MirrorBothAboveBelow,
       "3 ref1 [H 400,100 400,400] scroll200 fit990x290 p2:10,20 p0:10,20/10,20 dual100 border:ab"},
      {Rirodazav,
       "3 ref1 [H 400,100 400,400] scroll200 fit990x290 p2:10,20 p0:10,20/10,20 dual100 border:ab"},
      {AdjustmentView,
       "3 ref1 [395,400 150,100 650,100] scroll200 fit490x290 p2:10,20 p0:10,20/10,20 dual100 border:sbs"},
      {InterlacedRows,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,21/10,21 dual100 border:one"},
      {GrayAnaglyph,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {ColorAnaglyph,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {SharpLcd,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:11,20/10,20 dual100 border:one"},
      {DlpTv,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/11,20 dual100 border:one"},
      {SingleImage,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {LeftOnly,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {RightOnly,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {Alternate,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
      {InterlacedColumns,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:11,20/10,20 dual100 border:one"},
      {FreeViewLeftRightLeft,
       "1 ref0 [300,250 H H] scroll400 fit990x590 p2:10,20 p0:10,20/10,20 dual100 border:one"},
  };
  for (const auto& [mode, expected] : answers) EXPECT_EQ(Answers(mode), expected) << mode;
}

}  // namespace
}  // namespace lentiva
