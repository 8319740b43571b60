// The frame's small window messages: the states of the menu items each time
// a menu opens, the right-click menu, the geotag text on the clipboard and
// the Shift key of the clone brush.
#pragma once

#include <string>

class QMenu;
class QPoint;
class QWidget;

namespace lentiva {

class CommandBus;
class ViewContainer;
struct FrameState;

// A clipboard text "(latitude, longitude)" of under 100 characters gives the
// two numbers as texts (blanks dropped); anything else gives two empty texts.
void ParseGeotagText(const std::string& text, std::string& latitude, std::string& longitude);
// The same on the clipboard's text, only when the exiftool program and the
// image both name existing files.
void ReadGeotagFromClipboard(const std::string& exiftoolPath, const std::string& imagePath, std::string& latitude,
                             std::string& longitude);

// Sets the states of the items of one menu (and its submenus) as they are
// now. The menu bar's Paste takes a geotag text too; the right-click menu's
// only a picture. The recent files and crop sizes send their commands to `bus`.
void ApplyMenuStates(FrameState& state, CommandBus& bus, QMenu* menu, bool contextMenu);

// Shows the right-click menu of the frame `window` at `globalPos` (nothing
// unless both eyes are loaded); the chosen item arrives on `bus` as a command.
void ShowFrameContextMenu(QWidget* window, FrameState& state, CommandBus& bus, const QPoint& globalPos);

// Shift for the clone brush: the first key-down (not its repeats) rebuilds
// the brush and starts a stroke; the key-up ends it as the view tool allows
// (the panes of `view` repainted).
void HandleShiftKey(FrameState& state, ViewContainer* view, bool down);

}  // namespace lentiva
