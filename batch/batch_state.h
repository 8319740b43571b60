// State of the batch processing that stays from one job to the next: the
// wizards' options live here for the whole session, each opening of a wizard
// fills its controls from them.
#pragma once

#include <string>

#include "batch/batch_options.h"

namespace lentiva {

struct BatchState {
  // The batch wizard's options; the DAS, MPO and lossless wizards share its
  // Swap, right image folder and output folder.
  BatchOptions options;
  // The lossless wizard's operation, the container wizards' right output
  // folder ("" until first set: the output folder then) and marker copy.
  int losslessJpegJob = 0;
  std::string rightOutputFolder;
  int losslessCopyMarkers = 0;
};

BatchState& batch();

}  // namespace lentiva
