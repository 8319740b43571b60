/*
 * Maps command ids to changes of display mode, anaglyph kind, zoom and scroll position in the
 * shared shell, frame and view state, then has the host rebuild the view. Run passes an id to the
 * start options, the mode branch or the zoom branch. When a fit is remembered, the mode branch
 * ends by sending that fit command and leaves the rebuild to it. RunFirstSteps is a separate entry
 * that belongs before Run, because its dialogs close even if Run then refuses the id. The start
 * options only send other commands, in an order that matters.
 */
#include "shell/view/display_commands.h"

#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_state.h"
#include "stereo/display_mode.h"
#include "stereo/patterns.h"

namespace lentiva {

// The braces fill mode, grayKind and colorKind in that order, and whatever is left out stays -1.
// Ranges of ids give the kind by subtraction: 2171 yields gray kind 2, and 1526 yields color kind
// 5 with the gray kind untouched.
ModeChoice DisplayModeOfCommand(int id) {
  switch (id) {
    case 2010: return {SideBySide};
    case 2110: return {MirrorRight};
    case 2111: return {MirrorLeft};
    case 2114: return {MirrorBoth};
    case 2103: return {Iz3d};
    case 2011: return {AboveBelow};
    case 2112: return {MirrorBottom};
    case 2113: return {MirrorTop};
    case 2115: return {MirrorBothAboveBelow};
    case 2006: return {AdjustmentView};
    case 2007: return {InterlacedRows};
    case 2008: return {GrayAnaglyph};
    case 2169: case 2170: case 2171: case 2172: return {GrayAnaglyph, id - 2169};
    case 2009: return {ColorAnaglyph};
    case 1521: case 1522: case 1523: case 1524: case 1525: case 1526: case 1527:
      return {ColorAnaglyph, -1, id - 1521};
    case 2191: return {SharpLcd};
    case 2245: return {DlpTv};
    case 2190: return {LeftOnly};
    case 2189: return {RightOnly};
    case 2230: return {Alternate};
    case 2244: return {InterlacedColumns};
    case 2235: return {Rirodazav};
    default: return {};
  }
}

bool IsDisplayModeCommand(int id) { return DisplayModeOfCommand(id).mode >= 0; }

bool IsZoomCommand(int id) {
  using namespace zoom_cmd;
  // RunZoomCommand refuses an id that is not in this list, so a new zoom command has to be added
  // here as well.
  for (int z : {k100, kFit, kIn, kOut, k50, k75, k150, k200, kRebuild, kHeightFit, kHeightFit2, kWidthFit,
                kWidthFit2, kSpacing, kResample})
    if (id == z) return true;
  return false;
}

void DisplayCommands::RunFirstSteps(int id) {
  const ModeChoice choice = DisplayModeOfCommand(id);
  if (choice.mode < 0 || !host_.modelessDialog) return;
  if (choice.mode == Rirodazav) {
    host_.modelessDialog("CLONE", false);
    host_.modelessDialog("ANALUX", false);
    host_.modelessDialog("HOLO", false);
  }
  host_.modelessDialog("INTERVAL", false);
}

// An id that is neither 1531 nor a mode falls through to RunZoomCommand, which ignores it unless
// IsZoomCommand knows it.
void DisplayCommands::Run(int id) {
  if (id == 1531)
    RunStartOptions();
  else if (IsDisplayModeCommand(id))
    RunModeCommand(id);
  else
    RunZoomCommand(id);
}

void DisplayCommands::RunModeCommand(int id) {
  ShellState& s = shell();
  FrameState& f = frame();
  const ModeChoice choice = DisplayModeOfCommand(id);
  if (choice.mode < 0) return;
  // The first steps ran before the bus's guards (RunFirstSteps).
  if (f.singleImageMode || !host_.pairLoaded()) return;
  if (f.openGlWindowOpen) host_.services.CloseOpenGlWindow();

  if (choice.mode == Iz3d) {
    // The iZ3D composer needs both tables: without either the mode stays.
    if (s.iz3dLinearTable.empty() || s.iz3dTable.empty()) {
      // Both tables go into locals first, so a failed load cannot leave the shared state with only
      // one of them.
      auto linear = LoadIz3dLinearTable();
      auto table = LoadIz3dTable();
      if (linear.empty() || table.empty()) return;
      s.iz3dLinearTable = std::move(linear);
      s.iz3dTable = std::move(table);
    }
  } else {
    // Other modes give the memory back: clear alone would keep the capacity. The empty tables also
    // make the next Iz3d command load them again.
    s.iz3dLinearTable.clear();
    s.iz3dLinearTable.shrink_to_fit();
    s.iz3dTable.clear();
    s.iz3dTable.shrink_to_fit();
  }
  s.displayMode = choice.mode;
  // Command 2008 or 2009 carries no kind, so it returns to the one chosen last.
  if (choice.grayKind >= 0) s.grayAnaglyphKind = choice.grayKind;
  if (choice.colorKind >= 0) s.colorAnaglyphKind = choice.colorKind;
  if (choice.mode == Alternate && host_.modelessDialog) host_.modelessDialog("INTERVAL", true);
  if (choice.mode == Rirodazav) {
    // The upside-down eyes are looked at full screen, the tilt dialog beside them.
    if (view().viewFullScreen != 1) host_.services.Send(2018);
    if (host_.modelessDialog) host_.modelessDialog("HOLO", true);
  }

  // The mode is already stored, so the fit is computed for the new layout. Without a remembered
  // fit the zoom stays and only the images are rebuilt.
  switch (f.viewFitMode) {
    case 1: host_.services.Send(zoom_cmd::kFit); break;
    case 2: host_.services.Send(zoom_cmd::kHeightFit); break;
    case 3: host_.services.Send(zoom_cmd::kWidthFit); break;
    default:
      host_.services.RebuildView(s.zoomPercent, s.displayMode);
  }

  if (host_.modelessDialog) {
    // 2009 has no kind of its own, so the kind kept from earlier decides whether this dialog
    // belongs to it.
    const bool antiGhost = id == 1526 || (id == 2009 && s.colorAnaglyphKind == GhostReduced);
    if (antiGhost) {
      if (!host_.modelessDialogOpen || !host_.modelessDialogOpen("ANALUX")) host_.modelessDialog("ANALUX", true);
    } else {
      host_.modelessDialog("ANALUX", false);
    }
    const int m = s.displayMode;
    // The CLONE dialog survives only in these modes. Command 2172, for example, sets gray kind 3
    // and so closes it.
    const bool cloneFits = m == SideBySide || m == AboveBelow || (m == GrayAnaglyph && s.grayAnaglyphKind < 3) ||
                           (m == ColorAnaglyph && s.colorAnaglyphKind < 2);
    if (!cloneFits) host_.modelessDialog("CLONE", false);
  }
}

// Works in stages: measure the area, apply the two switches, find the new zoom, check it, and only
// then store zoom, fit mode and scroll and rebuild. The switches are saved before the checks, so
// they hold even when the zoom is refused.
void DisplayCommands::RunZoomCommand(int id) {
  using namespace zoom_cmd;
  ShellState& s = shell();
  FrameState& f = frame();
  ViewPaneState& v = view();
  if (!IsZoomCommand(id) || !host_.pairLoaded()) return;

  // The area to fill: the OpenGL window's client while it is open, the
  // page-flip screen while that viewer runs, else the view. The first two are
  // filled by the eyes themselves, not by the view's panes.
  const bool openGl = f.openGlWindowOpen && host_.openGlClientSize;
  const bool ownScreen = openGl || f.pageFlipViewerActive;
  PixelSize area = openGl                 ? host_.openGlClientSize()
                   : f.pageFlipViewerActive ? PixelSize{f.fullScreenWidth, f.fullScreenHeight}
                                            : host_.viewClientSize();
  const int m = f.paneMargin;
  // At least 10 pixels must remain inside the margins. With a margin of 4, an area less than 18
  // wide or high ends the command before anything changes.
  if (area.width < 2 * m + 10 || area.height < 2 * m + 10) return;
  const int oldZoom = s.zoomPercent;
  int zoom = oldZoom;

  if (id == kResample) {
    s.nZResample = s.nZResample ? 0 : 1;
    // Steps counted under the old setting must not reach the timer after the switch.
    s.fastRenderPending = zoomStepCount = resampleTimerCount = 0;
    if (host_.showResampleState) host_.showResampleState(s.nZResample == 1);
    WriteSettingString("nZResample", s.nZResample ? "1" : "0");
  } else if (id == kSpacing) {
    // Cycles through 0, 1, 2 and back to 0.
    f.nWcent = f.nWcent + 1 > 2 ? 0 : f.nWcent + 1;
    WriteSettingString("nWcent", std::to_string(f.nWcent));
  }

  const PixelSize eye = host_.leftEyeSize();
  // A screen of its own is fitted whole; the view's area is first reduced according to the display
  // mode and margin.
  const PixelSize ref = ownScreen ? area : FitReferenceSize(s.displayMode, area.width, area.height, m);
  if (id == kFit || id == kHeightFit || id == kHeightFit2 || id == kWidthFit || id == kWidthFit2) {
    std::optional<int> fit = id == kFit                               ? FitZoom(ref, eye)
                             : (id == kHeightFit || id == kHeightFit2) ? HeightFitZoom(ref, eye)
                                                                       : WidthFitZoom(ref, eye);
    if (!fit) return;  // nothing to fit into, or no image
    zoom = *fit;
  } else {
    zoom = SteppedZoom(id, zoom);
  }
  // A zoom whose scaled eye would exceed the largest image side is refused.
  if (!ZoomWithinImageLimits(zoom, eye)) return;

  // While resampling is on, each step asks for a fast build and restarts the timer, so a quick
  // series of steps ends in one resampled build.
  if ((id == kIn || id == kOut) && s.nZResample == 1 && !f.openGlWindowOpen && !f.pageFlipViewerActive) {
    s.fastRenderPending = 1;
    ++zoomStepCount;
    if (host_.restartResampleTimer) host_.restartResampleTimer();
  }
  // Mode changes and full-screen switches resend the fit remembered here. Spacing and resampling
  // keep it; a fixed size, a step or kRebuild clears it.
  f.viewFitMode = id == kFit                              ? 1
                  : (id == kHeightFit || id == kHeightFit2) ? 2
                  : (id == kWidthFit || id == kWidthFit2)   ? 3
                  : (id == kSpacing || id == kResample)     ? f.viewFitMode
                                                            : 0;
  s.zoomPercent = zoom;

  const PixelSize pane = ownScreen ? area : host_.referencePaneSize();
  // Needs the zoom from before the command, hence oldZoom: s.zoomPercent already holds the new
  // one.
  v.viewScrollX = RecentredScroll(v.viewScrollX, pane.width, zoom, oldZoom);
  v.viewScrollY = RecentredScroll(v.viewScrollY, pane.height, zoom, oldZoom);

  if (openGl) {
    // The window draws the uploaded eyes at the zoom itself: no view to rebuild.
    if (host_.redrawOpenGlWindow) host_.redrawOpenGlWindow();
    if (host_.updateTitleAndStatus) host_.updateTitleAndStatus(zoom);
    return;
  }
  if (f.pageFlipViewerActive) {
    // The viewer shows the side-by-side eyes on its screen: the view behind
    // it keeps its layout.
    host_.services.BuildViewImages(zoom, SideBySide);
    return;
  }
  host_.services.RebuildView(zoom, s.displayMode);
  // The second pass is posted so that it measures the area after this rebuild. The second ids post
  // nothing further, which ends the sequence.
  if (id == kHeightFit) host_.services.Post(kHeightFit2);
  if (id == kWidthFit) host_.services.Post(kWidthFit2);
}

}  // namespace lentiva

namespace lentiva {

// Full screen comes first, then the format, then the fit, so that the fit sees the final area and
// mode. Kind 2 with format 1 sends 2083, 2011 and kFit.
void DisplayCommands::RunStartOptions() {
  const FrameState& f = frame();
  const int kind = f.fullScreenKind, format = f.startFormat;
  if (kind > 0 && format < 5) host_.services.Send(kind == 1 ? 2018 : kind == 2 ? 2083 : 2084);
  if (format >= 1 && format <= 4) host_.services.Send(format == 1 ? 2011 : format == 2 ? 2007 : format == 3 ? 2008 : 2009);
  const bool openGl = f.nVidia == 2;
  // Here the fit goes first, because it sets the remembered fit mode that page flip reads to size
  // the eyes for its own screen.
  if (format == 5 && !openGl) {
    host_.services.Send(zoom_cmd::kFit);
    host_.services.Send(2017);
    return;
  }
  // With OpenGL the order is reversed: the fit can only measure that window once it is open, and
  // 2018 then acts on it instead of the view container.
  if (format == 5) host_.services.Send(2017);
  host_.services.Send(zoom_cmd::kFit);
  if (kind == 1 && format == 5) host_.services.Send(2018);
}

}  // namespace lentiva
