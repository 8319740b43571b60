// The colour reduction's parameters from the window's state.
#pragma once

#include "core/color_reduction.h"
#include "core/program_state.h"

namespace lentiva {

inline ReductionParams ReductionParamsOf(const ShellState& state) { return ReductionParams{state.nGensyoku}; }

}  // namespace lentiva
