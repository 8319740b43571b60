// Connects the Edit commands, the small dialogs of the frame (about box,
// command-line options, free-crop ratio, Alternate period, Rirodazav tilt) and
// the parameter dialogs to a main frame.
#pragma once

#include <string>

class QWidget;

namespace lentiva {

class MainFrame;

// Sets the handlers of every Edit command and of 2054, 2173, 2235, 2236 on the
// frame's bus. The commands live as long as the frame.
void InstallEditCommands(MainFrame& frame);

// The Qt dialog of a template name, modal on `parent`: true when this module
// has that dialog, with its result word (0 OK, 1 Cancel) in `result`.
bool RunEditDialog(QWidget* parent, const std::string& name, int& result);

// Opens (unless open) or closes the modeless dialog of that name ("CLONE",
// "GLID", "INTERVAL", "HOLO"); whether it is open.
void ShowModelessDialog(MainFrame& frame, const std::string& name, bool open);
bool ModelessDialogOpen(const std::string& name);

}  // namespace lentiva
