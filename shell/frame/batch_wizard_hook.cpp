/*
 * Holds one replaceable callback; until it is set, the getter returns an empty std::function,
 * which callers must test.
 */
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

}  // namespace lentiva
