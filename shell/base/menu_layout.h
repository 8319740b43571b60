// The frame's menus: the start menu SYOKI (nothing open), LENTIVA (a pair)
// and LENTIVASGL (a single picture), and the toolbar's drop-down menus ZOOM,
// TOOLSMG, TOOLSMC and TOOLCROP. Items take their texts from the command table.
#pragma once

#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace lentiva {

class CommandBus;

enum class MenuName { Syoki, Lentiva, LentivaSgl };

// One entry of a menu: a command, a separator (id 0) or a popup.
struct MenuEntry {
  int id = 0;
  std::string popupTitle;  // set for a popup
  std::vector<MenuEntry> popup;
  std::string text;  // this menu's own text for the command; empty: the command table's
};
struct TopMenu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// The structure of a menu bar (LENTIVASGL leaves out what needs a pair).
std::vector<TopMenu> MenuStructure(MenuName name);
// The six menus of the right-click menu: "Fichier", "Éditer", "Visualiser",
// "Stéréo", "Ajuster" and "Aide" (the pair menu's items regrouped).
std::vector<TopMenu> ContextMenuStructure();
// The structure of a drop-down menu by name ("ZOOM", "TOOLSMG", "TOOLSMC", "TOOLCROP").
std::vector<MenuEntry> DropDownStructure(const std::string& name);

// Fills the menu bar; every item sends its command on the bus. Items carry
// their id in QAction::data().
void BuildMenuBar(QMenuBar* bar, MenuName name, CommandBus& bus);
// One menu titled and filled from `top`, owned by `parent`.
QMenu* BuildPopupMenu(const TopMenu& top, CommandBus& bus, QWidget* parent);
// A drop-down menu of the toolbar, owned by `parent`.
QMenu* BuildDropDownMenu(const std::string& name, CommandBus& bus, QWidget* parent);

// The action of an id in a menu (searching its popups), or null.
QAction* FindMenuAction(QMenu* menu, int id);

}  // namespace lentiva
