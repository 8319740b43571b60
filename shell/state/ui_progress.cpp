/*
 * Sends progress percentages to the place named by one process-wide target. The object behind
 * UiProgress() reads that target at each call, so a change takes effect in the middle of an
 * operation, while the one behind StatusBarProgress() ignores it. TitleProgress hands every phase
 * but the reducing one to UiProgress() and draws that one itself. Without a progress sink nothing
 * is drawn.
 */
#include "shell/state/ui_progress.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "core/settings.h"
#include "platform/message_box.h"
#include "platform/pending_input.h"
#include "platform/progress_sink.h"
#include "platform/title_status.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

std::atomic<UiProgressTarget>& Target() {
  static std::atomic<UiProgressTarget> target{UiProgressTarget::StatusBar};
  return target;
}

// The bar gets three units per percent: 50 is sent as 150.
void DrawOnStatusBar(int percent) {
  if (platform::ProgressSink* sink = platform::GetProgressSink())
    sink->StatusBarProgress(shell().statusWindow, 3 * percent);
}

class TargetProgress : public ProgressStop {
 public:
  void Progress(int percent, ProgressPhase) override {
    platform::ProgressSink* sink = platform::GetProgressSink();
    if (!sink) return;
    switch (CurrentUiProgressTarget()) {
      case UiProgressTarget::StatusBar: sink->StatusBarProgress(shell().statusWindow, 3 * percent); break;
      case UiProgressTarget::Caption:
        sink->TitleProgress(shell().progressTitleWindow, std::to_string(percent) + " %");
        break;
      case UiProgressTarget::Silent: break;
    }
  }
};

class StatusBarOnly : public ProgressStop {
 public:
  void Progress(int percent, ProgressPhase) override { DrawOnStatusBar(percent); }
};

}  // namespace

UiProgressTarget CurrentUiProgressTarget() { return Target().load(); }

void SetUiProgressTarget(UiProgressTarget target) {
  Target() = target;
}

// The initialiser saves the old target before the body replaces it. Nested scopes must end in
// reverse order, or an outdated target is put back.
ScopedUiProgressTarget::ScopedUiProgressTarget(UiProgressTarget target) : saved_(CurrentUiProgressTarget()) {
  SetUiProgressTarget(target);
}

ScopedUiProgressTarget::~ScopedUiProgressTarget() { SetUiProgressTarget(saved_); }

ProgressStop& UiProgress() {
  static TargetProgress progress;
  return progress;
}

ProgressStop& StatusBarProgress() {
  static StatusBarOnly progress;
  return progress;
}

void TitleProgress::Progress(int percent, ProgressPhase phase) {
  if (phase != ProgressPhase::Reducing) {
    UiProgress().Progress(percent, phase);
    return;
  }
  platform::ProgressSink* sink = platform::GetProgressSink();
  const UiProgressTarget target = CurrentUiProgressTarget();
  if (!sink || target == UiProgressTarget::Silent) return;
  char text[256];
  std::snprintf(text, sizeof text, LoadResString(2834).c_str(), percent);
  // Silent calls have returned above without touching last_, so a percentage first reported in
  // silence can still be drawn later. The start value of -1 lets 0 through.
  if (percent == last_) return;
  last_ = percent;
  if (target == UiProgressTarget::Caption) {
    sink->TitleProgress(window_, text);
    return;
  }
  // On the status bar the reduction also names itself in part 0, beside its bar.
  platform::SetStatusText(shell().statusWindow, 0, text);
  sink->StatusBarProgress(shell().statusWindow, 3 * percent);
}

bool TitleProgress::StopRequested() {
  // The window is tested first, so a null one is never asked for pending input, and the question
  // appears only once input is waiting.
  if (!window_ || !platform::ReductionInputPending(window_)) return false;
  const int answer = platform::MessageBox(window_, LoadResString(2734), LoadResString(2689), platform::MB_YESNO);
  return answer != platform::IDNO;
}

}  // namespace lentiva
