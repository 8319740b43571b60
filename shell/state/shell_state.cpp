/*
 * Holds the single window state, created on first use.
 */
#include "shell/state/shell_state.h"

namespace lentiva {

ShellState& shell() {
  static ShellState state;
  return state;
}

}  // namespace lentiva
