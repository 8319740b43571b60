// The browser's own commands: their texts (menu items, toolbar buttons and
// tooltips), the menu FLVIEW, the 44-button toolbar table with its 18
// optional buttons, the LNLIST keys, and the saved toolbar layout.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lentiva {

struct BrowserButton {
  int command;  // 0 separator
  int image;
};

// The 44 entries of the toolbar table, in order.
std::span<const BrowserButton> BrowserToolbarTable();
// The default layout: the table without the 18 optional buttons (from position 26 on).
std::vector<int> DefaultBrowserToolbar();
// The saved layout ("tbButtons": command ids, 0 for a separator), or the default.
std::vector<int> LoadBrowserToolbar();
void SaveBrowserToolbar(const std::vector<int>& commands);

// Item text with "&" mnemonics (and "\t" key) as the context menu shows it;
// "" when the browser has none.
std::string BrowserCommandText(int command);
// The text of the menu FLVIEW and the toolbar, where it differs from the
// context menu's.
std::string BrowserMenuText(int command);
// The text without mnemonics and key, for buttons and tooltips.
std::string BrowserButtonText(int command);
// The freedesktop icon name that fits the command's button, or null where
// the theme has none (the button then shows our own drawing).
const char* BrowserButtonThemeIcon(int command);

struct BrowserMenu {
  const char* title;
  std::vector<int> items;  // 0 separator
};
std::vector<BrowserMenu> BrowserMenus();

struct BrowserKey {
  const char* keys;  // as QKeySequence reads it
  int command;
};
std::span<const BrowserKey> BrowserKeys();

}  // namespace lentiva
