// The frame's file, print, help and tool commands: printing (through the
// print dialogs), the external editor, copying, moving and trashing the shown
// files, removing every setting, the preference and setup dialogs, help.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/base/frame_services.h"

class QWidget;

namespace lentiva {

class CommandBus;
class UiPort;
struct FrameState;

struct ToolHost {
  FrameServices& services;
  QWidget* parent = nullptr;
  UiPort* ui = nullptr;
  // Starts an outside program without waiting; false when it did not start.
  std::function<bool(const std::vector<std::string>&)> startProgram;
  // Gives the view the background colour of the settings (BorderBackground)
  // and repaints it, after the preferences may have changed it.
  std::function<void()> repaintView;
  // Closes the frame; true when it closed.
  std::function<bool()> closeFrame;
  // The destination dialog of copy and move (TODIR, TODIR2 for a pair): sets
  // frame().ToDir (and ToDir2); false on Cancel or when there is none.
  std::function<bool(int command, bool twoFolders)> askDestination;
  // One of the OpenGL window's private messages (1025 its help lines); false
  // when its viewer takes none.
  std::function<bool(int message)> sendOpenGlMessage;
};

class ToolCommands {
 public:
  explicit ToolCommands(ToolHost host);
  void Run(int id);

  void ExternalEditor();
  void FileOperation(int id);
  void DeleteEverySetting();
  void Preferences();
  void PageFlipSetup();
  void Help();

 private:
  ToolHost host_;
};

// The help page: the program folder's "help/index.html".
std::string HelpFilePath(const std::string& programFolder);
// The help page's HTML, made from the command table (menu texts and keys).
std::string HelpPageHtml();

// The Qt dialogs of these commands by template name ("SETTEI", "W3D",
// "MENUEXT"), modal on `parent` (the frame), for the frame's port; false for
// other names. `post` queues a command of the preferences to the frame.
bool RunSystemDialog(QWidget* parent, UiPort& ui, FrameState& state, const std::function<void(int id)>& post,
                     const std::string& name, int& result);

// Gives `bus` these handlers.
void InstallToolCommands(CommandBus& bus, ToolHost host);

}  // namespace lentiva
