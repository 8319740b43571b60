// The command table, the accelerator map, the menus and the tooltips that are
// generated from it.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <set>

#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/frame_state.h"
#include "shell/frame/key_router.h"
#include "shell/base/menu_layout.h"
#include "shell/base/toolbar_sets.h"

namespace lentiva {
namespace {

// Strips the modifier prefixes from the text in place and returns them as flags. "Ctrl+Alt+F4"
// leaves "F4" and gives Ctrl and Alt. Each prefix is searched for anywhere in the text, so their
// order does not matter.
Qt::KeyboardModifiers Mods(std::string& spec) {
  Qt::KeyboardModifiers m;
  for (auto [prefix, mod] : {std::pair{"Ctrl+", Qt::ControlModifier}, {"Alt+", Qt::AltModifier},
                             {"Shift+", Qt::ShiftModifier}}) {
    size_t at = spec.find(prefix);
    if (at != std::string::npos) {
      m |= mod;
      spec.erase(at, std::strlen(prefix));
    }
  }
  return m;
}

// Translates each key text of the table into a Qt key and modifiers by its own route, then asks
// the accelerator map for the command, so the two must agree on every key.
TEST(CommandTable, EveryKeyMapsToItsCommand) {
  // Named keys that are neither a single character nor a function key. A new name used in the
  // table must be added here, or it is taken for its first letter.
  const std::map<std::string, int> names = {
      {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},   {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right},
      {"Home", Qt::Key_Home},     {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape}, {"Space", Qt::Key_Space},
      {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}};
  int keys = 0;
  for (const CommandInfo& c : AllCommands()) {
    for (std::string spec : CommandKeys(c)) {
      // Mods cuts the prefixes off its argument, so it works on a copy and the failure message can
      // still show the full text.
      std::string name = spec;
      Qt::KeyboardModifiers mods = Mods(name);
      // Named keys are tried first, then function keys: "F4" gives Key_F1 + 4 - 1, which is
      // Key_F4. The length test keeps the plain letter F out of that branch. Other keys rely on
      // Qt's codes for capital letters and digits being their ASCII codes.
      int key = names.count(name) ? names.at(name)
                : name.size() > 1 && name[0] == 'F' ? Qt::Key_F1 + std::stoi(name.substr(1)) - 1
                                                     : static_cast<int>(name[0]);
      EXPECT_EQ(AcceleratorCommand(key, mods), c.id) << spec;
      ++keys;
    }
  }
  // Keeps the loop from passing on a table that has lost its keys.
  EXPECT_GT(keys, 120);
  // Two keys of one command, the keypad's Enter, and a key without a command.
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Z, Qt::NoModifier), 2031);
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Z, Qt::ControlModifier), 2031);
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Z, Qt::AltModifier), 2032);
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Z, Qt::ShiftModifier), 2038);
  // Qt reports the keypad's Enter as Key_Enter and the main one as Key_Return, so the loop above,
  // which knows only Key_Return, does not cover it.
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Enter, Qt::KeypadModifier), 2018);
  EXPECT_EQ(AcceleratorCommand(Qt::Key_F4, Qt::AltModifier), 2244);
  EXPECT_EQ(AcceleratorCommand(Qt::Key_F4, Qt::ControlModifier | Qt::AltModifier), 2245);
  // 0 is the answer for a key without a command.
  EXPECT_EQ(AcceleratorCommand(Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier), 0);
}

// The texts are compared byte for byte, so correcting the spelling in the table fails here.
TEST(CommandTable, TextsAsGivenTyposIncluded) {
  const std::pair<int, const char*> texts[] = {
      {2081, "Alignement pixel par pixel (&Gauche)\tMaj + Flèche Guauche"},
      {2209, "Alignemente(&Droite)\tAlt+Flèche Droite"},
      {2234, "Alignement automatique\tAltl+A"},
      {2084, "Double plein-Écran (D réf.)\tCtrl+Alt+Entée"},
      {2211, "Mode Alignement \tCtrl+A"},
      {1525, "Anaglyphe optimisé."},
  };
  for (auto [id, text] : texts) EXPECT_STREQ(FindCommand(id)->menuText, text) << id;
  EXPECT_EQ(FindCommand(2109)->keys, std::string()) << "shown with Ctrl+Alt+S, sent by no key";
  EXPECT_EQ(FindCommand(2040), nullptr);
}

