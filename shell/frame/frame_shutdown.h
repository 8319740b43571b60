// Closing the main frame: the question about a modified picture, the return
// to the file browser when the frame was opened from it, and otherwise the
// end of the program in a fixed order (timers and the OpenGL window stopped,
// the settings kept only in memory written, images freed, this run's
// temporary folder deleted, the other windows closed, the whole settings key
// deleted when asked, the toolbar layout saved).
#pragma once

#include <functional>
#include <vector>

#include "shell/base/frame_services.h"
#include "shell/base/toolbar_sets.h"

class QWidget;

namespace lentiva {

class UiPort;
struct FrameState;

// The other top-level windows and the workers, closed through the parts that
// own them (each may stay empty).
struct ShutdownHooks {
  std::function<void()> returnToBrowser;  // browser in front, its current item selected
  std::function<void()> stopFolderWatch;
  std::function<void()> stopWorkers;      // stopped and joined before their data is freed
  std::function<void()> closeMapViewer;
  std::function<void()> closeBrowser;
};
ShutdownHooks& shutdownHooks();

// Writes the eleven settings that live in memory while the program runs.
void WriteClosingSettings(const FrameState& state);

// What the close takes of the frame.
struct ClosingFrame {
  FrameServices& services;    // sends the save (2001) of a modified picture
  QWidget* window = nullptr;  // hidden when it returns to the browser
  FrameState* state = nullptr;
  UiPort* ui = nullptr;
  std::function<std::vector<ToolbarButton>()> toolbarLayout;  // the toolbar as it is shown
};

// Runs the close; true when the frame may close (the program ends), false
// when it stays (Cancel, a failed save) or was only hidden for the browser.
bool RunFrameShutdown(const ClosingFrame& frame);

}  // namespace lentiva
