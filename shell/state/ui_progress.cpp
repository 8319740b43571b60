#include "shell/state/ui_progress.h"

#include <cstdio>

#include "core/color_reduction.h"
#include "core/program_state.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/progress_sink.h"

namespace lentiva {

ProgressStop& UiProgress() { return ModeProgress(); }

void TitleProgress::Progress(int percent, ProgressPhase phase) {
  if (phase != ProgressPhase::Reducing) {
    ModeProgress().Progress(percent, phase);
    return;
  }
  platform::ProgressSink* sink = platform::GetProgressSink();
  const int mode = progressMode();
  if (!sink || mode == ProgressSilent) return;
  char text[256];
  std::snprintf(text, sizeof text, LoadResString(2834).c_str(), percent);
  if (mode == ProgressToDialog) {
    sink->DialogProgress(batch().progressWindow, text, percent);
    return;
  }
  if (percent == last_) return;
  last_ = percent;
  if (mode == ProgressToTitle)
    sink->TitleProgress(window_, text);
  else
    sink->StatusBarProgress(shell().statusWindow, 3 * percent);
}

bool TitleProgress::StopRequested() {
  if (!window_ || !ReductionInputPending(window_)) return false;
  const int answer = platform::MessageBox(window_, LoadResString(2734), LoadResString(2689), platform::MB_YESNO);
  return answer != platform::IDNO;
}

}  // namespace lentiva
