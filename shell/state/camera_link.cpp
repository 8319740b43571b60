#include "shell/state/camera_link.h"

#include "shell/state/geometry_params.h"

namespace lentiva {

CameraLink::CameraLink(ShellState& state) : state_(state), camera_(CameraModelOf(state)), copied_(camera_) {}

void CameraLink::Push() {
  // Only what changed here: the rest stays as whoever else wrote it.
  if (camera_.focalLength != copied_.focalLength) state_.alignFocalLength = camera_.focalLength;
  if (camera_.fieldOfView != copied_.fieldOfView) state_.alignFieldOfView = camera_.fieldOfView;
  if (camera_.canvasHeight != copied_.canvasHeight) state_.alignCanvasHeight = camera_.canvasHeight;
  if (camera_.reversePerspective != copied_.reversePerspective)
    state_.alignReversePerspective = camera_.reversePerspective;
  copied_ = camera_;
}

}  // namespace lentiva
