// The three button sets of the main toolbar (nothing open, single image,
// stereo pair): their full tables, the default subset a first start shows,
// the layout the customisation's Reset gives, and the saved layouts.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace lentiva {

enum ToolbarSet { kStartSet = 0, kSingleSet = 1, kStereoSet = 2 };

enum ButtonStyle : unsigned {
  kButtonPlain = 0,
  kButtonCheck = 1,
  kButtonDropDown = 2,
  kButtonDisabled = 4,
};

struct ToolbarButton {
  int command;  // 0 = separator
  int image;    // index of the picture; -1 for a separator
  unsigned style;
};

// The full table of a set, in order.
std::span<const ToolbarButton> ToolbarTable(int set);
// The buttons shown by default (before any saved layout).
std::vector<ToolbarButton> DefaultToolbarLayout(int set);
// The buttons after Reset in the customisation.
std::vector<ToolbarButton> ResetToolbarLayout(int set);

// Name of the setting that holds the layout of a set.
const char* ToolbarLayoutSetting(int set);
// The layout as stored: command ids separated by commas, 0 for a separator.
std::string FormatToolbarLayout(const std::vector<ToolbarButton>& layout);
// A stored layout; ids not in the set's table are dropped. Empty when the
// text holds no button of the set.
std::vector<ToolbarButton> ParseToolbarLayout(int set, const std::string& text);

// The saved layout of a set, else its default layout.
std::vector<ToolbarButton> LoadToolbarLayout(int set);
void SaveToolbarLayout(int set, const std::vector<ToolbarButton>& layout);

}  // namespace lentiva
