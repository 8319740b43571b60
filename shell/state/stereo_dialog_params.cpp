/*
 * Packs the parts of the window's state that the stereo dialogs need into small structs.
 */
#include "shell/state/stereo_dialog_params.h"

#include "shell/state/codec_params.h"
#include "shell/state/ui_progress.h"

namespace lentiva {

AnaglyphSettingsRefs AnaglyphSettingsRefsOf(ShellState& s) {
  return {s.grayAnaglyphKind, s.colorAnaglyphKind, s.leftToneTable, s.rightToneTable, s.optimizedAnaglyphMatrix};
}

DialogPreviewContext DialogPreviewContextOf(ShellState& s) {
  DialogPreviewContext c;
  c.previewLeft = s.dialogPreviewLeft;
  c.previewRight = s.dialogPreviewRight;
  // This points into s, so s must outlive the context.
  c.dialogResult = &s.dialogResult;
  c.boxes = &UnownedBoxes();
  // Passing false always selects the status bar, even if the target was Caption before the
  // silence.
  c.silenceProgress = [](bool silent) { SetUiProgressTarget(silent ? UiProgressTarget::Silent : UiProgressTarget::StatusBar); };
  return c;
}

}  // namespace lentiva
