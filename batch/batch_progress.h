// The progress log's buttons: "Stop" while the worker runs, "Sortir" and
// "Retour" once it has ended (no "Retour" in the second process of a split
// run), the title back to "Conversion multiple" at the end.
#pragma once

#include <string>

#include "batch/batch_runner.h"

namespace lentiva {

enum ProgressControl : int { kProgressLeave = 1, kProgressStop = 2, kProgressBack = 3341, kProgressLog = 3066,
                             kProgressBar = 1378 };

enum class ProgressAction { Stay, CloseWizard, BackToWizard };

class BatchProgressControl {
 public:
  BatchProgressControl(BatchRunner& runner, int multiLotHalf, platform::WindowRef owner = nullptr)
      : runner_(runner), multiLotHalf_(multiLotHalf), owner_(owner) {}

  bool stopShown() const { return stopShown_; }
  bool leaveShown() const { return leaveShown_; }
  bool backShown() const { return backShown_; }
  const std::string& title() const { return title_; }

  // The worker's end signal (on the user-interface thread).
  void OnFinished();
  // A button, or the close box (as kProgressStop).
  ProgressAction Press(int id);

 private:
  ProgressAction Leave(ProgressAction action);

  BatchRunner& runner_;
  int multiLotHalf_;
  platform::WindowRef owner_;
  bool stopShown_ = true, leaveShown_ = false, backShown_ = false;
  std::string title_ = "Conversions Multiples";
};

}  // namespace lentiva
