/*
 * Keeps the frame state and the delete flag as function statics, built at first use, so callers
 * share one copy.
 */
#include "shell/base/frame_state.h"

namespace lentiva {

FrameState& frame() {
  static FrameState state;
  return state;
}

int& deleteSettingsRequested() {
  static int requested = 0;
  return requested;
}

int DisplayCommandAfterLoad(const FrameState& f) {
  if (f.nFitSize == 1) return 2002;
  // Tested before the fit mode, so a panorama fit is not used for a single picture.
  if (f.singleImageMode) return 2003;
  return f.viewFitMode == 2 ? 2174 : f.viewFitMode == 3 ? 2186 : 2003;
}

}  // namespace lentiva
