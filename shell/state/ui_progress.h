// Where the user-interface thread's long operations show their progress.
#pragma once

#include "core/progress.h"

namespace lentiva {

// The progress object of the user-interface thread's operations.
ProgressStop& UiProgress();

}  // namespace lentiva
