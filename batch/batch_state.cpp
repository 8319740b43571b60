/*
 * Holds the one batch state, built on first use.
 */
#include "batch/batch_state.h"

namespace lentiva {

BatchState& batch() {
  static BatchState state;
  return state;
}

}  // namespace lentiva
