#include "core/progress.h"

#include <cstdio>

#include "core/program_state.h"
#include "core/settings.h"
#include "platform/progress_sink.h"

namespace lentiva {

int& progressMode() {
  thread_local int mode = ProgressToStatusBar;
  return mode;
}

void ShowProgress(int writing, int percent) {
  platform::ProgressSink* sink = platform::GetProgressSink();
  if (!sink) return;
  const int mode = progressMode();
  if (mode <= 0) {
    sink->StatusBarProgress(shell().statusWindow, 3 * percent);
  } else if (mode == ProgressToDialog) {
    std::string format = LoadResString(writing ? 2590 : 2589);
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), percent);
    sink->DialogProgress(batch().progressWindow, text, percent);
  } else if (mode == ProgressToTitle) {
    sink->TitleProgress(shell().progressTitleWindow, std::to_string(percent) + " %");
  }
}

ProgressStop& NoProgress() {
  class Silent : public ProgressStop {
   public:
    void Progress(int, ProgressPhase) override {}
  };
  static Silent silent;
  return silent;
}

ProgressStop& ModeProgress() {
  class ByMode : public ProgressStop {
   public:
    void Progress(int percent, ProgressPhase phase) override {
      ShowProgress(phase == ProgressPhase::Writing ? 1 : 0, percent);
    }
  };
  static ByMode byMode;
  return byMode;
}

int32_t SusieProgressCallback(int32_t num, int32_t denom, intptr_t data) {
  if (auto* progress = reinterpret_cast<ProgressStop*>(data))
    progress->Progress(denom == 0 ? 0 : static_cast<int>(int64_t(num) * 100 / denom));
  return 0;
}

}  // namespace lentiva
