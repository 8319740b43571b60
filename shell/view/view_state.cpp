/*
 * Holds the one view state, made at first use, and hands out pointers into the view builder's
 * images.
 */
#include "shell/view/view_state.h"

#include "stereo/view_builder.h"

namespace lentiva {

ViewPaneState& view() {
  static ViewPaneState state;
  return state;
}

ViewImageRefs ViewImages() {
  ViewState& built = viewState();
  return {&built.viewComposedImage, &built.viewLeftImage, &built.viewRightImage, &built.pairWidth, &built.pairHeight};
}

}  // namespace lentiva
