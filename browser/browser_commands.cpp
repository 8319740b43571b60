/*
 * Holds the fixed tables behind the browser's commands, all keyed by command number, and turns
 * them into toolbar lists, menus, keys and texts. A toolbar list is read from the "tbButtons"
 * setting, checked against the button table, and written back as the same comma-separated numbers.
 * Texts come from two sources, literals here and the string table, and the lookups for commands,
 * menus and buttons differ in which source they ask first and how much they strip.
 */
#include "browser/browser_commands.h"

#include <iterator>
#include <map>

#include "core/settings.h"

namespace lentiva {
namespace {

// Order matters: the default toolbar is a prefix of this table. Command 0 marks a break between
// groups and may occur many times, so it identifies no single row.
constexpr BrowserButton kButtons[] = {
    {4209, 0},  {0, -1},    {4100, 1},  {4101, 2},  {4103, 3},  {0, -1},    {4205, 4},  {4206, 5},  {4207, 6},
    {4208, 7},  {0, -1},    {2198, 8},  {4219, 9},  {0, -1},    {4225, 10}, {4210, 11}, {4211, 12}, {4212, 13},
    {0, -1},    {2140, 14}, {2012, 19}, {2138, 15}, {2142, 16}, {2134, 17}, {2133, 18}, {0, -1},    {4200, 20},
    {4202, 21}, {4203, 22}, {4216, 23}, {4217, 24}, {4218, 25}, {4213, 26}, {4214, 27}, {4215, 28}, {4243, 29},
    {4240, 30}, {4241, 31}, {4242, 32}, {2192, 33}, {2193, 34}, {2194, 35}, {2195, 36}, {2196, 37},
};
static_assert(std::size(kButtons) == 44);
// Index of the first row left out of the default toolbar. Rows 0 to 25 end with the break after
// 2133, and row 26 is 4200; a row inserted before that point needs this number and the asserted
// size raised too.
constexpr int kFirstOptional = 26;

struct Text {
  int command;
  const char* text;
};
// Texts the string table gives by id are read from it (0 here).
constexpr Text kTexts[] = {
    {2012, "Échanger Gauche/Droite\tX"},
    {2133, "Défilement vers le haut\tU"},
    {2134, "Défilement vers le bas\tD"},
    {2136, "Pavage Horizontal\tW"},
    {2138, "Montrer/Cacher arbre des dossiers\tT"},
    {2140, "Ouvrir une seconde instance\tI"},
    {2142, "Ouvrir images G/D\tO"},
    {2192, nullptr},
    {2193, nullptr},
    {2194, nullptr},
    {2195, nullptr},
    {2196, nullptr},
    {2197, nullptr},
    {2198, "Sélectionner tous les fichiers\tCtrl+A"},
    {2222, nullptr},
    {2223, nullptr},
    {2224, nullptr},
    {2226, nullptr},
    {2237, "Sélectionner les images gauches (_l.)\tCtrl+L"},
    {2238, "Sélectionner les images droites (_r.)\tCtrl+R"},
    {4100, "&Miniatures"},
    {4101, "&Petites icônes"},
    {4102, "&Liste"},
    {4103, "&Détails"},
    {4200, "&Choisir un dossier..."},
    {4201, "Enregistrer les infos dans un fichier &CSV..."},
    {4202, "&Fermer\tÉchap"},
    {4203, "Montre seulement les images ayant une miniature incluse"},
    {4204, "Afficher toutes les colonnes Exif"},
    {4205, "Trier par &nom"},
    {4206, "Trier par &taille"},
    {4207, "Trier par t&ype"},
    {4208, "Trier par &date"},
    {4209, "&Ouvrir\tEntrée"},
    {4210, "Miniatures 160 pixels"},
    {4211, "Miniatures 120 pixels"},
    {4212, "Miniatures 80 pixels"},
    {4213, nullptr},
    {4214, nullptr},
    {4215, "Restaurer Exif (miniature)"},  // the context menu says 2717
    {4216, nullptr},
    {4217, nullptr},
    {4218, nullptr},
    {4219, "&Actualiser l'arborescence"},
    {4221, nullptr},
    {4225, "Grandes miniatures"},
    {4231, "Personnaliser la &barre d'outils..."},
    {4232, nullptr},
    {4234, nullptr},
    {4240, nullptr},
    {4241, nullptr},
    {4242, nullptr},
    {4243, nullptr},
    {4244, nullptr},
    {4245, nullptr},
    {4246, nullptr},
    {4247, nullptr},
};

// The string-table texts of commands the context menu shows.
const std::map<int, int>& StringOfCommand() {
  // Built once on first use. Callers compare find() with end() from separate calls, which works
  // only because both return this same object.
  static const std::map<int, int> map = {
      {2192, 2709}, {2193, 2710}, {2194, 2711}, {2195, 2712}, {2196, 2713}, {2197, 2714}, {2222, 2813},
      {2223, 2812}, {2224, 2814}, {2226, 2648}, {4213, 2715}, {4214, 2716}, {4215, 2717}, {4216, 2739},
      {4217, 2740}, {4218, 2741}, {4221, 2431}, {4232, 2811}, {4234, 2745}, {4240, 2781}, {4241, 2782},
      {4242, 2783}, {4243, 2780}, {4244, 2427}, {4245, 2428}, {4246, 2429}, {4247, 2430},
  };
  return map;
}

// Null when the command has no row; a row may also exist with a null text, so callers test both.
const Text* FindText(int command) {
  for (const Text& t : kTexts)
    if (t.command == command) return &t;
  return nullptr;
}

}  // namespace

std::span<const BrowserButton> BrowserToolbarTable() { return kButtons; }

std::vector<int> DefaultBrowserToolbar() {
  std::vector<int> commands;
  for (int i = 0; i < kFirstOptional; ++i) commands.push_back(kButtons[i].command);
  return commands;
}

// Keeps the saved order and any repeats, but drops numbers the button table lacks: "4209,0,9999"
// gives 4209, 0. The default stands in only for empty text, so a setting with nothing but unknown
// numbers yields an empty list.
std::vector<int> LoadBrowserToolbar() {
  std::string text;
  ReadSettingString("tbButtons", text);
  if (text.empty()) return DefaultBrowserToolbar();
  std::vector<int> commands;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    int id = ParseInt(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    bool known = id == 0;
    for (const BrowserButton& b : kButtons) known = known || b.command == id;
    if (known) commands.push_back(id);
    // The last number has no comma after it, so the loop ends here once it has been handled.
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return commands;
}

// An empty list writes empty text, which loading takes as a request for the default toolbar.
void SaveBrowserToolbar(const std::vector<int>& commands) {
  std::string text;
  for (size_t i = 0; i < commands.size(); ++i) text += (i ? "," : "") + std::to_string(commands[i]);
  WriteSettingString("tbButtons", text);
}

// The string table wins over the literal, so 4215 gives string 2717 here. A command in neither
// table gives an empty string.
std::string BrowserCommandText(int command) {
  if (auto it = StringOfCommand().find(command); it != StringOfCommand().end()) return LoadResString(it->second);
  const Text* t = FindText(command);
  return t && t->text ? t->text : std::string();
}

// The literal wins here, the reverse of BrowserCommandText; of the present rows only 4215 has both
// and so reads differently in the two.
std::string BrowserMenuText(int command) {
  const Text* t = FindText(command);
  return t && t->text ? t->text : BrowserCommandText(command);
}

// Cuts the text at the tab, which drops the key hint, and removes mnemonic marks: "&Fermer\tÉchap"
// becomes "Fermer".
std::string BrowserButtonText(int command) {
  std::string text = BrowserMenuText(command);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\t') break;
    // In "&&" the first mark is kept and the second dropped, leaving one literal "&"; a mark at
    // the very end is kept as well.
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] != '&') continue;
    out += text[i];
  }
  return out;
}

