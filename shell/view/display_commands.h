// The display-mode commands (thirty ids sharing one handler) and the zoom
// commands (fixed sizes, steps, fits to the window and panorama fits, a plain
// rebuild, the spacing of reduced images and the resampling switch). They set
// the mode, the anaglyph kind and the zoom, and have the view images rebuilt
// and the view laid out again.
#pragma once

#include <functional>
#include <string>

#include "shell/base/frame_services.h"
#include "shell/view/view_layout.h"

namespace lentiva {

// What the commands need of the frame around them.
struct DisplayHost {
  FrameServices& services;
  // The view container's client size, and the size of the pane used for
  // re-centring (pane 1 below mode 20, else pane 0), in device pixels.
  std::function<PixelSize()> viewClientSize;
  std::function<PixelSize()> referencePaneSize;
  // Full size of the left eye (the fits' image size); empty without one.
  std::function<PixelSize()> leftEyeSize;
  std::function<bool()> pairLoaded;
  // Timer 2: one resampled build about 300 ms after the last zoom step.
  std::function<void()> restartResampleTimer;
  // Checks or unchecks the resampling button and menu item.
  std::function<void(bool on)> showResampleState;
  // Opens or closes a modeless dialog of a mode ("INTERVAL", "ANALUX", "CLONE").
  std::function<void(const std::string& name, bool open)> modelessDialog;
  std::function<bool(const std::string& name)> modelessDialogOpen;
  // The OpenGL window's client size in device pixels (the zoom commands fit
  // to it while it is open), its redraw, and the frame's title and status
  // for a zoom.
  std::function<PixelSize()> openGlClientSize;
  std::function<void()> redrawOpenGlWindow;
  std::function<void(int zoom)> updateTitleAndStatus;
};

// The mode and anaglyph kind a display-mode command selects.
struct ModeChoice {
  int mode = -1;  // -1: not a display-mode command
  int grayKind = -1;   // -1: unchanged
  int colorKind = -1;  // -1: unchanged
};
ModeChoice DisplayModeOfCommand(int id);
bool IsDisplayModeCommand(int id);
bool IsZoomCommand(int id);

class DisplayCommands {
 public:
  explicit DisplayCommands(DisplayHost host) : host_(std::move(host)) {}

  // What a display-mode command does before its guards, even when they then
  // refuse it: the INTERVAL dialog (and with it HOLO) closes; Rirodazav also
  // closes the clone-brush and anti-ghost dialogs. Nothing for other ids.
  void RunFirstSteps(int id);
  // Every command of the group: a mode, a zoom or the start options.
  void Run(int id);
  void RunModeCommand(int id);
  void RunZoomCommand(int id);
  // 1531: the command-line start options after a load (full screen, start
  // display format, page flip), ending with the fit.
  void RunStartOptions();

  // Counters the resampling timer reads.
  int zoomStepCount = 0;
  int resampleTimerCount = 0;

 private:
  DisplayHost host_;
};

}  // namespace lentiva
