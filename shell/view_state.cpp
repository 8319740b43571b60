/*
 * Keeps one process-wide view state and one image set; callers get references or pointers, not
 * copies.
 */
#include "shell/view_state.h"

namespace lentiva {

ViewState& view() {
  static ViewState state;
  return state;
}

ViewImageRefs ViewImages() {
  static DibPtr composed, left, right;
  static int eyeWidth = 0, eyeHeight = 0;
  return {&composed, &left, &right, &eyeWidth, &eyeHeight};
}

}  // namespace lentiva
