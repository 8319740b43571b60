// The colour reduction's parameters from the window's state.
#pragma once

#include "core/color_reduction.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"

namespace lentiva {

inline ReductionParams ReductionParamsOf(const ShellState& state) { return ReductionParams{state.nGensyoku}; }

// A reduction to the window's colour count whose progress shows where the
// window's progress title says, and which the window's question can stop.
inline DibPtr ReduceAsTheWindow(const PackedDib* dib) {
  return ReduceDibColors(dib, ReductionParamsOf(shell()), TitleProgress(shell().progressTitleWindow));
}

// Passes everything on to another progress object and remembers whether it
// asked to stop (a reduction it stopped has told the user why there is none).
class StopRecordingProgress : public ProgressStop {
 public:
  explicit StopRecordingProgress(ProgressStop& inner) : inner_(inner) {}
  void Progress(int percent, ProgressPhase phase = ProgressPhase::Reading) override { inner_.Progress(percent, phase); }
  bool StopRequested() override {
    const bool stop = inner_.StopRequested();
    stopped_ = stopped_ || stop;
    return stop;
  }
  bool stopped() const { return stopped_; }

 private:
  ProgressStop& inner_;
  bool stopped_ = false;
};

}  // namespace lentiva
