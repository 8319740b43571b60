#include "shell/state/ui_progress.h"

namespace lentiva {

ProgressStop& UiProgress() { return ModeProgress(); }

}  // namespace lentiva
