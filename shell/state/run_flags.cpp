/*
 * Holds the single set of run flags, created on first use.
 */
#include "shell/state/run_flags.h"

namespace lentiva {

RunFlags& runFlags() {
  static RunFlags flags;
  return flags;
}

}  // namespace lentiva
