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

// Everything in `folder` goes, the folder stays.
bool Empty(const std::string& folder) {
  bool ok = true;
  for (const std::string& name : EntriesOf(folder)) ok = RemoveTreeNoFollow(folder + "/" + name) && ok;
  return ok;
}

}  // namespace

std::string FolderHold::LockPathFor(const std::string& folder) { return Trimmed(folder) + ".lock"; }

std::unique_ptr<FolderHold> FolderHold::Take(const std::string& given, Outcome* outcome) {
  Outcome dummy;
  Outcome& said = outcome ? *outcome : dummy;
  said = Outcome::Unusable;
  const std::string folder = Trimmed(given);
  if (folder.empty() || folder == "/") return nullptr;
  const std::string lock = LockPathFor(folder);
  // A holder that ends as this one takes its folder removes the lock file
  // between the open and the lock: then the lock is tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return nullptr;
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
    const bool made = mkdir(folder.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return nullptr;
    if (!IsPrivateFolder(folder)) return nullptr;
    if (made) {
      said = Outcome::Made;
    } else {
      // Left by a run that ended without removing it.
      if (!Empty(folder)) return nullptr;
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
  const bool ok = RemoveTreeNoFollow(folder_);
  // The lock file goes while it is still held, so that no run holds a
  // removed file; a run that opened it meanwhile tries again.
  unlink(LockPathFor(folder_).c_str());
  close(fd_);
  fd_ = -1;
  return ok;
}

}  // namespace lentiva::platform
