// The state of the view shared by the container, its panes, the zoom and
// display-mode commands and the viewers: scroll position and ranges, the
// reference pane's size, the last source position and screen parity of the
// panes, the overlays, and the three view images the panes show.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"

namespace lentiva {

struct ViewPaneState {
  int paneCount = 3;
  int viewScrollX = 0, viewScrollY = 0;  // zoomed pixels
  int viewMaxScrollX = 0, viewMaxScrollY = 0;
  int viewOverflow = 0;  // 0 fits, 1 width, 2 height, 3 both exceed the reference pane
  int paneClientWidth = 0, paneClientHeight = 0;
  int viewFullScreen = 0;
  // Where the last paint put the image (image point at the pane's top-left).
  int paneSourceX = 0, paneSourceY = 0;
  // Screen parity of pane 0 at its last paint.
  int interlaceRowFlag = 0, interlaceColumnFlag = 0;
  int crossHairShown = 0;
  int alternatePhase = 0;  // 1: the left eye is shown next
  int alternateTimerRunning = 0;
  // Bumped by whoever replaces a view image, so that the panes drop the
  // screen copies they keep.
  uint64_t imageGeneration = 0;
};

ViewPaneState& view();

// The three view images (composed, left, right) as the panes read them. The
// view builder owns them (stereo/view_builder.h); pane 0 replaces the composed one in the Alternate mode.
struct ViewImageRefs {
  DibPtr* composed = nullptr;
  DibPtr* left = nullptr;
  DibPtr* right = nullptr;
  // Size of the full-size left eye at the last rebuild.
  int32_t* eyeWidth = nullptr;
  int32_t* eyeHeight = nullptr;
};
ViewImageRefs ViewImages();

}  // namespace lentiva
