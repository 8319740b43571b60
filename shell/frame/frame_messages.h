// The frame's small window messages: the states of the menu items each time
// a menu opens, the right-click menu, the geotag text on the clipboard and
// the Shift key of the clone brush.
#pragma once

#include <string>

class QMenu;
class QPoint;

namespace lentiva {

class MainFrame;

// A clipboard text "(latitude, longitude)" of under 100 characters gives the
// two numbers as texts (blanks dropped); anything else gives two empty texts.
void ParseGeotagText(const std::string& text, std::string& latitude, std::string& longitude);
// The same on the clipboard's text, only when the exiftool program and the
// image both name existing files.
void ReadGeotagFromClipboard(const std::string& exiftoolPath, const std::string& imagePath, std::string& latitude,
                             std::string& longitude);

// Sets the states of the items of one menu (and its submenus) as they are
// now. The menu bar's Paste takes a geotag text too; the right-click menu's
// only a picture.
void ApplyMenuStates(MainFrame& frame, QMenu* menu, bool contextMenu);

// Shows the right-click menu at `globalPos` (nothing unless both eyes are
// loaded); the chosen item arrives as a command.
void ShowFrameContextMenu(MainFrame& frame, const QPoint& globalPos);

// Shift for the clone brush: the first key-down (not its repeats) rebuilds
// the brush and starts a stroke; the key-up ends it as the view tool allows.
void HandleShiftKey(MainFrame& frame, bool down);

}  // namespace lentiva
