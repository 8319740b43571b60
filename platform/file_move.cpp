#include "platform/file_move.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lentiva::platform {
namespace {

bool NoReplaceUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

}  // namespace

MoveResult MoveFileByLink(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) != 0) return errno == EEXIST ? MoveResult::TargetExists : MoveResult::Failed;
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    // Two names for one file would let a later change of either surprise the user.
    unlink(to.c_str());
    errno = error;
    return MoveResult::Failed;
  }
  return MoveResult::Moved;
}

MoveResult MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return MoveResult::Failed;
  struct stat source {};
  if (lstat(from.c_str(), &source) != 0) return MoveResult::Failed;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return MoveResult::Moved;
  const int error = errno;
  if (error == EEXIST) return MoveResult::TargetExists;
  if (!NoReplaceUnsupported(error)) return MoveResult::Failed;
  // Folders cannot be hard-linked; only files are moved by the fallback.
  if (!S_ISREG(source.st_mode)) return MoveResult::Failed;
  return MoveFileByLink(from, to);
}

}  // namespace lentiva::platform
