/*
 * Holds the program's single FrameState, created on first use and shared by reference.
 */
#include "shell/frame/frame_state.h"

namespace lentiva {

FrameState& frame() {
  static FrameState state;
  return state;
}

}  // namespace lentiva
