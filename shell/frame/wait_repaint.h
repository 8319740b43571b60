// Painting while the user-interface thread waits for an outside program
// (exiftool) and its event loop cannot run.
#pragma once

namespace lentiva {

// Paints the program's shown windows at once. Nothing else runs: no input,
// timers or posted commands, so the command that waits is not re-entered.
// Does nothing on any thread but the user interface's.
void RepaintShownWindows();

// Makes every exiftool run repaint the shown windows on each poll.
void InstallWaitRepaint();

}  // namespace lentiva
