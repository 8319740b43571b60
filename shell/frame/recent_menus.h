// Menu items that follow the settings: the five recent files (before the
// "clear the history" item) and the five crop presets with their sizes.
#pragma once

#include <array>

#include "shell/base/frame_state.h"

class QMenu;

namespace lentiva {

class CommandBus;

// Writes the recent files into the menu (items 2151 to 2155); with an empty
// history the clear item 2149 is greyed and no recent item remains.
int RebuildRecentFilesMenu(QMenu* menu, const std::array<RecentFile, 5>& recent, CommandBus& bus);

// Gives the preset items 2061 to 2065 the sizes of the presets (width, height
// pairs); a menu without them is left alone.
int RebuildPresetCropMenu(QMenu* menu, const std::array<int, 10>& presets, CommandBus& bus);

}  // namespace lentiva
