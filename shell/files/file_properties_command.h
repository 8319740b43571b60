// The file-properties command (Ctrl+H): reads the property table of the left
// image, loads its Exif thumbnail and shows them with the comment in the
// file-properties dialog.
#pragma once

#include <functional>

#include "formats/dialogs/file_properties_dialog.h"
#include "shell/base/command_bus.h"

class QWidget;

namespace lentiva {

inline constexpr int kFilePropertiesCommand = 2078;

// Shows the dialog; the program's runner is RunFilePropertiesDialog, tests
// install their own. Returns the previous runner.
using FilePropertiesRunner = std::function<int(QWidget* parent, const FilePropertiesContent& content)>;
FilePropertiesRunner SetFilePropertiesRunner(FilePropertiesRunner runner);

// The command itself: nothing happens without a left image.
void RunFilePropertiesCommand(QWidget* parent);
// Puts the command's handler on the bus.
void InstallFilePropertiesCommand(CommandBus& bus, QWidget* parent);

}  // namespace lentiva
