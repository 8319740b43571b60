#include "platform/private_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lentiva::platform {

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700;
}

std::string PrivateTempBase() {
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR would move with the working folder (and a second
  // instance started elsewhere would not find this one's files).
  std::string root = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string base = root + "/lentiva-" + std::to_string(geteuid());
  if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(base)) return {};
  return base + "/";
}

bool RemoveTreeNoFollow(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") return false;
  std::error_code ec;
  // remove_all removes symbolic links themselves and does not descend through them.
  std::filesystem::remove_all(std::filesystem::path(p), ec);
  return !ec;
}

}  // namespace lentiva::platform
