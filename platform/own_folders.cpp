#include "platform/own_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/private_dir.h"

namespace lentiva::platform {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

FileStatus MakePrivateFolder(const std::string& path) {
  if (path.empty()) return FileStatus::Refused(Refusal::BadName, path);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return FileStatus::SystemError(errno, path);
  // Whatever stood there already must be a folder of this user's alone.
  return IsPrivateFolder(path) ? FileStatus::Ok() : FileStatus::SystemError(EACCES, path);
}

FileStatus MakeFreshPrivateFolder(const std::string& parent, const std::string& prefix, std::string& made) {
  made.clear();
  if (parent.empty() || prefix.empty() || prefix.find('/') != std::string::npos)
    return FileStatus::Refused(Refusal::BadName, parent + prefix);
  // Looked at without its last "/", which would follow a link there.
  const std::string bare = parent.size() > 1 && parent.back() == '/' ? parent.substr(0, parent.size() - 1) : parent;
  if (!IsPrivateFolder(bare)) return FileStatus::SystemError(EACCES, parent);
  // mkdtemp makes the folder with mode 0700 under a name nothing held.
  std::string pattern = parent + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return FileStatus::SystemError(errno, parent + prefix);
  made = pattern + "/";
  return FileStatus::Ok();
}

FileStatus RemoveEmptyFolder(const std::string& path) {
  if (!IsFolder(path)) return FileStatus::SystemError(ENOTDIR, path);
  // rmdir removes only an empty folder, and never follows a link.
  return ::rmdir(path.c_str()) == 0 ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
}

}  // namespace lentiva::platform
