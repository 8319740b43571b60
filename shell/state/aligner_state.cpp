/*
 * Runs an aligner on a copy of the window's alignment state and puts the result back. RunOnWindow
 * gathers the copy, hands it to the aligner with the settings and encoder parameters, then stores
 * it again. The automatic run turns the status into an int code and lets std::bad_alloc through,
 * while the Cosima run passes through RunNotingMemory, which makes a failed status of it. Both
 * discard the out-of-memory note before they start, so that what they take afterwards belongs to
 * their own run.
 */
#include "shell/state/aligner_state.h"

#include <new>

#include "core/out_of_memory.h"

#include "shell/state/codec_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/state/window_alignment.h"

namespace lentiva {

AlignerSettings AlignerSettingsOf(const ShellState& sh, const RunFlags& runs) {
  AlignerSettings s = sh.aligner;
  // Only the value 1 counts as a running job, and it is read once, so one run keeps one answer.
  s.multiImage = runs.multiImageJobRunning == 1;
  s.seriesRowCount = runs.seriesRowCount;
  return s;
}

AlignerState WindowAlignerState() {
  const ShellState& sh = shell();
  AlignerState state;
  state.values = currentAlignment();
  state.camera = {sh.alignFocalLength, sh.alignFieldOfView, sh.alignCanvasHeight, sh.alignReversePerspective};
  state.autoAlignMode = sh.autoAlignMode;
  state.recompute = sh.autoAlignRecompute;
  state.fit = threadAlignerFit();
  return state;
}

// Call it on the thread that read the state: the fit belongs to the calling thread, and from
// another one it would land in the wrong place.
void WriteWindowAlignerState(const AlignerState& state) {
  ShellState& sh = shell();
  currentAlignment() = state.values;
  sh.alignFocalLength = state.camera.focalLength;
  sh.alignFieldOfView = state.camera.fieldOfView;
  sh.alignCanvasHeight = state.camera.canvasHeight;
  sh.alignReversePerspective = state.camera.reversePerspective;
  sh.autoAlignMode = state.autoAlignMode;
  sh.autoAlignRecompute = state.recompute;
  threadAlignerFit() = state.fit;
}

Status RunNotingMemory(const std::function<Status()>& aligner) {
  TakeOutOfMemory();  // only what this run runs out of
  Status status;
  try {
    status = aligner();
  } catch (const std::bad_alloc&) {
    // Takes the note here too, so that the next run is not blamed for this shortage.
    TakeOutOfMemory();
    return Status::Failed(kAlignmentOutOfMemory);
  }
  const bool outOfMemory = TakeOutOfMemory();
  // A success stands even when memory ran short on the way.
  if (status.ok()) return status;
  // The shortage outranks the aligner's own code: with it, code 7 becomes 3; without it, 7 stays 7
  // and 0 becomes 1.
  Status failed = Status::Failed(outOfMemory ? kAlignmentOutOfMemory : status.code() ? status.code() : kAlignmentFailed);
  for (const StatusMessage& m : status.messages()) failed.Add(m);
  return failed;
}

namespace {

using Aligner = Status (*)(const AlignInput&, const AlignerSettings&, AlignerState&, ProgressStop&);

Status RunOnWindow(Aligner aligner, StatusSink& messages, const std::string& leftPath, const PackedDib* left,
                   const PackedDib* right, ProgressStop& progress, int seriesIndex = 0) {
  AlignerState state = WindowAlignerState();
  const Status status = aligner(AlignInput{leftPath, left, right, seriesIndex, &messages, JpegEncodeParamsOf(shell())},
                                AlignerSettingsOf(shell(), runFlags()), state, progress);
  // Also reached when the aligner reports failure; an exception skips it and leaves the window's
  // values as they were.
  WriteWindowAlignerState(state);
  return status;
}

}  // namespace

int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right, ProgressStop& progress, int seriesIndex) {
  BoxSink boxes(owner);
  // std::bad_alloc goes on to the caller, which fails its own way (a batch entry).
  TakeOutOfMemory();
  const Status status = RunOnWindow(RunAutoAlignment, boxes, leftPath, left, right, progress, seriesIndex);
  const bool outOfMemory = TakeOutOfMemory();
  if (status.ok()) return 0;
  return outOfMemory ? kAlignmentOutOfMemory : status.code() ? status.code() : kAlignmentFailed;
}

int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right) {
  return RunWindowAutoAlignment(owner, leftPath, left, right, UiProgress());
}

Status RunWindowCosimaAlignment(const std::string& leftPath, const PackedDib* left, const PackedDib* right,
                                ProgressStop& progress, StatusSink& messages) {
  return RunNotingMemory([&] { return RunOnWindow(RunCosimaAlignment, messages, leftPath, left, right, progress); });
}

}  // namespace lentiva
