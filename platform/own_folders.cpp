#include "platform/own_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

FileStatus RemoveEmptyFolder(const std::string& path) {
  if (!IsFolder(path)) return FileStatus::SystemError(ENOTDIR, path);
  // rmdir removes only an empty folder, and never follows a link.
  return ::rmdir(path.c_str()) == 0 ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
}

}  // namespace lentiva::platform
