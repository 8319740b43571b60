/*
 * Looks up commands by id in a constant table and derives key names and plain texts from its
 * entries. The entries are compiled in from an include file, and a compile-time check of their
 * order backs the binary search. Tooltips try three sources in turn: string resources, a short
 * list of button texts, then the table's menu text.
 */
#include "shell/base/command_table.h"

#include <algorithm>
#include <iterator>

#include "core/settings.h"

namespace lentiva {
namespace {

constexpr CommandInfo kCommands[] = {
#include "resources/command_table.inc"
};

constexpr bool SortedById() {
  for (size_t i = 1; i < std::size(kCommands); ++i)
    if (kCommands[i - 1].id >= kCommands[i].id) return false;
  return true;
}
// The search in FindCommand relies on this order; an equal neighbour also fails the build.
static_assert(SortedById(), "the command table must be sorted by id without duplicates");

// Texts of the buttons that have no menu item of their own: the popups of the
// anaglyph and colour-matching buttons carry the texts of 2008, 2009 and 2215;
// the others name the dialog or switch they open.
struct ButtonText {
  int id;
  const char* text;
};
constexpr ButtonText kButtonTexts[] = {
    {2008, "Anaglyphe &N&&B\tF6"},
    {2009, "Anaglyphe &Couleur\tF7"},
    {2034, "Bordures Oui/Non\tCtrl+B"},
    {2076, "Menu contextuel de IE"},
    {2166, "Enregistrer l'image..."},
    {2173, "Préférences Ligne de Commande"},
    {2215, "Ajustement a&utomatique des couleurs\tCtrl+K"},
};

}  // namespace

std::span<const CommandInfo> AllCommands() { return kCommands; }

const CommandInfo* FindCommand(int id) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                             [](const CommandInfo& c, int key) { return c.id < key; });
  return it != std::end(kCommands) && it->id == id ? &*it : nullptr;
}

std::vector<std::string> CommandKeys(const CommandInfo& command) {
  std::vector<std::string> keys;
  std::string text = command.keys;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(" / ", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) keys.push_back(text.substr(start, end - start));
    // Skips the three characters of " / ". After the last key this passes the end of the text,
    // which ends the loop: "Z / Ctrl+Z" has length 10 and start goes 0, 4, 13.
    start = end + 3;
  }
  return keys;
}

std::string PlainItemText(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size() && text[i] != '\t'; ++i) {
    if (text[i] == '&') {
      // The increment consumes the second "&", so "&N&&B" gives "N&B".
      if (i + 1 < text.size() && text[i + 1] == '&') plain += text[++i];
      continue;
    }
    plain += text[i];
  }
  return plain;
}

std::string CommandTooltip(int id) {
  std::string text = LoadResString(id);
  if (!text.empty()) return text;
  // Searched before the command table, so a text here wins over the entry's menu text.
  for (const ButtonText& b : kButtonTexts)
    if (b.id == id) return PlainItemText(b.text);
  const CommandInfo* command = FindCommand(id);
  return command ? PlainItemText(command->menuText) : std::string();
}

}  // namespace lentiva
