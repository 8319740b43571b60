// Where the user-interface thread's long operations show their progress.
#pragma once

#include "core/progress.h"
#include "platform/window_ref.h"

namespace lentiva {

// The progress object of the user-interface thread's operations.
ProgressStop& UiProgress();

// The progress of an operation run for a window: shown where the calling
// thread's progress mode says (the caption being this window's); the reducing
// phase shows "Couleurs réduites N %", each percentage once outside the batch
// dialog. A key or mouse press waiting for the window offers to stop: any
// answer to the question but No stops. Without a window it never stops.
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
