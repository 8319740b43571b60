/*
 * Each accessor returns one process-wide object, built on its first call and shared afterwards.
 */
#include "core/program_state.h"

namespace lentiva {

ShellState& shell() {
  static ShellState state;
  return state;
}

RunFlags& runFlags() {
  static RunFlags flags;
  return flags;
}

BatchState& batch() {
  static BatchState state;
  return state;
}

}  // namespace lentiva
