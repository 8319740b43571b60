/*
 * Holds the buttons of the three toolbar sets and turns a chosen layout into stored text and back.
 * Each set has one full table; the default and reset layouts are that table with a run of buttons
 * cut out. Stored text holds command ids only, and loading looks each id up in the set's table
 * again, falling back to the default layout when no known button comes out. Set numbers also serve
 * as array indexes, so they go through ValidSet first.
 */
#include "shell/base/toolbar_sets.h"

#include "core/settings.h"

namespace lentiva {
namespace {

constexpr ToolbarButton S{0, -1, 0};  // separator
constexpr unsigned C = kButtonCheck, D = kButtonDropDown, X = kButtonDisabled;

// Order matters in these tables: the cuts further down work by position, and the buttons they
// remove can still be named by a stored layout.
constexpr ToolbarButton kStart[] = {
    S, {2019, 0, 0}, {2000, 1, 0}, {2182, 35, 0}, {2036, 34, 0}, {2246, 96, 0}, S, {2159, 39, 0}, {2121, 44, 0},
    {2156, 45, 0}, {2073, 46, 0}, {2056, 51, 0}, {2057, 69, 0}, {2173, 70, 0}, {2076, 71, 0}, {2199, 93, 0},
    {2067, 92, 0}, {2051, 94, 0},
};

constexpr ToolbarButton kSingle[] = {
    S, {2019, 0, 0}, {2000, 1, 0}, {2182, 35, 0}, {2036, 34, 0}, {2166, 2, 0}, S, {2022, 3, D}, {2023, 4, 0}, S,
    {2031, 5, X}, {2032, 6, X}, S, {2028, 8, C}, {2034, 30, C}, {2018, 9, 0}, {2213, 37, C}, {2003, 10, 0},
    {2002, 13, D}, {2246, 96, 0}, S, {2159, 39, 0}, {4226, 41, 0}, {4227, 42, 0}, {4228, 43, 0}, {2121, 44, 0},
    {2156, 45, 0}, {2073, 46, 0}, {2059, 47, 0}, {2020, 48, 0}, {2055, 50, 0}, {2056, 51, 0}, {2060, 52, 0},
    {2061, 53, 0}, {2062, 54, 0}, {2063, 55, 0}, {2064, 56, 0}, {2065, 57, 0}, {2122, 58, 0}, {2123, 59, 0},
    {2124, 62, 0}, {2167, 63, 0}, {2129, 64, 0}, {2131, 65, 0}, {2218, 66, 0}, {2057, 69, 0}, {2173, 70, 0},
    {2076, 71, 0}, {2024, 11, 0}, {2025, 12, 0}, {2026, 14, 0}, {2027, 15, 0}, {2174, 72, 0}, {2186, 73, 0},
    {2175, 74, 0}, {2188, 75, 0}, {2035, 33, 0}, {2069, 76, 0}, {2074, 77, 0}, {2070, 78, 0}, {2071, 79, 0},
    {2004, 31, 0}, {2005, 32, 0}, {2030, 7, 0}, {2165, 81, 0}, {2199, 93, 0}, {2067, 92, 0}, {2051, 94, 0},
};

constexpr ToolbarButton kStereo[] = {
    S, {2019, 0, 0}, {2000, 1, 0}, {2182, 35, 0}, {2036, 34, 0}, {2001, 2, 0}, {2105, 40, 0}, S, {2022, 3, D},
    {2023, 4, 0}, S, {2031, 5, X}, {2032, 6, X}, S, {2012, 23, 0}, {2028, 8, C}, {2034, 30, C}, {2018, 9, 0},
    {2213, 37, C}, {2003, 10, 0}, {2002, 13, D}, S, {2007, 17, 0}, {2008, 18, D}, {2009, 19, D}, {2010, 20, 0},
    {2011, 21, 0}, {2191, 87, 0}, {2017, 22, 0}, S, {2021, 24, 0}, {2234, 95, 0}, {2211, 36, 0}, {2215, 38, 0},
    {2033, 29, 0}, {2246, 96, 0}, S, {2159, 39, 0}, {4226, 41, 0}, {4227, 42, 0}, {4228, 43, 0}, {2121, 44, 0},
    {2156, 45, 0}, {2073, 46, 0}, {2059, 47, 0}, {2020, 48, 0}, {2202, 49, 0}, {2055, 50, 0}, {2056, 51, 0},
    {2060, 52, 0}, {2061, 53, 0}, {2062, 54, 0}, {2063, 55, 0}, {2064, 56, 0}, {2065, 57, 0}, {2122, 58, 0},
    {2123, 59, 0}, {2219, 60, 0}, {2220, 61, 0}, {2124, 62, 0}, {2167, 63, 0}, {2129, 64, 0}, {2131, 65, 0},
    {2218, 66, 0}, {2204, 67, 0}, {2029, 68, 0}, {2057, 69, 0}, {2173, 70, 0}, {2076, 71, 0}, {2024, 11, 0},
    {2025, 12, 0}, {2026, 14, 0}, {2027, 15, 0}, {2174, 72, 0}, {2186, 73, 0}, {2175, 74, 0}, {2188, 75, 0},
    {2035, 33, 0}, {2069, 76, 0}, {2074, 77, 0}, {2070, 78, 0}, {2071, 79, 0}, {2004, 31, 0}, {2005, 32, 0},
    {2210, 80, 0}, {2030, 7, 0}, {2165, 81, 0}, {2006, 16, 0}, {2111, 82, 0}, {2110, 83, 0}, {2114, 84, 0},
    {2190, 85, 0}, {2189, 86, 0}, {2050, 88, 0}, {2221, 89, 0}, {2127, 90, 0}, {2015, 27, 0}, {2016, 28, 0},
    {2013, 25, 0}, {2014, 26, 0}, {2157, 91, 0}, {2199, 93, 0}, {2067, 92, 0}, {2051, 94, 0},
};

// A button added or removed stops the build here, which is the moment to check the positions in
// kDefaultCut and kResetCut. Buttons that merely change places pass unnoticed.
static_assert(std::size(kStart) == 18 && std::size(kSingle) == 68 && std::size(kStereo) == 104);

// Where the default and the reset layouts cut the full table, by set:
// the buttons at the index are removed that many times.
struct Cut {
  size_t index;
  size_t count;
};
// One row per set, in the order start, single, stereo. For the start set, 11 buttons go from index
// 6 of 18, which leaves the first six and the last, command 2051.
constexpr Cut kDefaultCut[] = {{6, 11}, {20, 47}, {35, 67}};
// Applied to a table already without its last button. The start set has 17 left, so from index 7
// only 10 of the 11 can go, and the first seven remain.
constexpr Cut kResetCut[] = {{7, 11}, {21, 47}, {37, 67}};

std::vector<ToolbarButton> CutLayout(std::vector<ToolbarButton> buttons, Cut cut) {
  // The index stays the same because the later buttons move up after each erase. The size test
  // ends the loop when the cut reaches past the end, as the reset cuts do.
  for (size_t i = 0; i < cut.count && cut.index < buttons.size(); ++i) buttons.erase(buttons.begin() + cut.index);
  return buttons;
}

// Any unknown set number becomes the start set, which keeps the array lookups below within their
// bounds.
int ValidSet(int set) { return set == kSingleSet || set == kStereoSet ? set : kStartSet; }

}  // namespace

std::span<const ToolbarButton> ToolbarTable(int set) {
  switch (ValidSet(set)) {
    case kSingleSet: return kSingle;
    case kStereoSet: return kStereo;
    default: return kStart;
  }
}

std::vector<ToolbarButton> DefaultToolbarLayout(int set) {
  auto table = ToolbarTable(set);
  return CutLayout({table.begin(), table.end()}, kDefaultCut[ValidSet(set)]);
}

std::vector<ToolbarButton> ResetToolbarLayout(int set) {
  auto table = ToolbarTable(set);
  return CutLayout({table.begin(), table.end() - 1}, kResetCut[ValidSet(set)]);
}

// The names follow the same order as the cut tables, by set number.
const char* ToolbarLayoutSetting(int set) {
  static const char* const kNames[] = {"tbb_start", "tbb_single", "tbb_stereo"};
  return kNames[ValidSet(set)];
}

// A separator is written as its command, 0, so a separator followed by 2019 and 2000 becomes
// "0,2019,2000". Images and flags are not stored.
std::string FormatToolbarLayout(const std::vector<ToolbarButton>& layout) {
  std::string text;
  for (const ToolbarButton& b : layout) {
    if (!text.empty()) text += ',';
    text += std::to_string(b.command);
  }
  return text;
}

std::vector<ToolbarButton> ParseToolbarLayout(int set, const std::string& text) {
  std::vector<ToolbarButton> layout;
  bool anyButton = false;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find(',', i);
    // Needed before the end + 1 below: npos + 1 would wrap to 0 and the loop would start over
    // without end.
    if (end == std::string::npos) end = text.size();
    int id = ParseInt(text.substr(i, end - i));
    i = end + 1;
    if (id == 0) {
      layout.push_back(S);
      continue;
    }
    // The whole button is copied from the table, so its image and flags are the current ones. An
    // id the set does not have is skipped: "0,2019,2001" for the start set gives a separator and
    // 2019.
    for (const ToolbarButton& b : ToolbarTable(set)) {
      if (b.command == id) {
        layout.push_back(b);
        anyButton = true;
        break;
      }
    }
  }
  // Separators alone do not make a toolbar: "0,0" comes back empty, which LoadToolbarLayout
  // answers with the default.
  if (!anyButton) layout.clear();
  return layout;
}

std::vector<ToolbarButton> LoadToolbarLayout(int set) {
  std::string text;
  ReadSettingString(ToolbarLayoutSetting(set), text);
  std::vector<ToolbarButton> layout = ParseToolbarLayout(set, text);
  // For the same reason a layout saved without any button does not stay empty; the next load shows
  // the default.
  return layout.empty() ? DefaultToolbarLayout(set) : layout;
}

void SaveToolbarLayout(int set, const std::vector<ToolbarButton>& layout) {
  WriteSettingString(ToolbarLayoutSetting(set), FormatToolbarLayout(layout));
}

}  // namespace lentiva
