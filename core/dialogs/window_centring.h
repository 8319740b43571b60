// Placing a dialog in the middle of its screen, kept inside it.
#pragma once

class QWidget;

namespace lentiva {

// Moves the window, at the size it has (shown, so that its layout has set
// it), to the centre of its screen, at least 60 pixels from the right and
// bottom edges and never beyond the left and top ones. No resize, no
// activation.
void CenterWindowOnScreen(QWidget* window);

}  // namespace lentiva
