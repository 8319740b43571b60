/*
 * Builds the frame's menus in two steps: plain lists of command ids first, then Qt menus made from
 * them. The pair menu and the right-click menus are put together from the same groups of entries,
 * and the single-picture menu is the pair menu with entries filtered out, so a change to one group
 * reaches all three. Fill turns a list into actions that carry their id as data and send it on the
 * command bus when triggered; FindMenuAction finds an action again by that id.
 */
#include "shell/base/menu_layout.h"

#include <QMenu>
#include <QMenuBar>

#include "core/settings.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"

namespace lentiva {
namespace {

// Leaves the entry's own text empty, which makes Fill take the text from the command table.
std::vector<MenuEntry> Items(std::initializer_list<int> ids) {
  std::vector<MenuEntry> out;
  for (int id : ids) out.push_back(MenuEntry{id, {}, {}});
  return out;
}

// The title is what tells a popup from a separator, since both have id 0; with an empty title the
// entry would be drawn as a separator and its items lost.
MenuEntry Popup(const char* title, std::initializer_list<int> ids) { return MenuEntry{0, title, Items(ids)}; }

// Puts the groups end to end and adds nothing between them, so callers pass Items({0}) where they
// want a separator. A single popup is passed as a list of one, hence the braces around Popup(...)
// in the calls.
std::vector<MenuEntry> Join(std::initializer_list<std::vector<MenuEntry>> parts) {
  std::vector<MenuEntry> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// In Qt menu texts "&" marks the mnemonic and "&&" is a plain "&", so this reads "Anaglyphe N&B"
// with N as its letter. What follows the tab is only shown in the shortcut column; it binds no
// key.
const char* const kGrayPopup = "Anaglyphe &N&&B\tF6";
const char* const kColorPopup = "Anaglyphe &Couleur\tF7";
const char* const kColorMatchPopup = "Ajustement a&utomatique des couleurs\tCtrl+K";

// The top menus' mnemonics avoid the letters the Alt accelerators of the
// command table take (Alt+A, Alt+B, Alt+K, Alt+L, Alt+O, Alt+S, Alt+V, Alt+Z),
// and long runs of related items sit in submenus so that no menu outgrows
// the screen.
TopMenu HelpMenu() { return {"A&ide", Items({2051, 4233, 0, 4235, 4236, 0, 2054})}; }

// Written out on its own, not filtered from the pair menu: a command added to PairToolEntries must
// be added here as well if it is to show with nothing open.
std::vector<TopMenu> StartMenu() {
  return {
      {"&Fichier", Items({2019, 2000, 2182, 2036, 0, 2159, 0, 2056, 0, 2149, 0, 2053})},
      {"O&utils", Items({2121, 2120, 2125, 2145, 2228, 0, 2261, 2262, 2263, 2264, 2265, 0, 2156, 2158, 2183, 0, 2067, 2199,
                         2251, 0, 2246, 2249, 0, 2057, 2059, 2050, 0, 2075})},
      HelpMenu(),
  };
}

// The pair menu's groups; the right-click menu regroups them.
std::vector<MenuEntry> PairFileEntries() {
  return Join({Items({2019, 2000, 2182, 2036, 2159, 0, 2001, 2105, 2108, 2109, 2229, 0}),
               {Popup("Impre&ssion", {2020, 2202, 2059})}, Items({0, 2078}),
               {Popup("Copier, déplacer, supprimer le fic&hier", {4226, 4227, 4228})},
               Items({2073, 0, 2149, 0, 2053})});
}

std::vector<MenuEntry> EditEntries() {
  return Join({Items({2031, 2032, 2038, 0, 2055, 2056, 0}),
               {Popup("Recadra&ge", {2022, 2181, 0, 2060, 2061, 2062, 2063, 2064, 2065})},
               Items({2029, 2023, 4237, 0}),
               {Popup("Rotation et retourne&ment", {2122, 2123, 2219, 2220, 0, 2252, 2253, 2257, 2258})},
               Items({0, 2124, 2167, 2225, 0, 2129, 2131}),
               {Popup("&Superposition", {2204, 2205, 0, 2206, 2207, 2208, 2209})},
               Items({0, 2165, 2218, 2086, 2087, 2241, 2242})});
}

std::vector<MenuEntry> ZoomEntries() {
  return Join({Items({2002, 2003}), {Popup("&Zoom", {2004, 2005, 0, 2024, 2025, 2026, 2027})}});
}

// The display modes.
std::vector<MenuEntry> StereoEntries() {
  return Join({Items({2010, 2011, 2007, 2244}), {Popup("&Miroir", {2110, 2111, 2114, 2112, 2113, 2115})},
               {Popup(kGrayPopup, {2169, 2170, 2171, 2172, 0, 2161}),
                Popup(kColorPopup, {1521, 1522, 1523, 1524, 1525, 1527, 1526, 0, 1530, 2162}),
                Popup("Écrans et TV &3D", {2191, 2245, 2103})},
               Items({2006}), {Popup("&Une seule image", {2190, 2189})}, Items({2230, 2235})});
}

// Full screen, the navigator, the cursor and the panorama views.
std::vector<MenuEntry> ScreenEntries() {
  return Join({Items({2018}), {Popup("Pa&ge-flip", {2017, 2050}), Popup("Dou&ble plein-écran", {2083, 2084})},
               Items({0, 2028, 2030, 2213, 2210, 0}), {Popup("&Panorama", {2174, 2186, 2035, 2175, 2188})}});
}

std::vector<MenuEntry> AdjustEntries() {
  return Join({Items({2021, 2221, 2234, 2211, 2033, 0, 2013, 2014, 2015, 2016, 2079, 2080, 2081, 2082, 0, 2127}),
               {Popup(kColorMatchPopup, {2255, 2256})}, Items({0, 2012, 2126})});
}

std::vector<MenuEntry> SlideShowEntries() { return Items({2069, 2070, 2074, 2071, 0, 2177, 2178, 2179, 0, 2159, 2158}); }

std::vector<MenuEntry> PairToolEntries() {
  return Items({2121, 2120, 2125, 2145, 2228, 0, 2261, 2262, 2263, 2264, 2265, 0, 2156, 2183, 0, 2157, 2067, 2199,
                2251, 0, 2246, 2249, 0, 2057, 4231, 0, 2075});
}

// Like Popup, but takes a finished list, so that a whole group with its own popups can become a
// submenu.
MenuEntry PopupOf(const char* title, std::vector<MenuEntry> entries) { return MenuEntry{0, title, std::move(entries)}; }

std::vector<TopMenu> PairMenu() {
  return {
      {"&Fichier", PairFileEntries()},
      {"&Edition", EditEntries()},
      {"Affic&hage", Join({ZoomEntries(), Items({0}), StereoEntries(), Items({0}), ScreenEntries()})},
      {"A&justement", AdjustEntries()},
      {"&Diaporama", SlideShowEntries()},
      {"O&utils", PairToolEntries()},
      HelpMenu(),
  };
}

// An id the command table does not know counts as not pair-only, so it stays in the single-picture
// menu.
bool NeedsPairOnly(int id) {
  const CommandInfo* c = FindCommand(id);
  return c && (c->guards & kPairOnly);
}

// Drops pair-only items, empty popups and doubled or trailing separators.
std::vector<MenuEntry> WithoutPairOnly(const std::vector<MenuEntry>& entries) {
  std::vector<MenuEntry> out;
  for (const MenuEntry& e : entries) {
    if (!e.popupTitle.empty()) {
      MenuEntry popup = e;
      // Popups are filtered first, because whether one stays depends on what is left in it.
      popup.popup = WithoutPairOnly(e.popup);
      bool any = false;
      // Only entries with a nonzero id count, so a popup left with nothing but separators goes.
      for (const MenuEntry& p : popup.popup) any = any || p.id != 0;
      if (any) out.push_back(popup);
      continue;
    }
    if (e.id == 0) {
      // A separator is kept only after a command or a popup. If 2159 and 2078 pass the filter,
      // {2159, 0, 2001, 0, 2078} gives {2159, 0, 2078}: 2001 is dropped, and the second 0 then
      // finds a separator at the end. The title test is needed because a popup at the end has id 0
      // too.
      if (!out.empty() && !(out.back().id == 0 && out.back().popupTitle.empty())) out.push_back(e);
      continue;
    }
    // These four ids are left out whatever their guards in the command table say.
    if (!NeedsPairOnly(e.id) && e.id != 2001 && e.id != 2105 && e.id != 2108 && e.id != 2109) out.push_back(e);
  }
  while (!out.empty() && out.back().id == 0 && out.back().popupTitle.empty()) out.pop_back();
  return out;
}

// An id missing from the command table gives an item with a blank text.
QString ItemText(int id) {
  const CommandInfo* c = FindCommand(id);
  return QString::fromUtf8(c ? c->menuText : "");
}

// The actions keep a reference to the bus, so the bus must outlive every menu filled here.
void Fill(QMenu* menu, const std::vector<MenuEntry>& entries, CommandBus& bus) {
  for (const MenuEntry& e : entries) {
    // The popup test has to come before the separator test, as a popup's id is 0 as well.
    if (!e.popupTitle.empty()) {
      QMenu* sub = menu->addMenu(QString::fromUtf8(e.popupTitle.c_str()));
      Fill(sub, e.popup, bus);
      continue;
    }
    if (e.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = menu->addAction(e.text.empty() ? ItemText(e.id) : QString::fromUtf8(e.text.c_str()));
    action->setData(e.id);
    int id = e.id;
    // The menu is the connection's context, so the connection ends when the menu is destroyed. The
    // id is captured by value, because the loop's entry is gone by the time the item is chosen.
    QObject::connect(action, &QAction::triggered, menu, [&bus, id] { bus.Send(id); });
  }
}

}  // namespace

std::vector<TopMenu> MenuStructure(MenuName name) {
  switch (name) {
    case MenuName::Syoki: return StartMenu();
    case MenuName::Lentiva: return PairMenu();
    case MenuName::LentivaSgl: {
      std::vector<TopMenu> menus = PairMenu();
      std::vector<TopMenu> out;
      for (TopMenu& m : menus) {
        m.entries = WithoutPairOnly(m.entries);
        // A top menu with nothing left after the filter is not shown at all.
        if (!m.entries.empty()) out.push_back(m);
      }
      return out;
    }
  }
  return {};
}

std::vector<TopMenu> ContextMenuStructure() {
  // The slide show and the tools have no menu of their own here: they go
  // with the view and the file menus as submenus.
  return {
      {LoadResString(2532), Join({PairFileEntries(), Items({0}), {PopupOf("O&utils", PairToolEntries())}})},
      {LoadResString(2545), EditEntries()},
      {LoadResString(2535),
       Join({ZoomEntries(), Items({0}), ScreenEntries(), Items({0}), {PopupOf("&Diaporama", SlideShowEntries())}})},
      {LoadResString(2640), StereoEntries()},
      {LoadResString(2641), AdjustEntries()},
      {LoadResString(2642), HelpMenu().entries},
  };
}

std::vector<MenuEntry> DropDownStructure(const std::string& name) {
  if (name == "ZOOM") {
    std::vector<MenuEntry> zoom = Items({2024, 2025, 2002, 2026, 2027});
    // Index 2 is command 2002 in the list above; keep the two in step when the order changes. Fill
    // prefers this text to the command table's.
    zoom[2].text = "100% de la taille";
    return zoom;
  }
  // This list and the next repeat the ids of the grey and colour anaglyph popups in StereoEntries,
  // so a mode added there must be added here too.
  if (name == "TOOLSMG") return Items({2169, 2170, 2171, 2172, 0, 2161});
  if (name == "TOOLSMC") return Items({1521, 1522, 1523, 1524, 1525, 1527, 1526, 0, 1530, 2162});
  if (name == "TOOLCROP") return Items({2181, 2060, 2061, 2062, 2063, 2064, 2065});
  return {};
}

void BuildMenuBar(QMenuBar* bar, MenuName name, CommandBus& bus) {
  // Without this, a second call would add the new menus after the old ones instead of replacing
  // them.
  bar->clear();
  for (const TopMenu& top : MenuStructure(name)) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(top.title.c_str()));
    Fill(menu, top.entries, bus);
  }
}

QMenu* BuildPopupMenu(const TopMenu& top, CommandBus& bus, QWidget* parent) {
  auto* menu = new QMenu(QString::fromStdString(top.title), parent);
  Fill(menu, top.entries, bus);
  return menu;
}

QMenu* BuildDropDownMenu(const std::string& name, CommandBus& bus, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QString::fromStdString(name));
  Fill(menu, DropDownStructure(name), bus);
  return menu;
}

QAction* FindMenuAction(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->menu()) {
      // Depth first: an id that occurs twice gives the first action met, and the action that opens
      // a submenu is itself no match.
      if (QAction* found = FindMenuAction(a->menu(), id)) return found;
    } else if (!a->isSeparator() && a->data().toInt() == id) {
      return a;
    }
  }
  return nullptr;
}

}  // namespace lentiva
