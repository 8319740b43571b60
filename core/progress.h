// Progress and stop as an object: a long operation reports to the object its
// caller hands it, and the caller decides where the percentage is drawn.
#pragma once

#include <cstdint>

namespace lentiva {

// What a long operation reports: its progress and whether to stop. Handed to
// the operation by its caller, which decides where progress is drawn.
enum class ProgressPhase { Reading, Writing, Reducing };

class ProgressStop {
 public:
  virtual ~ProgressStop() = default;
  // percent is 0 to 100.
  virtual void Progress(int percent, ProgressPhase phase = ProgressPhase::Reading) = 0;
  virtual bool StopRequested() { return false; }
};

// Shows nothing and never stops.
ProgressStop& NoProgress();

// Progress callback of the import plug-ins: num x 100 / denom on the
// ProgressStop that data points to (none when it is 0); returns 0 (go on).
int32_t SusieProgressCallback(int32_t num, int32_t denom, intptr_t data);

}  // namespace lentiva
