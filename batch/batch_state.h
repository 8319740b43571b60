// State of the batch processing that stays from one job to the next.
#pragma once

#include "platform/window_ref.h"

namespace lentiva {

using platform::WindowRef;

struct BatchState {
  WindowRef progressWindow = nullptr;
  int losslessCopyMarkers = 0;
};

BatchState& batch();

}  // namespace lentiva
