// The batch wizards live above the shell: the frame reaches them through this
// hook, which the application installs at start-up.
#pragma once

#include <functional>

class QWidget;

namespace lentiva {

// Runs the wizard of a frame command (2121, 2120, 2119, 2261-2265, the container
// wizards 2125, 2145, 2228, rename 2156 and mosaic 2183) over the frame.
using BatchWizardHook = std::function<void(QWidget* frame, int command)>;

void SetBatchWizardHook(BatchWizardHook hook);
const BatchWizardHook& GetBatchWizardHook();

}  // namespace lentiva
