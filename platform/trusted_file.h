// Whether a file may be loaded as code into this process (a module of the
// program, an import plug-in): only one that nobody else can have put there
// or changed.
#pragma once

#include <string>

namespace lentiva::platform {

// True when `path` (links followed) is a regular file that belongs to the
// user this program runs as or to root, and that no one but its owner may
// write (neither its group's nor the others' write bit is set).
bool IsTrustedCodeFile(const std::string& path);

}  // namespace lentiva::platform
