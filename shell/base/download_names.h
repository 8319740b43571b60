#pragma once

// The names of downloaded files and the folder they go to: the start's
// address, a web list's entries and the preferences' folder share them.

#include <string>

#include "shell/base/frame_state.h"

namespace lentiva {

// The download folder as the page stores it: "/" separators, one trailing
// "/" dropped (the root stays "/").
std::string NormaliseDownloadFolder(const std::string& folder);
// The download folder made absolute: "~" and "~/..." from the home folder; ""
// for an empty text and for a folder that is not absolute (it would be made
// under whatever the working folder is), which the page refuses.
std::string ExpandDownloadFolder(const std::string& folder);

// The rule of a downloaded file's own name: `name` when it is a plain file
// name (IsPlainFileName) of a picture or a slide-show list, else "". The
// start's address and a web list's entries are held to it alike.
std::string SavedDownloadName(const std::string& name);
// A name a downloaded file may be saved under: not empty, no leading dot, no
// control character, "\\" or "/", at most 255 bytes.
bool IsPlainFileName(const std::string& name);

// The download folder the setting names ("~" is the home folder); the home
// folder when the setting is empty or not absolute.
std::string DownloadFolderOf(const FrameState& state);

}  // namespace lentiva
