// Whether two names lead to one file or one folder: the check a command
// makes before it writes two outputs, so that the second never lands on the
// first (and before it asks the user about either).
#pragma once

#include <string>

namespace lentiva::platform {

// True when both names lead to one place: the same ResolvedPath, a link that
// leads to the other name (even where no file is there yet), or one file that
// exists under both (as a PendingFileSet refuses them).
bool SameTarget(const std::string& a, const std::string& b);
// True when two folder names lead to one folder (links followed).
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace lentiva::platform
