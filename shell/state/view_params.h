// The view parameters of the window's state.
#pragma once

#include "shell/state/geometry_params.h"
#include "shell/state/shell_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"

namespace lentiva {

// The zoom and mode given, the window's alignment offsets, the composition
// settings, the status bar and the title's inputs.
ViewParams ViewParamsOf(const ShellState& s, const AlignmentValues& alignment, int zoomPercent, int mode);
// The window's recorded clone-brush stroke (not copied).
CloneStroke CloneStrokeOf(const ShellState& s);

}  // namespace lentiva
