// The composition parameters of the window's settings.
#pragma once

#include "shell/state/shell_state.h"
#include "stereo/anaglyph.h"
#include "stereo/stereo_output.h"

namespace lentiva {

// The anaglyph kinds, tone tables, matrix and anti-ghost settings; the
// ghost-reduced composer leaves its curves in the calling thread's tables.
AnaglyphParams AnaglyphParamsOf(const ShellState& s);
// Those with the panorama mode, the holographic tilt, the 640 x 480 border,
// the loaded iZ3D tables (the state's own, not copied) and the background.
ComposeParams ComposeParamsOf(const ShellState& s);

}  // namespace lentiva
