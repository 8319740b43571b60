#include "shell/state/geometry_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"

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
  return WarpFill{run.multiImageJobRunning.load() != 1, state.programPath};
}

WarpFill CorrectionFillOf(const ShellState& state) { return WarpFill{true, state.programPath}; }

uint32_t CanvasBackgroundOf(const ShellState& state) { return state.BorderBackground; }

ResampleQuality ViewResampleQualityOf(const ShellState& state) {
  return state.nZResample == 1 && state.fastRenderPending == 0 ? ResampleQuality::High : ResampleQuality::Fast;
}

}  // namespace lentiva
