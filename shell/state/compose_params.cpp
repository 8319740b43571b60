/*
 * Copies the window's composition settings into parameter objects. ComposeParamsOf builds on
 * AnaglyphParamsOf, so its anaglyph part reports to UiProgress too.
 */
#include "shell/state/compose_params.h"

#include "shell/state/ui_progress.h"

namespace lentiva {

AnaglyphParams AnaglyphParamsOf(const ShellState& s) {
  AnaglyphParams p;
  p.grayKind = s.grayAnaglyphKind;
  p.colorKind = s.colorAnaglyphKind;
  p.leftTone = s.leftToneTable;
  p.rightTone = s.rightToneTable;
  p.optimizedMatrix = s.optimizedAnaglyphMatrix;
  p.antiGhost = s.antiGhostSettings;
  p.progress = &UiProgress();
  return p;
}

ComposeParams ComposeParamsOf(const ShellState& s) {
  ComposeParams p;
  p.anaglyph = AnaglyphParamsOf(s);
  p.panoramaMode = s.panoramaMode;
  p.holoAngle = s.holoAngle;
  p.holoNoTilt = s.holoNoTilt;
  p.n3dswaku = s.n3dswaku;
  // These are addresses inside the state, so the parameters must not be used after it is gone.
  p.iz3d = {&s.iz3dTable, &s.iz3dLinearTable};
  p.BorderBackground = s.border.BorderBackground;
  return p;
}

}  // namespace lentiva
