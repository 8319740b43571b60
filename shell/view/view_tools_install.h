// Connects the view's mouse tools and navigator to the frame: the commands
// and status texts they send, the forwarding of every command to the tools
// while one is active, and the commands that show the navigator (2028) and
// start the automatic scrolls (2175, 2188).
#pragma once

#include <functional>
#include <string>

#include "shell/base/frame_services.h"

namespace lentiva {

class CommandBus;
class ViewContainer;
struct FrameState;

// What the tools take of the frame.
struct ViewToolsHost {
  FrameServices& services;
  ViewContainer* view = nullptr;
  CommandBus* bus = nullptr;
  FrameState* state = nullptr;
  std::function<void(const std::string& text)> setStatus;  // the status bar's first part
  // The main window active again (the full-screen view while it is full screen).
  std::function<void()> activateMainWindow;
};

void InstallViewTools(const ViewToolsHost& host);

}  // namespace lentiva
