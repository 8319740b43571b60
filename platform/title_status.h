// Where the view builders put the main window's title and the three texts of
// its status bar. The main frame installs its own sink; tests install a
// recording one. With no sink installed the texts go nowhere.
#pragma once

#include <string>

#include "platform/window_ref.h"

namespace lentiva::platform {

class TitleStatusSink {
 public:
  virtual ~TitleStatusSink() = default;
  // The caption of the window.
  virtual void SetWindowTitle(WindowRef window, const std::string& title) = 0;
  // Part 0, 1 or 2 of the status bar.
  virtual void SetStatusText(WindowRef statusWindow, int part, const std::string& text) = 0;
};

// Installs the sink (null: none) and returns the previous one.
TitleStatusSink* SetTitleStatusSink(TitleStatusSink* sink);
TitleStatusSink* GetTitleStatusSink();

// Through the installed sink, when there is one.
void SetWindowTitle(WindowRef window, const std::string& title);
void SetStatusText(WindowRef statusWindow, int part, const std::string& text);

}  // namespace lentiva::platform
