#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace lentiva::platform {
namespace {

// An XDG folder: the variable when it holds an absolute path (a relative one
// counts as unset), else `fallbackUnderHome` in the home folder; "" without one.
std::string EnvFolder(const char* name, const char* fallbackUnderHome) {
  const char* v = std::getenv(name);
  if (v && *v == '/') return v;
  std::string home = HomeFolder();
  if (home.empty()) return {};
  if (home.back() != '/') home += '/';
  return home + fallbackUnderHome;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

std::string XdgDataHome() { return EnvFolder("XDG_DATA_HOME", ".local/share"); }
std::string XdgConfigHome() { return EnvFolder("XDG_CONFIG_HOME", ".config"); }

}  // namespace lentiva::platform
