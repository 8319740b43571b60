// Folders the program makes for its own files: a private working folder of
// its own (mode 0700), and a folder made for a file that then could not be
// written, removed again only when it is empty, never what a link points to.
#pragma once

#include <string>

#include "platform/file_door.h"

namespace lentiva::platform {

// True when a folder (not a link to one) is at `path`.
bool IsFolder(const std::string& path);
// Makes the folder `path` (its parent must exist) for this user alone; ok when
// it is there already as such a folder (IsPrivateFolder), refused otherwise.
FileStatus MakePrivateFolder(const std::string& path);
// Makes a new folder of this user's alone inside the private folder `parent`
// (which ends with "/"), named `prefix` and six letters of its own: never one
// that stood there before, so that what is in it is what the caller put
// there. `made` is its path ending with "/" (empty on a failure).
FileStatus MakeFreshPrivateFolder(const std::string& parent, const std::string& prefix, std::string& made);
// Removes the folder at `path` when it is empty; a folder that holds
// anything, a link or a file is left and the failure said.
FileStatus RemoveEmptyFolder(const std::string& path);

}  // namespace lentiva::platform
