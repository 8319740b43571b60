#include "shell/frame/batch_wizard_hook.h"

namespace lentiva {
namespace {
BatchWizardHook& Hook() {
  static BatchWizardHook hook;
  return hook;
}
}  // namespace

void SetBatchWizardHook(BatchWizardHook hook) { Hook() = std::move(hook); }
const BatchWizardHook& GetBatchWizardHook() { return Hook(); }

bool IsBatchWizardCommand(int command) {
  return command == 2121 || command == 2120 || command == 2119 || (command >= 2261 && command <= 2265) ||
         command == 2125 || command == 2145 || command == 2228 || command == 2156 || command == 2183;
}

}  // namespace lentiva
