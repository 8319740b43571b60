/*
 * Holds the crop and overlay states, each built on first use.
 */
#include "shell/state/edit_state.h"

namespace lentiva {

CropState& cropState() {
  static CropState state;
  return state;
}

OverlayState& overlayState() {
  static OverlayState state;
  return state;
}

}  // namespace lentiva
