#include "shell/state/view_params.h"

#include "shell/state/compose_params.h"

namespace lentiva {

ViewParams ViewParamsOf(const ShellState& s, const AlignmentValues& alignment, int zoomPercent, int mode) {
  ViewParams p;
  p.zoomPercent = zoomPercent;
  p.quality = ViewResampleQualityOf(s);
  p.mode = mode;
  p.offsetX = alignment.alignOffsetX;
  p.offsetY = alignment.alignOffsetY;
  p.compose = ComposeParamsOf(s);
  p.statusWindow = s.statusWindow;
  p.title = {s.imageListIndex, s.imageListCount, s.slideShowRunning, s.currentSlideInterval};
  return p;
}

CloneStroke CloneStrokeOf(const ShellState& s) { return {s.cloneStrokePoints, s.cloneStrokeCount}; }

}  // namespace lentiva
