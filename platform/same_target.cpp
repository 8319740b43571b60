#include "platform/same_target.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/file_door.h"

namespace lentiva::platform {

namespace fs = std::filesystem;

bool SameTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (ResolvedPath(a) == ResolvedPath(b)) return true;
  // One file met under two spellings (a folder that ignores case), as a set of files sees it.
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
