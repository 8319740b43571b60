// The per-user private base folder for temporary files that outside programs
// read: "$TMPDIR/lentiva-<uid>" (or /tmp), mode 0700, owned by the user and not
// a symbolic link. Anything else makes it unusable; there is no fallback to a
// shared folder.
#pragma once

#include <string>

namespace lentiva::platform {

// The base folder ending with "/", created when missing; empty when no safe
// base can be had.
std::string PrivateTempBase();

// True when `path` is a real folder (not a link), owned by this user, mode 0700.
bool IsPrivateFolder(const std::string& path);

// Removes a folder and everything in it without following symbolic links
// (a link is removed, never what it points to). Refuses an empty path and "/".
bool RemoveTreeNoFollow(const std::string& path);

}  // namespace lentiva::platform
