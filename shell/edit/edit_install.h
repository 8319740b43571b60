// Connects the Edit commands, the small dialogs of the frame (about box,
// command-line options, free-crop ratio, Alternate period, Rirodazav tilt) and
// the parameter dialogs to a main frame.
#pragma once

#include <functional>
#include <string>

#include "shell/edit/edit_commands.h"

class QDialog;
class QWidget;

namespace lentiva {

class CommandBus;
class ViewContainer;
struct FrameState;

// What the Edit commands and the modeless dialogs take of the window.
struct EditWindow {
  FrameServices& services;
  QWidget* window = nullptr;  // parent of the dialogs; the commands live as long as it
  CommandBus* bus = nullptr;
  FrameState* state = nullptr;
  std::function<ViewContainer*()> view;  // the view container, or null
  std::function<QDialog*()> createAntiGhostDialog;
};

// Sets the handlers of every Edit command and of 2054, 2173, 2236 on the
// window's bus; `host` is completed with the clipboard, the geotag writer and
// the modeless dialogs.
void InstallEditCommands(const EditWindow& window, EditHost host);

// The Qt dialog of a template name, modal on `parent`: true when this module
// has that dialog, with its result word (0 OK, 1 Cancel) in `result`.
bool RunEditDialog(QWidget* parent, const std::string& name, int& result);

// Opens (unless open) or closes the modeless dialog of that name ("CLONE",
// "GLID", "INTERVAL", "HOLO"); whether it is open.
void ShowModelessDialog(const EditWindow& window, const std::string& name, bool open);
void CloseModelessDialog(const std::string& name);
bool ModelessDialogOpen(const std::string& name);

}  // namespace lentiva