TEST(CommandTable, EveryToolbarButtonHasItsText) {
  for (int set : {kStartSet, kSingleSet, kStereoSet})
    for (const ToolbarButton& b : ToolbarTable(set)) {
      // Entries with command 0 have no row to look up and no tooltip.
      if (b.command == 0) continue;
      ASSERT_NE(FindCommand(b.command), nullptr) << b.command;
      EXPECT_FALSE(CommandTooltip(b.command).empty()) << b.command;
      EXPECT_EQ(CommandTooltip(b.command).find('\t'), std::string::npos);
    }
  EXPECT_EQ(CommandTooltip(2004), "Zoom Avant");
  EXPECT_EQ(CommandTooltip(2008), "Anaglyphe N&B");
  // A single & is dropped, a doubled one becomes a literal &, and everything from the tab on is
  // cut.
  EXPECT_EQ(PlainItemText("Anaglyphe &N&&B\tF6"), "Anaglyphe N&B");
}

// Adds the ids of a menu and all its nested popups to the set. Entries with id 0 are not recorded,
// but their popups are still searched.
void Collect(const std::vector<MenuEntry>& entries, std::set<int>& ids) {
  for (const MenuEntry& e : entries) {
    if (e.id) ids.insert(e.id);
    Collect(e.popup, ids);
  }
}

// Checks both directions: each id found in a menu or drop-down has a row in the table, and each
// row of kind Menu has an item somewhere. Rows of other kinds need no item.
TEST(CommandTable, EveryMenuCommandIsInAMenu) {
  std::set<int> ids;
  for (MenuName name : {MenuName::Syoki, MenuName::Lentiva, MenuName::LentivaSgl})
    for (const TopMenu& top : MenuStructure(name)) Collect(top.entries, ids);
  for (const char* drop : {"ZOOM", "TOOLSMG", "TOOLSMC", "TOOLCROP"}) Collect(DropDownStructure(drop), ids);
  for (int id : ids) EXPECT_NE(FindCommand(id), nullptr) << id;
  for (const CommandInfo& c : AllCommands())
    if (c.kind == CommandKind::Menu) {
      EXPECT_TRUE(ids.count(c.id)) << c.id << " has no menu item";
    }
  // The single-image menu leaves out what needs a pair.
  std::set<int> single;
  for (const TopMenu& top : MenuStructure(MenuName::LentivaSgl)) Collect(top.entries, single);
  EXPECT_FALSE(single.count(2010));
  EXPECT_FALSE(single.count(2012));
  EXPECT_TRUE(single.count(2031));
}

TEST(CommandTable, MenuItemsSendTheirCommand) {
  FrameState state;
  CommandBus bus(state);
  std::vector<int> ran;
  // The handler is set for the whole owner group, so the test also covers the step from the id to
  // its owner.
  bus.SetOwnerHandler(CommandOwner::Open, [&](int id, intptr_t) { ran.push_back(id); });
  QMenuBar bar;
  BuildMenuBar(&bar, MenuName::Syoki, bus);
  QMenu* file = bar.actions().front()->menu();
  QAction* open = FindMenuAction(file, 2000);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QString::fromUtf8("Ouvrir des images &Gauche et Droite...\tO"));
  // trigger() acts like a click, and the command has run by the time it returns, so the list can
  // be checked at once.
  open->trigger();
  EXPECT_EQ(ran, std::vector<int>{2000});
}

}  // namespace
}  // namespace lentiva
