// "Personnaliser la barre d'outils" (command 4231): which buttons of the
// current set are shown, in which order, with separators.
#pragma once

#include <optional>
#include <vector>

#include "shell/base/toolbar_sets.h"

class QWidget;

namespace lentiva {

// The set's table buttons not in the layout, in table order (what can be added).
std::vector<ToolbarButton> ToolbarButtonsLeftOut(int set, const std::vector<ToolbarButton>& layout);
// The dialog on `parent` for the buttons of `set` the toolbar shows now
// (`current`); the layout chosen on OK, nothing on Cancel.
std::optional<std::vector<ToolbarButton>> RunToolbarCustomiseDialog(QWidget* parent, int set,
                                                                    const std::vector<ToolbarButton>& current);

}  // namespace lentiva
