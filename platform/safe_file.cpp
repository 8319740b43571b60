#include "platform/safe_file.h"

#include "platform/same_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <mutex>
#include <set>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace lentiva::platform {
namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

// Every temporary name ends in this marker and mkstemp's six letters or
// digits, so that a stale one is told from anybody else's files.
constexpr char kMarker[] = ".lvtmp-";
constexpr size_t kMarkerSize = sizeof kMarker - 1;
constexpr size_t kRandomSize = 6;
// A temporary this young may be one being created elsewhere, before its lock.
constexpr time_t kStaleAfterSeconds = 10;

bool IsTemporaryName(const std::string& name) {
  if (name.size() < 1 + kMarkerSize + kRandomSize || name[0] != '.') return false;
  const size_t random = name.size() - kRandomSize;
  if (name.compare(random - kMarkerSize, kMarkerSize, kMarker) != 0) return false;
  for (size_t i = random; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Removes the temporaries of ours that a writer killed on the way left in
// `folder`: our name pattern, a plain file of this user, older than a few
// seconds, and not locked (a live writer holds its lock to the end). Done
// once per folder and run.
void RemoveStaleTemporaries(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(folder).second) return;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = dirfd(dir);
  const time_t now = std::time(nullptr);
  // Names are collected first: unlinking while reading may skip entries.
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryName(name)) continue;
    struct stat st {};
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || now - st.st_mtime < kStaleAfterSeconds)
      continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    const bool same = fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
    if (same && flock(fd, LOCK_EX | LOCK_NB) == 0) stale.push_back(name);
    close(fd);
  }
  for (const std::string& name : stale) unlinkat(dirFd, name.c_str(), 0);
  closedir(dir);
}

// A file descriptor for a fresh temporary file beside the target, locked for
// as long as it (or a duplicate) is open, with the permissions the target has
// (or a new file would get); -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
  RemoveStaleTemporaries(FolderOf(target));
  const std::string pattern = TemporaryPatternFor(target);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  tempPath = name.data();
  flock(fd, LOCK_EX | LOCK_NB);
  struct stat st {};
  // A replaced file keeps its permissions; a new one gets the usual ones.
  fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode());
  return fd;
}

void CloseLock(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// True when renaming `temp` over `target` can succeed: the name fits the
// folder's limit, the folder is the temporary's own folder, and the target is
// missing or something a file may replace (not a folder).
bool CanBeReplacedBy(const std::string& target, const std::string& temp) {
  const std::string folder = FolderOf(target), name = NameOf(target);
  if (name.empty() || name == "." || name == ".." || target.size() >= PATH_MAX) return false;
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0 || limit > NAME_MAX) limit = NAME_MAX;
  if (name.size() > size_t(limit)) return false;
  struct stat folderInfo {}, tempFolderInfo {}, targetInfo {};
  if (stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)) return false;
  if (stat(FolderOf(temp).c_str(), &tempFolderInfo) != 0 || tempFolderInfo.st_dev != folderInfo.st_dev ||
      tempFolderInfo.st_ino != folderInfo.st_ino)
    return false;
  if (lstat(target.c_str(), &targetInfo) == 0) return !S_ISDIR(targetInfo.st_mode);
  return errno == ENOENT;
}

}  // namespace

mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        std::fclose(status);
        return mode_t(value & 0777);
      }
    }
    std::fclose(status);
  }
  // umask() itself cannot be read without setting it, which would race with
  // writers on other threads; without /proc the common mask stands in.
  return 022;
}

std::string TemporaryPatternFor(const std::string& targetPath) {
  const std::string folder = FolderOf(targetPath);
  std::string name = NameOf(targetPath);
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit < 16 || limit > NAME_MAX) limit = NAME_MAX;
  const size_t room = size_t(limit) - 1 - kMarkerSize - kRandomSize;  // the leading dot, the marker, "XXXXXX"
  if (name.size() > room) {
    size_t cut = room;
    // Not in the middle of a UTF-8 character.
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return folder + "/." + name + kMarker + "XXXXXX";
}

