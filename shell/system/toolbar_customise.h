// "Personnaliser la barre d'outils" (command 4231): which buttons of the
// current set are shown, in which order, with separators.
#pragma once

#include <vector>

#include "shell/frame/toolbar_sets.h"

namespace lentiva {

class MainFrame;

// The set's table buttons not in the layout, in table order (what can be added).
std::vector<ToolbarButton> ToolbarButtonsLeftOut(int set, const std::vector<ToolbarButton>& layout);
// Shows the new layout in the frame's toolbar and stores it.
void ApplyToolbarLayout(MainFrame& frame, const std::vector<ToolbarButton>& layout);
// The dialog; OK applies.
void RunToolbarCustomiseDialog(MainFrame& frame);

}  // namespace lentiva
