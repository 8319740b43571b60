// What the geometric corrections and the resampling read, filled from the
// window's state (and, for the wall, the batch's run flag) at the call, and
// the boxes their messages are shown in.
#pragma once

#include <cstdint>

#include "core/background_fill.h"
#include "core/camera_model.h"
#include "core/crop_resize.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {

// The camera model of the alignment.
CameraModel CameraModelOf(const ShellState& state);

// The fill of a picture resampled through a warp map: the wall picture only
// while no multi-image batch job runs (read now, at each call).
WarpFill WarpFillOf(const ShellState& state, const RunFlags& run);
// The fill of the image forms of the corrections: always the wall picture.
WarpFill CorrectionFillOf(const ShellState& state);

// The colour of canvases and of the tilt's uncovered pixels (BorderBackground).
uint32_t CanvasBackgroundOf(const ShellState& state);

// The view's scaling quality: High when nZResample is 1 and no zoom step is pending.
ResampleQuality ViewResampleQualityOf(const ShellState& state);

// Shows each message of the call it is handed to at once, in a box with the
// given owner: CropDib(Boxes(owner), ...). It lives until that call returns.
class Boxes {
 public:
  explicit Boxes(platform::WindowRef owner) : sink_(owner) {}
  operator StatusSink&() { return sink_; }

 private:
  BoxSink sink_;
};

}  // namespace lentiva
