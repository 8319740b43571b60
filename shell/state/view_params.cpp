/*
 * Gathers the inputs of a view build from the window's state and passes the texts it produces on
 * to the title and the status bar.
 */
#include "shell/state/view_params.h"

#include "platform/title_status.h"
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
  // These values are matched by position, so their order must follow the fields of the title
  // struct.
  p.title = {s.imageListIndex, s.imageListCount, s.slideShowRunning, s.currentSlideInterval};
  return p;
}

void WindowTexts::Sink::SetTitle(const std::string& title) { platform::SetWindowTitle(window_, title); }

void WindowTexts::Sink::SetStatus(int part, const std::string& text) { platform::SetStatusText(status_, part, text); }

CloneStroke CloneStrokeOf(const ShellState& s) { return {s.cloneStrokePoints, s.cloneStrokeCount}; }

}  // namespace lentiva
