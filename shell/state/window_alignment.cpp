/*
 * Holds one process-wide set of alignment values and one fit per thread, each made on first use.
 */
#include "shell/state/window_alignment.h"

namespace lentiva {

AlignmentValues& currentAlignment() {
  static AlignmentValues values;
  return values;
}

ControlPointFitState& threadAlignerFit() {
  thread_local ControlPointFitState fit;
  return fit;
}

}  // namespace lentiva
