// Where progress percentages are drawn: the status bar, the batch progress
// dialog or a window caption. Callable from any thread; the widget
// implementation queues the drawing to the user-interface thread.
#pragma once

#include <string>

#include "platform/window_ref.h"

namespace lentiva::platform {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // A dark grey bar of barWidth pixels from the left edge of the status bar,
  // 3 pixels below its top to 2 pixels above its bottom.
  virtual void StatusBarProgress(WindowRef statusWindow, int barWidth) = 0;
  // The dialog's caption, and its progress area filled white with the left
  // part (percent x width / 99, at most the whole width) in grey.
  virtual void DialogProgress(WindowRef progressWindow, const std::string& caption, int percent) = 0;
  // The caption of a window.
  virtual void TitleProgress(WindowRef window, const std::string& caption) = 0;
};

// Installs the sink (null: progress is shown nowhere) and returns the previous one.
ProgressSink* SetProgressSink(ProgressSink* sink);
ProgressSink* GetProgressSink();

// Width in pixels of the filled part of the dialog's progress area.
int DialogBarFill(int percent, int areaWidth);

}  // namespace lentiva::platform
