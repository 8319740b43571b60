#include "platform/same_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "platform/file_door.h"

namespace lentiva::platform {

namespace fs = std::filesystem;

namespace {

// The places a name leads to: the name itself and, where it is a link, each
// place the link leads to, whether or not a file is there yet (a set may be
// about to write it). A few links deep at most.
std::vector<std::string> PlacesOf(const std::string& path) {
  std::vector<std::string> places{ResolvedPath(path)};
  std::string at = path;
  for (int depth = 0; depth < 8; ++depth) {
    struct stat st {};
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buffer[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), buffer, sizeof buffer);
    if (n <= 0 || size_t(n) >= sizeof buffer) break;
    std::string target(buffer, size_t(n));
    if (target[0] != '/') {
      const size_t slash = at.rfind('/');
      target = (slash == std::string::npos ? std::string() : at.substr(0, slash + 1)) + target;
    }
    at = target;
    places.push_back(ResolvedPath(at));
  }
  return places;
}

}  // namespace

bool SameTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::vector<std::string> pa = PlacesOf(a), pb = PlacesOf(b);
  for (const std::string& x : pa)
    for (const std::string& y : pb)
      if (x == y) return true;
  // One file met under two names (a hard link, a folder that ignores case).
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  const fs::path ra = fs::weakly_canonical(fs::absolute(a, ea), ea), rb = fs::weakly_canonical(fs::absolute(b, eb), eb);
  if (!ea && !eb && (ra / "").lexically_normal() == (rb / "").lexically_normal()) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace lentiva::platform