bool FileCanTakePlaceOf(const std::string& targetPath) {
  return !targetPath.empty() && CanBeReplacedBy(targetPath, targetPath);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

SafeFileWriter::SafeFileWriter(std::string targetPath, Existing existing)
    : target_(std::move(targetPath)), existing_(existing) {}

bool SafeFileWriter::FailWith(FileStatus status) {
  if (status_.ok()) status_ = std::move(status);
  return false;
}

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Open() {
  if (file_ || target_.empty()) return FailWith(FileStatus::Refused(Refusal::BadName, target_));
  // A file that may not be replaced is refused before anything is written;
  // a folder or a FIFO in its place fails the rename at the end, as always.
  if (FileStatus may = MayReplace(target_, existing_); !may && may.refusal != Refusal::NotRegularFile)
    return FailWith(may);
  const int fd = CreateTemporaryBeside(target_, temp_);
  if (fd < 0) return FailWith(FileStatus::SystemError(errno, target_));
  lockFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    FailWith(FileStatus::SystemError(errno, target_));
    close(fd);
    CloseLock(lockFd_);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  failed_ = false;
  return true;
}

bool SafeFileWriter::OpenForChild() {
  if (!Open()) return false;
  NoteWrittenDescriptor(fileno(file_));
  std::fclose(file_);
  file_ = nullptr;
  adopted_ = true;
  return true;
}

bool SafeFileWriter::Write(const void* data, size_t size) {
  if (!file_ || failed_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) {
    failed_ = true;
    FailWith(FileStatus::SystemError(errno, target_));
  }
  return !failed_;
}

bool SafeFileWriter::Commit() {
  if (!file_ && adopted_ && !temp_.empty()) {
    adopted_ = false;
    int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = !failed_ && fd >= 0 && fsync(fd) == 0;
    if (!ok) FailWith(FileStatus::SystemError(failed_ ? EIO : errno, target_));
    if (ok) {
      if (FileStatus may = MayReplace(target_, existing_); !may) ok = FailWith(may);
    }
    if (ok) NoteWrittenDescriptor(fd);
    if (fd >= 0) close(fd);
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) {
      NoteReplaced(target_);
      temp_.clear();
      CloseLock(lockFd_);
      return true;
    }
    if (ok) FailWith(FileStatus::SystemError(errno, target_));
    Discard();
    return false;
  }
  if (!file_) return FailWith(FileStatus::SystemError(EBADF, target_));
  bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
  if (!ok) FailWith(FileStatus::SystemError(failed_ && errno == 0 ? EIO : errno, target_));
  if (ok) NoteWrittenDescriptor(fileno(file_));
  const bool closed = std::fclose(file_) == 0;
  if (ok && !closed) ok = FailWith(FileStatus::SystemError(errno, target_));
  file_ = nullptr;
  if (ok) {
    if (FileStatus may = MayReplace(target_, existing_); !may) ok = FailWith(may);
  }
  if (ok && std::rename(temp_.c_str(), target_.c_str()) != 0) ok = FailWith(FileStatus::SystemError(errno, target_));
  if (ok) {
    NoteReplaced(target_);
    temp_.clear();
    CloseLock(lockFd_);
    return true;
  }
  Discard();
  return false;
}

void SafeFileWriter::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
  CloseLock(lockFd_);
}

PendingFileSet::~PendingFileSet() { Discard(); }

std::string PendingFileSet::Add(const std::string& targetPath, Existing existing) {
  if (targetPath.empty()) {
    status_ = FileStatus::Refused(Refusal::BadName, targetPath);
    return {};
  }
  // Two outputs of one set on one name would leave only the last of them.
  for (const Pending& entry : files_)
    if (SameTarget(entry.target, targetPath)) {
      status_ = FileStatus::Refused(Refusal::DuplicateTarget, targetPath);
      return {};
    }
  if (FileStatus may = MayReplace(targetPath, existing);
      !may && !(existing == Existing::IfWrittenHere && may.refusal == Refusal::TargetExists)) {
    status_ = may;
    return {};
  }
  std::string temp;
  const int fd = CreateTemporaryBeside(targetPath, temp);
  if (fd < 0) {
    status_ = FileStatus::SystemError(errno, targetPath);
    return {};
  }
  // The reserved file is ours: the writer the caller hands it to may fill it.
  NoteWrittenDescriptor(fd);
  // The descriptor stays open (and the temporary locked) until the set ends.
  files_.push_back({temp, targetPath, existing, fd});
  return temp;
}

bool PendingFileSet::Commit() {
  if (files_.empty()) {
    if (status_.ok()) status_ = FileStatus::Refused(Refusal::BadName, {});
    return false;
  }
  // Every file must be there and every target able to take it before the
  // first rename, so that the set lands whole or not at all.
  for (const Pending& entry : files_) {
    struct stat st {};
    if (stat(entry.temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !CanBeReplacedBy(entry.target, entry.temp)) {
      status_ = FileStatus::SystemError(errno ? errno : EIO, entry.target);
      Discard();
      return false;
    }
    if (FileStatus may = MayReplace(entry.target, entry.existing); !may) {
      status_ = may;
      Discard();
      return false;
    }
    if (fsync(entry.lock) != 0) {
      status_ = FileStatus::SystemError(errno, entry.target);
      Discard();
      return false;
    }
  }
  bool ok = true;
  for (Pending& entry : files_) {
    if (!ok) break;
    NoteWrittenDescriptor(entry.lock);
    if (std::rename(entry.temp.c_str(), entry.target.c_str()) == 0) {
      NoteReplaced(entry.target);
      entry.temp.clear();
    } else {
      status_ = FileStatus::SystemError(errno, entry.target);
      ok = false;
    }
  }
  Discard();
  return ok;
}

void PendingFileSet::Discard() {
  for (Pending& entry : files_) {
    if (!entry.temp.empty()) unlink(entry.temp.c_str());
    CloseLock(entry.lock);
  }
  files_.clear();
}

}  // namespace lentiva::platform
