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

// TRANSITIONAL: the per-thread mode below, for the library files that do not
// take their progress from the caller yet. ModeProgress shows progress as
// ShowProgress does, by the calling thread's mode, and never stops.
ProgressStop& ModeProgress();

enum ProgressMode : int {
  ProgressToStatusBar = 0,  // and every value below
  ProgressSilent = 1,       // and every value not listed
  ProgressToDialog = 10,
  ProgressToTitle = 20,
};

// The calling thread's progress mode (0 at the start of every thread).
int& progressMode();

// Sets the calling thread's mode for a scope and restores the old one after.
class ScopedProgressMode {
 public:
  explicit ScopedProgressMode(int mode) : saved_(progressMode()) { progressMode() = mode; }
  ~ScopedProgressMode() { progressMode() = saved_; }
  ScopedProgressMode(const ScopedProgressMode&) = delete;
  ScopedProgressMode& operator=(const ScopedProgressMode&) = delete;

 private:
  int saved_;
};

// Shows percent (0 to 100); writing is 1 for writing, 0 for reading or computing.
void ShowProgress(int writing, int percent);

// Progress callback of the import plug-ins: num x 100 / denom on the
// ProgressStop that data points to (none when it is 0); returns 0 (go on).
int32_t SusieProgressCallback(int32_t num, int32_t denom, intptr_t data);

}  // namespace lentiva
