// Moving a file to a new name without ever replacing another file: POSIX
// rename() silently replaces an existing target, which would lose it.
#pragma once

#include <string>

namespace lentiva::platform {

enum class MoveResult {
  Moved,         // the file now has the new name only
  TargetExists,  // something already has the new name; nothing changed
  Failed,        // the move could not be made; the file keeps its old name
};

// Gives `from` the name `to` unless `to` exists. Uses renameat2 with
// RENAME_NOREPLACE; where the file system lacks it, a hard link to the new
// name then removal of the old one (the link is undone when the removal
// fails, so the file always has exactly one of its names).
MoveResult MoveFileNoReplace(const std::string& from, const std::string& to);
// The fallback on its own (regular files only).
MoveResult MoveFileByLink(const std::string& from, const std::string& to);

}  // namespace lentiva::platform
