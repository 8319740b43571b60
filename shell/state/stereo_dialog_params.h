// What the anaglyph and colour dialogs take of the window's state.
#pragma once

#include "shell/state/shell_state.h"
#include "stereo/dialogs/anaglyph_dialogs.h"
#include "stereo/dialogs/colour_dialog.h"

namespace lentiva {

// The window's anaglyph kinds, tone tables and matrix, by reference.
AnaglyphSettingsRefs AnaglyphSettingsRefsOf(ShellState& s);
// The window's preview eyes and dialog result; the progress switch silences
// the user-interface thread's progress or puts it back on the status bar.
DialogPreviewContext DialogPreviewContextOf(ShellState& s);

}  // namespace lentiva
