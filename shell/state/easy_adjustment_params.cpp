/*
 * Gathers the window's values into a session for the easy adjustment.
 */
#include "shell/state/easy_adjustment_params.h"

#include "shell/state/codec_params.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace lentiva {

EasyAdjustmentSession EasyAdjustmentSessionOf(ShellState& s, CameraLink& camera) {
  // The callback holds the link by reference, so the link must outlive the session.
  return {s.dialogPreviewLeft, s.dialogPreviewRight,         currentAlignment(), camera.camera(),
          [&camera] { camera.Push(); }, s.dialogResult, s.programPath, &UnownedBoxes()};
}

}  // namespace lentiva
