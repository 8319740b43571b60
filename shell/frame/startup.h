// The program's start: the temporary-folder counter, the start names (with
// their downloads), the main frame with its settings and start-up action,
// the key routing and the event loop.
#pragma once

#include <string>
#include <vector>

class QTranslator;

namespace lentiva {

class MainFrame;

// Loads Qt's own French texts (standard buttons, file dialogs, questions)
// into the application, which owns the translator; null when the
// translation files are missing.
QTranslator* InstallFrenchQtTexts();

// Runs the start-up action of the frame's state: a load is sent at once, the
// other actions are posted; the layout question comes from the frame's port.
void RunStartupAction(MainFrame& frame);

// Gives the image library the decoders it cannot reach by itself: the
// background picture is read by the JPEG, GIF and PNG readers, in that order,
// whatever its extension. The program does this first thing at start-up.
void InstallImageLoaders();

// The folder of the program file without its final "/" (the root stays "/").
std::string ProgramFolderOf(const std::string& programPath);

// The whole program after the QApplication exists; returns the exit code.
int RunLentiva(const std::string& programPath, const std::vector<std::string>& args);

}  // namespace lentiva
