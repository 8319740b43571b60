// Where the user-interface thread's long operations show their progress.
#pragma once

#include "core/progress.h"
#include "platform/window_ref.h"

namespace lentiva {

// Where the window's own operations draw their progress: the status bar, nowhere
// (while a dialog that shows no progress is open), or the progress caption.
// Set and read on the user-interface thread.
enum class UiProgressTarget { StatusBar, Silent, Caption };

UiProgressTarget CurrentUiProgressTarget();
void SetUiProgressTarget(UiProgressTarget target);

// Sets the target for a scope and restores the one before after it.
class ScopedUiProgressTarget {
 public:
  explicit ScopedUiProgressTarget(UiProgressTarget target);
  ~ScopedUiProgressTarget();
  ScopedUiProgressTarget(const ScopedUiProgressTarget&) = delete;
  ScopedUiProgressTarget& operator=(const ScopedUiProgressTarget&) = delete;

 private:
  UiProgressTarget saved_;
};

// The progress object of the user-interface thread's operations: drawn where
// the current target says; never stops.
ProgressStop& UiProgress();

// Always the status bar: the progress of the window's own worker threads
// (the thumbnail maker), which draw there whatever dialog is open.
ProgressStop& StatusBarProgress();

// The progress of an operation run for a window: shown where the current
// target says (the caption being this window's); the reducing phase shows
// "Couleurs réduites N %", each percentage once. A key or mouse press waiting
// for the window offers to stop: any answer to the question but No stops.
// Without a window it never stops.
class TitleProgress : public ProgressStop {
 public:
  explicit TitleProgress(platform::WindowRef window) : window_(window) {}
  void Progress(int percent, ProgressPhase phase = ProgressPhase::Reading) override;
  bool StopRequested() override;

 private:
  platform::WindowRef window_;
  int last_ = -1;
};

}  // namespace lentiva
