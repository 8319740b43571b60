// Whether the user pressed a key or a mouse button in a window while a long
// operation ran for it: how a colour reduction run for a window offers to stop.
#pragma once

#include <functional>

#include "platform/window_ref.h"

namespace lentiva::platform {

// Takes a waiting key or mouse-button press meant for `window` out of its
// queue and says whether there was one. The user interface installs it; with
// none installed a reduction cannot be stopped.
using PendingInputProbe = std::function<bool(WindowRef window)>;
void SetReductionInputProbe(PendingInputProbe probe);
// Runs the installed probe for the window (false when none is installed).
bool ReductionInputPending(WindowRef window);

}  // namespace lentiva::platform
