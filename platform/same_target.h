// Whether two names lead to one file: the check a command makes before it
// writes two outputs, so that the second never lands on the first.
#pragma once

#include <string>

namespace lentiva::platform {

// The place a name leads to: its folder resolved (links, ".", "..", a
// relative start) and its own last part as written. A name whose folder is
// not there is only made absolute and tidied.
std::string ResolvedTarget(const std::string& path);
// True when both names lead to one place: the same resolved target, or, when
// both exist, the same file of the same folder under another spelling (a
// folder that ignores case).
bool SameTarget(const std::string& a, const std::string& b);
// True when two folder names lead to one folder (links followed).
bool SameFolder(const std::string& a, const std::string& b);

}  // namespace lentiva::platform
