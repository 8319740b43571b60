// TRANSITIONAL: forwards to the state headers of the shell and the batch for
// the last library file that reads them.
#pragma once

#include "batch/batch_state.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
