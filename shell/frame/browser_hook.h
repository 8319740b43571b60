// The file browser lives above the shell: the frame reaches it through these
// hooks, which the application installs at start-up.
#pragma once

#include <functional>

class QWidget;

namespace lentiva {

class MainFrame;

// Runs the frame's browser commands 2036 (open or bring up the browser) and
// 2141 (start in the browser).
using FileBrowserHook = std::function<void(MainFrame& frame, int command)>;

void SetFileBrowserHook(FileBrowserHook hook);
const FileBrowserHook& GetFileBrowserHook();

// The browser's destination dialog for the frame's copy (4226) and move
// (4227): TODIR, or TODIR2 with a left and a right folder. True on OK, with
// frame().ToDir (and ToDir2) set.
using ToDirDialogHook = std::function<bool(QWidget* parent, int command, bool twoFolders)>;

void SetToDirDialogHook(ToDirDialogHook hook);
const ToDirDialogHook& GetToDirDialogHook();

}  // namespace lentiva
