/*
 * Turns the button presses of the progress log into what the wizard does next, depending on
 * whether the runner is still working. Press sorts them by id and sends closing and going back
 * through Leave; OnFinished switches the buttons once the worker has ended.
 */
#include "batch/batch_progress.h"

#include "core/settings.h"
#include "platform/message_box.h"

namespace lentiva {

void BatchProgressControl::OnFinished() {
  leaveShown_ = true;
  backShown_ = multiLotHalf_ != 2;
  stopShown_ = false;
  title_ = LoadResString(2605);
}

ProgressAction BatchProgressControl::Leave(ProgressAction action) {
  if (runner_.Running()) {
    // The worker finishes its last steps alone; the next start or the wizard's end joins it.
    platform::MessageBox(owner_, LoadResString(2607), LoadResString(2505), platform::MB_ICONWARNING);
    runner_.RequestStop();
    return action;
  }
  // No worker is running here, so the runner is reset before the log goes.
  runner_.Reset();
  return action;
}

ProgressAction BatchProgressControl::Press(int id) {
  switch (id) {
    case kProgressStop:
      if (runner_.Running()) {
        // This only asks the worker to stop; the log stays open meanwhile.
        runner_.RequestStop();
        platform::MessageBox(owner_, LoadResString(2606), LoadResString(2515), platform::MB_ICONWARNING);
        return ProgressAction::Stay;
      }
      return Leave(ProgressAction::CloseWizard);
    case kProgressLeave:
      return Leave(ProgressAction::CloseWizard);
    case kProgressBack:
      if (multiLotHalf_ == 2) return ProgressAction::Stay;
      return Leave(ProgressAction::BackToWizard);
    default:
      return ProgressAction::Stay;
  }
}

}  // namespace lentiva
