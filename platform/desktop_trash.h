// The desktop's trash (the freedesktop.org layout), kept by the program
// itself: Qt's own move to the trash reads a relative XDG_DATA_HOME against
// the working folder and leaves a trash there.
#pragma once

#include <string>

#include "platform/door_journal.h"
#include "platform/file_door.h"

namespace lentiva::platform {

// Moves the file (a link as the link, never what it names) to the trash of
// the user's absolute data folder (user_folders.h), or for a file on another
// volume to that volume's own ".Trash-<uid>", with its ".trashinfo". Ok only
// when it is gone from its place and sits in the trash; the file is never
// deleted for good and never copied. `trashPath` receives where it went.
// With `asked` (the file the user was asked about, IdentityAt before the
// question), another file that took the name since stays (Refusal::Changed).
FileStatus MoveToDesktopTrash(const std::string& path, std::string* trashPath = nullptr,
                              const FileIdentity* asked = nullptr);

}  // namespace lentiva::platform
