// The file browser lives above the shell: the frame reaches it through this
// hook, which the application installs at start-up.
#pragma once

#include <functional>

namespace lentiva {

class MainFrame;

// Runs the frame's browser commands 2036 (open or bring up the browser) and
// 2141 (start in the browser).
using FileBrowserHook = std::function<void(MainFrame& frame, int command)>;

void SetFileBrowserHook(FileBrowserHook hook);
const FileBrowserHook& GetFileBrowserHook();

}  // namespace lentiva
