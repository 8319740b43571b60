/*
 * Translates the window's fields into the parameters of the corrections and the resampling,
 * reading them afresh at each call.
 */
#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"

#include "shell/state/ui_progress.h"

namespace lentiva {

CameraModel CameraModelOf(const ShellState& state) {
  CameraModel camera;
  camera.focalLength = state.alignFocalLength;
  camera.fieldOfView = state.alignFieldOfView;
  camera.canvasHeight = state.alignCanvasHeight;
  camera.reversePerspective = state.alignReversePerspective;
  return camera;
}

WarpFill WarpFillOf(const ShellState& state, const RunFlags& run) {
  // One read decides both the wall and the progress, so they cannot disagree if the job's flag
  // changes meanwhile.
  const bool wall = run.multiImageJobRunning.load() != 1;
  // Only the window's own corrections (on the user-interface thread) decode the picture.
  return WarpFill{wall, state.programPath, wall ? &UiProgress() : nullptr};
}

WarpFill CorrectionFillOf(const ShellState& state) { return WarpFill{true, state.programPath, &UiProgress()}; }

uint32_t CanvasBackgroundOf(const ShellState& state) { return state.border.BorderBackground; }

ResampleQuality ViewResampleQualityOf(const ShellState& state) {
  // A pending fast render wins: nZResample 1 with fastRenderPending 1 still gives Fast.
  return state.nZResample == 1 && state.fastRenderPending == 0 ? ResampleQuality::High : ResampleQuality::Fast;
}

}  // namespace lentiva
