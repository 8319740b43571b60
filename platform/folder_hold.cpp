#include "platform/folder_hold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/private_dir.h"

namespace lentiva::platform {
namespace {

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.push_back(e->d_name);
  }
  closedir(dir);
  return names;
}

// Everything in `folder` but its lock file goes.
bool EmptyBesideLock(const std::string& folder) {
  bool ok = true;
  for (const std::string& name : EntriesOf(folder))
    if (name != FolderHold::kLockName) ok = RemoveTreeNoFollow(folder + "/" + name) && ok;
  return ok;
}

}  // namespace

std::unique_ptr<FolderHold> FolderHold::Take(const std::string& given, Outcome* outcome) {
  Outcome dummy;
  Outcome& said = outcome ? *outcome : dummy;
  said = Outcome::Unusable;
  const std::string folder = Trimmed(given);
  if (folder.empty() || folder == "/") return nullptr;
  const std::string lock = folder + "/" + kLockName;
  // A holder that removes its folder as this one takes it may take the lock
  // file away between the open and the lock: then the lock is tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool made = mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return nullptr;
    if (!IsPrivateFolder(folder)) return nullptr;
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // the folder went meanwhile
      return nullptr;
    }
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid()) {
      close(fd);
      return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int why = errno;
      close(fd);
      if (why == EWOULDBLOCK) said = Outcome::Busy;
      return nullptr;
    }
    // The lock counts only on the file that still bears the name.
    if (lstat(lock.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) {
      close(fd);
      continue;
    }
    std::unique_ptr<FolderHold> hold(new FolderHold(folder, fd));
    if (made) {
      said = Outcome::Made;
    } else {
      // Left by a run that ended without removing it.
      if (!EmptyBesideLock(folder)) return nullptr;
      said = Outcome::Cleaned;
    }
    return hold;
  }
  return nullptr;
}

FolderHold::~FolderHold() {
  if (fd_ >= 0) close(fd_);
}

bool FolderHold::RemoveAndRelease() {
  if (fd_ < 0) return false;
  bool ok = EmptyBesideLock(folder_);
  // The lock file last, then the folder, which fails (and stays) when a run
  // that took it meanwhile put its own lock file there.
  ok = unlink((folder_ + "/" + kLockName).c_str()) == 0 && ok;
  ok = rmdir(folder_.c_str()) == 0 && ok;
  close(fd_);
  fd_ = -1;
  return ok;
}

}  // namespace lentiva::platform
