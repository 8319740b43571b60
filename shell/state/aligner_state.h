// The window's side of the automatic alignment: the aligner's settings as the
// user chose them, the window's aligner state (its alignment values, camera
// model, mode, recompute flag and fit) and the runs of the aligners on it.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "core/status.h"
#include "core/progress.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/aligner_params.h"

namespace lentiva {

// The aligner settings of the window (multiImage and seriesRowCount: the
// batch's run, which the window's alignments also follow).
AlignerSettings AlignerSettingsOf(const ShellState& sh, const RunFlags& runs);

// The window's aligner state: its alignment values, its camera model, the
// mode and recompute flag, and the fit of the calling thread (the alignment
// worker's, copied back to the window when it ends).
AlignerState WindowAlignerState();
// Writes the state back where WindowAlignerState read it.
void WriteWindowAlignerState(const AlignerState& state);

// No progress drawn (the alignment dialog shows its own), stopping when `stop` is raised.
class FlagProgress : public ProgressStop {
 public:
  explicit FlagProgress(const std::atomic<bool>& stop) : stop_(stop) {}
  void Progress(int, ProgressPhase) override {}
  bool StopRequested() override { return stop_.load(); }

 private:
  const std::atomic<bool>& stop_;
};

// How an alignment ended, as its Status code: aligned, failed, or failed for
// a lack of memory (an image or a buffer that could not be had).
inline constexpr int kAlignmentFailed = 1;
inline constexpr int kAlignmentOutOfMemory = 3;

// Runs an aligner on the calling thread and gives its status, with the cause
// a lack of memory made: std::bad_alloc, or an image that could not be had on
// the way to a failure, give a failure of code kAlignmentOutOfMemory; any
// other failure keeps its own code (kAlignmentFailed when it had none).
Status RunNotingMemory(const std::function<Status()>& aligner);

// The automatic aligner on the window's state; boxes are owned by `owner`. 0
// when the values were set, else the failure's code: kAlignmentOutOfMemory
// when an image could not be had on the way, kAlignmentFailed otherwise.
// seriesIndex: the image's place in a series aligned to its first image.
int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right, ProgressStop& progress, int seriesIndex = 0);
// The same on the user-interface thread, with its progress (UiProgress).
int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right);
// Cosima on the window's state, from a worker beside a modal box: what it
// says goes into `messages`, for the caller to show once the run is over and
// the box is gone (a box from the worker would open under it). Its status
// comes from RunNotingMemory.
Status RunWindowCosimaAlignment(const std::string& leftPath, const PackedDib* left, const PackedDib* right,
                                ProgressStop& progress, StatusSink& messages);

}  // namespace lentiva