// Null for commands without a themed icon, so the result must be tested before use as a string.
const char* BrowserButtonThemeIcon(int command) {
  switch (command) {
    case 4209: return "document-open";
    case 2198: return "edit-select-all";
    case 4219: return "view-refresh";
    case 2140: return "window-new";
    case 2134: return "go-down";
    case 2133: return "go-up";
    case 4200: return "folder-open";
    case 4202: return "window-close";
    case 4216: return "edit-copy";
    case 4218: return "edit-delete";
    case 4243: return "object-rotate-left";
    case 4241: return "object-rotate-right";
    default: return nullptr;
  }
}

// Items are command numbers with 0 between groups. Each other number has a row in kTexts, and a
// new one needs a text there or in the string map to avoid a blank entry.
std::vector<BrowserMenu> BrowserMenus() {
  return {
      {"&Fichier", {4209, 2192, 2193, 2194, 2195, 2196, 2197, 2142, 0, 4200, 4219, 4201, 0, 2140, 2136, 2012, 2138, 0,
                    4202}},
      {"&Édition", {2222, 2223, 2224, 0, 4216, 4217, 4218, 4232, 2226, 0, 2198, 2237, 2238}},
      {"&Affichage", {4100, 4101, 4102, 4103, 0, 4205, 4206, 4207, 4208, 0, 4210, 4211, 4212, 4225, 0, 4203, 4204, 0,
                      2133, 2134, 0, 4231}},
      {"E&xif", {4213, 4214, 4215, 4234, 4221, 0, 4240, 4241, 4242, 4243, 4244, 4245, 4246, 4247}},
  };
}

// The span points into a static array, so it stays valid after the return. Key hints in kTexts are
// plain text, so a key changed here must be changed there too.
std::span<const BrowserKey> BrowserKeys() {
  static constexpr BrowserKey kKeys[] = {
      {"A", 2198},       {"Ctrl+A", 2198}, {"Shift+C", 2222}, {"D", 2134},  {"I", 2140},
      {"Ctrl+L", 2237},  {"O", 2142},      {"Ctrl+R", 2238},  {"Ctrl+S", 2239}, {"T", 2138},
      {"U", 2133},       {"Shift+V", 2224}, {"W", 2136},      {"X", 2012},  {"Shift+X", 2223},
  };
  return kKeys;
}

}  // namespace lentiva
