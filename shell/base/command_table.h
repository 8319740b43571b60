// The one constant table of the frame's commands. Menus, the accelerator map
// and the toolbar tooltips are generated from it, so that an id, its keys and
// its text never disagree.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lentiva {

// Where a command is offered to the user.
enum class CommandKind { Menu, Toolbar, Key, Internal, External };

// The handler group that owns a command: the bus routes a command to the one
// handler its owner installs, which tells its commands apart by id.
enum class CommandOwner {
  None,  // reaches no handler (the dispatch ignores it)
  Open,
  Save,
  Display,  // display modes, zooms and the start options
  FullScreen,
  Edit,
  Align,
  AutoAlign,  // automatic alignment and the depth map
  Navigate,   // next picture, slide shows, panorama
  Navigator,  // the view's navigator window
  Tools,
  Frame,  // the frame's own commands (quit)
  FileProperties,
  Geotag,
  SmallDialogs,  // about, command-line options, the HOLO dialog's rebuild
  // The parts that may be missing: their commands do nothing without them.
  Batch,
  Browser,
  Publish,
};

// Guards the dispatch applies before a command's handler runs.
enum CommandGuard : unsigned {
  kNeedsPair = 1,   // ends silently unless both eyes are loaded
  kPairOnly = 2,    // ends silently in single-image mode
  kMouseTool = 4,   // ends silently while the OpenGL window is open
  // Opens a dialog, changes or replaces the pictures, saves or prints: the
  // slide show stops before it runs.
  kStopsSlideShow = 8,
};

struct CommandInfo {
  int id;
  const char* keys;      // "F6", "Ctrl+Alt+F4", "Z / Ctrl+Z"; "" for none
  const char* menuText;  // item text with "&" mnemonics and "\t" key; "" for none
  CommandKind kind;
  CommandOwner owner;
  unsigned guards;
};

// Every command, sorted by id.
std::span<const CommandInfo> AllCommands();
// The entry of an id, or null.
const CommandInfo* FindCommand(int id);

// The key names of an entry: "Z / Ctrl+Z" gives {"Z", "Ctrl+Z"}.
std::vector<std::string> CommandKeys(const CommandInfo& command);

// The text of a command as a tooltip or toolbar button text: the string-table
// text of the id when there is one, else the item text without mnemonics and
// key ("Zoom A&vant\tF2" gives "Zoom Avant"); "" when the command has neither.
std::string CommandTooltip(int id);

// Item text without "&" mnemonics ("&&" stays one "&") and without the part
// from the tab on.
std::string PlainItemText(const std::string& text);

}  // namespace lentiva
