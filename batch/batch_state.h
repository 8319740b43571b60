// State of the batch processing that stays from one job to the next.
#pragma once

namespace lentiva {

struct BatchState {
  int losslessCopyMarkers = 0;
};

BatchState& batch();

}  // namespace lentiva
