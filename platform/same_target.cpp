#include "platform/same_target.h"

#include <sys/stat.h>

#include <filesystem>

namespace lentiva::platform {

namespace fs = std::filesystem;

std::string ResolvedTarget(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  absolute = absolute.lexically_normal();
  // A trailing "/" names the folder itself.
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  const fs::path folder = fs::weakly_canonical(absolute.parent_path(), ec);
  if (ec) return absolute.string();
  return (folder / absolute.filename()).string();
}

bool SameTarget(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string ra = ResolvedTarget(a), rb = ResolvedTarget(b);
  if (ra == rb) return true;
  struct stat sa {}, sb {};
  if (lstat(ra.c_str(), &sa) != 0 || lstat(rb.c_str(), &sb) != 0) return false;
  if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
  // One entry met under two spellings; two hard links are two names.
  return fs::path(ra).parent_path() == fs::path(rb).parent_path() && sa.st_nlink == 1;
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
