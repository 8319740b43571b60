// The frame's automatic alignment (Alt+A) and depth map (Ctrl+Shift+D).
#pragma once

#include <functional>
#include <string>

#include "core/progress.h"
#include "shell/base/frame_services.h"
#include "stereo/depth_map.h"

class QWidget;

namespace lentiva {

class CommandBus;
class UiPort;

struct AutoAlignHost {
  FrameServices& services;
  QWidget* parent = nullptr;  // owner of the progress and results dialogs
  UiPort* ui = nullptr;
  // Records both eyes for undo before an edit of the images.
  std::function<void()> pushUndo;
  // Runs the alignment; the default runs it beside a modal progress dialog
  // whose Cancel stops it. Tests run it in place.
  std::function<int(const std::function<int(ProgressStop&)>& work)> runWithProgress;
  bool showResults = true;  // the modeless "ALIGN" dialog
  // The shown pair has an automatic alignment now (the slide show writes
  // its offsets into the pair's alignment file on request).
  std::function<void()> alignmentComputed;
};

class AutoAlignCommands {
 public:
  explicit AutoAlignCommands(AutoAlignHost host);
  void Run(int id);

  void RunAutomaticAlignment();
  void RunDepthMap();

 private:
  AutoAlignHost host_;
};

// What the depth map command says when it makes no map.
std::string DepthMapFailureText(DepthMapFailure why);

// Gives `bus` the handlers of these commands.
void InstallAutoAlignCommands(CommandBus& bus, AutoAlignHost host);

}  // namespace lentiva
