// The user's own folders, always absolute: nothing the program keeps for the
// user is ever put relative to the working folder.
#pragma once

#include <string>

namespace lentiva::platform {

// The home folder: $HOME when it is absolute, else the user's entry in the
// password database; "" when neither is absolute.
std::string HomeFolder();
// $XDG_DATA_HOME (default ~/.local/share) and $XDG_CONFIG_HOME (~/.config);
// a relative value counts as unset; "" without an absolute home folder.
std::string XdgDataHome();
std::string XdgConfigHome();

}  // namespace lentiva::platform
