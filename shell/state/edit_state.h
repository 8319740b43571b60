// What the edit commands keep between commands: the crop the pane tools
// leave for the apply commands, and the overlay image with its options.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// The crop state the pane tools leave for the apply commands.
struct CropState {
  int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;
  int cropBoxWidth = 0, cropBoxHeight = 0;
  int freeCropPreset = 0;
};
CropState& cropState();

// The overlay image of the overlay commands.
struct OverlayState {
  DibPtr overlayImage;
  std::string overlayFolder;
  int overlaySideBySide = 0;
  int overlayKeepAspect = 1;
  int lastStepWasOverlay = 0;  // the newest undo step is an overlay application
};
OverlayState& overlayState();

}  // namespace lentiva
