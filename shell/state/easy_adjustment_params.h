// What the easy adjustment dialog works on, from the window's state: the eyes
// the command put up for it, the window's own values, its camera (through the
// link, which the dialog's camera changes write back at once) and its result.
#pragma once

#include "shell/state/camera_link.h"
#include "shell/state/shell_state.h"
#include "stereo/easy_adjustment.h"

namespace lentiva {

EasyAdjustmentSession EasyAdjustmentSessionOf(ShellState& state, CameraLink& camera);

}  // namespace lentiva
