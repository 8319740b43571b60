#include "platform/safe_file.h"

#include "platform/door_journal.h"
#include "platform/file_move.h"
#include "platform/same_target.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <memory>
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
// digits (the clean-up goes by the journals' identities, never by the name).
constexpr char kMarker[] = ".lvtmp-";
constexpr size_t kMarkerSize = sizeof kMarker - 1;
// A replaced file waiting aside under a name of its own carries this marker
// instead (of the same length).
constexpr char kKeptMarker[] = ".lvold-";
static_assert(sizeof kKeptMarker == sizeof kMarker);
constexpr size_t kRandomSize = 6;

// Puts back what a run killed on the way left in `folder` (its journals
// name the very files, so that nobody else's file of a like name is taken),
// once per folder and run.
void RecoverFolderOnce(const std::string& folder) {
  static std::mutex mutex;
  static std::set<std::string> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert(folder).second) return;
  }
  RecoverInterruptedWritesIn(folder);
}

// "." + name + marker + "XXXXXX" beside `targetPath`, the name shortened so
// that the whole stays within the file system's name limit.
std::string PatternFor(const std::string& targetPath, const char* marker) {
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
  return folder + "/." + name + marker + "XXXXXX";
}

// What a replaced file carries besides its bytes goes to the file that
// replaces it: its extended attributes (the desktop's tags and comments, its
// access list and security label where the system lets them be set), its
// owner and group where this user may give them, then its permissions.
void CopyWhatTheFileCarries(const std::string& target, int fd) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (fchown(fd, st.st_uid, st.st_gid) != 0) (void)fchown(fd, uid_t(-1), st.st_gid);
  ssize_t size = llistxattr(target.c_str(), nullptr, 0);
  if (size > 0 && size <= (1 << 20)) {
    std::vector<char> names(size_t(size) + 1, '\0');
    size = llistxattr(target.c_str(), names.data(), size_t(size));
    for (ssize_t at = 0; size > 0 && at < size;) {
      const std::string name(names.data() + at);
      at += ssize_t(name.size()) + 1;
      const bool copied = name.rfind("user.", 0) == 0 || name.rfind("system.posix_acl_", 0) == 0 ||
                          (name.rfind("security.", 0) == 0 && name != "security.capability");
      if (!copied) continue;
      const ssize_t length = lgetxattr(target.c_str(), name.c_str(), nullptr, 0);
      if (length < 0 || length > (1 << 20)) continue;
      std::vector<char> value(size_t(length) + 1);
      const ssize_t got = lgetxattr(target.c_str(), name.c_str(), value.data(), size_t(length));
      if (got >= 0) (void)fsetxattr(fd, name.c_str(), value.data(), size_t(got), 0);
    }
  }
}

// A file descriptor for a fresh temporary file beside the target, locked for
// as long as it (or a duplicate) is open and recorded in `journal`, with the
// permissions the target has (or a new file would get); -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath, DoorJournal& journal) {
  RecoverFolderOnce(FolderOf(target));
  const std::string pattern = TemporaryPatternFor(target);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  tempPath = name.data();
  journal.NoteTemporary(tempPath, fd);
  flock(fd, LOCK_EX | LOCK_NB);
  struct stat st {};
  // A replaced file keeps its permissions and what else it carries; a new one gets the usual ones.
  const bool replaces = stat(target.c_str(), &st) == 0;
  if (replaces) CopyWhatTheFileCarries(target, fd);
  fchmod(fd, replaces ? (st.st_mode & 07777) : NewFileMode());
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// True when the name `path` (a final link not followed) is the file open as `fd`.
bool Holds(const std::string& path, int fd) {
  struct stat at {}, open {};
  return fd >= 0 && lstat(path.c_str(), &at) == 0 && fstat(fd, &open) == 0 && SameFile(at, open);
}

bool SameOpenFile(int a, int b) {
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && SameFile(sa, sb);
}

// Holds the file or link at `path` without opening it for data: while held,
// its identity cannot pass to another file. -1 (errno set) when nothing is there.
int HoldName(const std::string& path) { return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); }

bool ExchangeNames(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// A free name beside `target` under the marker of replaced files kept aside
// (nothing is made there: the file moves to it with no-replace).
std::string KeptNameFor(const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string pattern = PatternFor(target, kKeptMarker);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[kRandomSize] = {};
    if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random))
      for (size_t i = 0; i < kRandomSize; ++i) random[i] = static_cast<unsigned char>(std::rand());
    std::string name = pattern.substr(0, pattern.size() - kRandomSize);
    for (unsigned char r : random) name += kLetters[r % (sizeof kLetters - 1)];
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) return name;
  }
  return {};
}

// Moves `from` to the kept name `to` without replacing anything (where the
// file system has neither no-replace nor links, by a plain rename to the
// name just found free).
bool MoveAside(const std::string& from, const std::string& to) {
  if (to.empty()) return false;
  switch (MoveFileNoReplace(from, to)) {
    case MoveResult::Moved: return true;
    case MoveResult::TargetExists: return false;
    case MoveResult::Failed: break;
  }
  const int error = errno;
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0 || lstat(to.c_str(), &st) == 0) return false;
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  errno = error;
  return false;
}

std::mutex& SeamMutex() {
  static std::mutex mutex;
  return mutex;
}

LandingTestSeam& Seam() {
  static LandingTestSeam seam;
  return seam;
}

thread_local bool inSeam = false;

// The test's stand-in for another program between the check and the rename
// (the door it may use meanwhile does not call it again).
void RunSeam(const std::string& to) {
  if (inSeam) return;
  std::function<void(const std::string&)> run;
  {
    std::lock_guard<std::mutex> lock(SeamMutex());
    run = Seam().beforeRename;
  }
  if (!run) return;
  inSeam = true;
  run(to);
  inSeam = false;
}

// A test's kill point: each step of a landing where names stand half changed.
void RunStep(const std::string& to) {
  std::function<void(const std::string&)> run;
  {
    std::lock_guard<std::mutex> lock(SeamMutex());
    run = Seam().step;
  }
  if (run && !inSeam) run(to);
}

bool ExchangeRefusedForTests() {
  std::lock_guard<std::mutex> lock(SeamMutex());
  return Seam().noExchange;
}

// A sync as the disk answers it; a test's failure in its place.
int SyncFile(int fd) {
  int injected = 0;
  {
    std::lock_guard<std::mutex> lock(SeamMutex());
    injected = Seam().syncError;
  }
  if (injected) {
    errno = injected;
    return -1;
  }
  return fsync(fd);
}

int RenameErrorForTests() {
  std::lock_guard<std::mutex> lock(SeamMutex());
  return Seam().renameError;
}

bool ExchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == ENOTSUP; }

void CloseHeld(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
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

std::string TemporaryPatternFor(const std::string& targetPath) { return PatternFor(targetPath, kMarker); }

bool FileCanTakePlaceOf(const std::string& targetPath) {
  return !targetPath.empty() && CanBeReplacedBy(targetPath, targetPath);
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void SetLandingTestSeam(LandingTestSeam seam) {
  std::lock_guard<std::mutex> lock(SeamMutex());
  Seam() = std::move(seam);
}

// ---- Landing ---------------------------------------------------------------------

Landing::Landing(std::string from, std::string to, Existing rule, int fromFd)
    : from_(std::move(from)), to_(std::move(to)), rule_(rule), fromFd_(fromFd) {}

Landing::~Landing() {
  if (state_ == State::New || state_ == State::Replaced) Settle();
  EndOwnJournal();
  CloseHeld(source_);
  CloseHeld(held_);
}

void Landing::UseJournal(DoorJournal* journal, bool temporary) {
  journal_ = journal;
  temporary_ = temporary;
}

void Landing::EndOwnJournal() {
  if (!ownJournal_) return;
  if (stuck_)
    ownJournal_->Leave();
  else
    ownJournal_->End();
  ownJournal_.reset();
}

FileStatus Landing::Check() {
  CloseHeld(source_);
  CloseHeld(held_);
  state_ = State::Done;
  plannedBySet_ = false;
  source_ = HoldName(from_);
  if (source_ < 0) return FileStatus::SystemError(errno, to_);
  if (fromFd_ >= 0 && !SameOpenFile(source_, fromFd_)) return FileStatus::SystemError(ENOENT, to_);
  // The rule is asked of the file held, so that the file landing replaces
  // is the one the rule allowed; a name that changed while it was asked is
  // asked about again.
  for (int attempt = 0;; ++attempt) {
    held_ = HoldName(to_);
    const int holdError = held_ < 0 ? errno : 0;
    const FileStatus may = MayReplace(to_, rule_);
    if (!may) {
      CloseHeld(held_);
      return may;
    }
    if (held_ < 0 && holdError != ENOENT) return FileStatus::SystemError(holdError, to_);
    struct stat now {};
    const bool there = lstat(to_.c_str(), &now) == 0;
    if (!there && held_ < 0) break;
    if (there && Holds(to_, held_)) break;
    CloseHeld(held_);
    if (attempt == 2) return FileStatus::Refused(Refusal::TargetExists, to_);
  }
  // Two names of one file: a rename would do nothing, and settling would
  // then remove the file under its first name.
  if (SameOpenFile(held_, source_)) return FileStatus::Refused(Refusal::SameFile, to_);
  // A folder never takes the place of a file (as rename itself refuses).
  struct stat sourceInfo {};
  if (held_ >= 0 && fstat(source_, &sourceInfo) == 0 && S_ISDIR(sourceInfo.st_mode))
    return FileStatus::SystemError(ENOTDIR, to_);
  if (replaces_ >= 0) {
    if (held_ < 0) return FileStatus::SystemError(ENOENT, to_);
    if (!SameOpenFile(held_, replaces_)) return FileStatus::Refused(Refusal::TargetExists, to_);
  }
  keptName_ = held_ >= 0 ? KeptNameFor(to_) : std::string();
  if (held_ >= 0 && keptName_.empty()) return FileStatus::SystemError(errno ? errno : EEXIST, to_);
  state_ = State::Checked;
  return FileStatus::Ok();
}

JournalLanding Landing::Planned() const {
  JournalLanding l;
  l.from = from_;
  l.to = to_;
  l.incoming = IdentityOfOpenFile(source_);
  if (held_ >= 0) {
    l.old = IdentityOfOpenFile(held_);
    l.aside = keptName_;
  }
  l.temporary = temporary_;
  return l;
}

bool Landing::CameOutAllowed(const std::string& path) {
  if (Holds(path, held_)) return true;
  // Under its own rule a file of this run's (or any in the private folders)
  // may be replaced even when it is not the one checked.
  if (rule_.rule() != Existing::IfWrittenHere || replaces_ >= 0) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!WrittenHere(path) && !InPrivateFolder(to_)) return false;
  CloseHeld(held_);
  held_ = HoldName(path);
  return held_ >= 0;
}

void Landing::KeepStuck(const std::string& path) {
  // Whatever could not go back waits under a kept name, never at a temporary's.
  stuck_ = true;
  MoveAside(path, KeptNameFor(to_));
}

FileStatus Landing::LandNew() {
  state_ = State::Done;
  switch (MoveFileNoReplace(from_, to_)) {
    case MoveResult::Moved: state_ = State::New; return FileStatus::Ok();
    case MoveResult::TargetExists: return FileStatus::Refused(Refusal::TargetExists, to_);
    case MoveResult::Failed: break;
  }
  return FileStatus::SystemError(errno, to_);
}

FileStatus Landing::Land() {
  if (state_ != State::Checked) return FileStatus::SystemError(EINVAL, to_);
  RunSeam(to_);
  RunStep(to_);
  if (const int error = RenameErrorForTests()) return FileStatus::SystemError(error, to_);
  if (held_ < 0) return LandNew();
  // A single landing writes down where the old file will wait before it moves it.
  if (!plannedBySet_) {
    DoorJournal* journal = journal_;
    if (!journal) {
      ownJournal_ = std::make_unique<DoorJournal>();
      journal = ownJournal_.get();
    }
    journal->Plan({Planned()});
  }
  if (ExchangeRefusedForTests()) return LandAside();
  if (ExchangeNames(from_, to_)) {
    if (!CameOutAllowed(from_)) {
      // Another file had taken the name since the check: it goes back.
      state_ = State::Done;
      if (!ExchangeNames(from_, to_)) KeepStuck(from_);
      return FileStatus::Refused(Refusal::TargetExists, to_);
    }
    RunStep(to_);
    // The old file waits under a kept name; where it cannot move, at the
    // temporary's (the journal knows it there too).
    aside_ = MoveAside(from_, keptName_) ? keptName_ : from_;
    state_ = State::Replaced;
    RunStep(to_);
    return FileStatus::Ok();
  }
  const int error = errno;
  if (error == ENOENT) {
    // The file checked has gone: the name is free again, as far as anyone knows.
    CloseHeld(held_);
    return LandNew();
  }
  if (ExchangeUnsupported(error)) return LandAside();
  state_ = State::Done;
  return FileStatus::SystemError(error, to_);
}

// Where the file system cannot exchange two names: the file there moves to
// its kept name, is checked there, and the new file takes the freed name
// with no-replace.
FileStatus Landing::LandAside() {
  state_ = State::Done;
  if (!MoveAside(to_, keptName_)) {
    const int error = errno;
    struct stat st {};
    if (lstat(to_.c_str(), &st) == 0 || error != ENOENT) return FileStatus::SystemError(error ? error : EEXIST, to_);
    CloseHeld(held_);
    return LandNew();
  }
  // Whatever goes back wrongly stays under its kept name, never lost.
  if (!CameOutAllowed(keptName_)) {
    if (MoveFileNoReplace(keptName_, to_) != MoveResult::Moved) stuck_ = true;
    return FileStatus::Refused(Refusal::TargetExists, to_);
  }
  RunStep(to_);
  switch (MoveFileNoReplace(from_, to_)) {
    case MoveResult::Moved:
      aside_ = keptName_;
      state_ = State::Replaced;
      RunStep(to_);
      return FileStatus::Ok();
    case MoveResult::TargetExists:
      // Another file took the freed name: it stays, and so does the old one, aside.
      stuck_ = true;
      return FileStatus::Refused(Refusal::TargetExists, to_);
    case MoveResult::Failed: break;
  }
  const int error = errno;
  if (MoveFileNoReplace(keptName_, to_) != MoveResult::Moved) stuck_ = true;
  return FileStatus::SystemError(error, to_);
}

FileStatus Landing::Undo() {
  const State was = state_;
  state_ = State::Done;
  if (was == State::New) {
    // The new file goes back to its first name; one that took its place since is not ours to move.
    if (Holds(to_, source_) && MoveFileNoReplace(to_, from_) != MoveResult::Moved) {
      stuck_ = true;
      return FileStatus::SystemError(errno, to_);
    }
    return FileStatus::Ok();
  }
  if (was != State::Replaced) return FileStatus::Ok();
  if (!ExchangeRefusedForTests() && ExchangeNames(aside_, to_)) {
    if (Holds(aside_, source_)) {
      // The new file back at its first name (it is there already when it never left it).
      if (aside_ != from_ && MoveFileNoReplace(aside_, from_) != MoveResult::Moved) {
        stuck_ = true;
        return FileStatus::SystemError(errno, from_);
      }
      return FileStatus::Ok();
    }
    // Another file had taken the new one's place: it keeps the name, and the
    // old file waits under a name of its own.
    ExchangeNames(aside_, to_);
    if (aside_ == from_) KeepStuck(from_);
    stuck_ = true;
    return FileStatus::Refused(Refusal::TargetExists, to_);
  }
  if (!Holds(to_, source_)) {
    stuck_ = true;
    return FileStatus::Refused(Refusal::TargetExists, to_);
  }
  if (aside_ == from_ || MoveFileNoReplace(to_, from_) != MoveResult::Moved ||
      MoveFileNoReplace(aside_, to_) != MoveResult::Moved) {
    stuck_ = true;
    return FileStatus::SystemError(errno, to_);
  }
  return FileStatus::Ok();
}

void Landing::Settle() {
  // A temporary of another writer's that this file replaced is this file now.
  if (state_ == State::New || state_ == State::Replaced) DoorJournal::NoteLandedAt(to_, source_);
  if (state_ == State::Replaced && Holds(aside_, held_)) {
    ::unlink(aside_.c_str());
    RunStep(to_);
  }
  state_ = State::Done;
  EndOwnJournal();
}

// ---- SafeFileWriter ------------------------------------------------------------------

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
  const int fd = CreateTemporaryBeside(target_, temp_, journal_);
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

bool SafeFileWriter::RewriteChildStart(const void* data, size_t size) {
  if (!adopted_ || file_ || temp_.empty() || failed_) return false;
  const int fd = open(temp_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  bool ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) >= size;
  int error = fd < 0 ? errno : EIO;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t done = 0; ok && done < size;) {
    const ssize_t put = pwrite(fd, bytes + done, size - done, off_t(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : EIO;
      ok = false;
      break;
    }
    done += size_t(put);
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok) return true;
  failed_ = true;
  FailWith(FileStatus::SystemError(error, target_));
  return false;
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
    if (failed_) {
      FailWith(FileStatus::SystemError(EIO, target_));
      Discard();
      return false;
    }
    if (LandTemporary(true)) return true;
    Discard();
    return false;
  }
  if (!file_) return FailWith(FileStatus::SystemError(EBADF, target_));
  bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) && SyncFile(fileno(file_)) == 0;
  if (!ok) FailWith(FileStatus::SystemError(failed_ && errno == 0 ? EIO : errno, target_));
  if (ok) NoteWrittenDescriptor(fileno(file_));
  const bool closed = std::fclose(file_) == 0;
  if (ok && !closed) ok = FailWith(FileStatus::SystemError(errno, target_));
  file_ = nullptr;
  if (ok) ok = LandTemporary(false);
  if (ok) return true;
  Discard();
  return false;
}

// Lands whatever is at the temporary's name: the file written through the
// stream (synced already unless another program wrote it), or one that
// another program or a writer of the caller's own put there in its place
// (synced here, and noted as this run's).
bool SafeFileWriter::LandTemporary(bool writtenElsewhere) {
  const int fd = open(temp_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    FailWith(FileStatus::SystemError(fd < 0 ? errno : EIO, target_));
    if (fd >= 0) close(fd);
    return false;
  }
  if (writtenElsewhere || !SameOpenFile(fd, lockFd_)) {
    if (SyncFile(fd) != 0) {
      FailWith(FileStatus::SystemError(errno, target_));
      close(fd);
      return false;
    }
    NoteWrittenDescriptor(fd);
  }
  Landing landing(temp_, target_, existing_, fd);
  landing.UseJournal(&journal_, true);
  if (replaces_ >= 0) landing.ReplaceOnly(replaces_);
  FileStatus status = landing.Check();
  close(fd);  // the landing holds the file from its check on
  if (status) status = landing.Land();
  if (!status) {
    if (landing.Stuck()) stuck_ = true;
    return FailWith(status);
  }
  landing.Settle();
  temp_.clear();
  CloseLock(lockFd_);
  journal_.End();
  return true;
}

void SafeFileWriter::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    // A temporary that cannot go stays in the journal for a later run's
    // clean-up; after a landing that could not put everything back, its name
    // may hold another file, which that clean-up tells apart.
    if (stuck_ || (unlink(temp_.c_str()) != 0 && errno != ENOENT)) stuck_ = true;
    temp_.clear();
  }
  CloseLock(lockFd_);
  if (stuck_)
    journal_.Leave();
  else
    journal_.End();
  stuck_ = false;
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
  const int fd = CreateTemporaryBeside(targetPath, temp, journal_);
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
  // What the caller left at each temporary's name (a writer of its own may
  // have replaced the reserved file) is what lands.
  std::vector<int> written;
  auto fail = [this, &written](FileStatus why) {
    for (int& fd : written) CloseLock(fd);
    status_ = std::move(why);
    Discard();
    return false;
  };
  // Every file is synced first, so that each check is followed by its rename
  // closely, not by the syncs of the others.
  for (const Pending& entry : files_) {
    written.push_back(open(entry.temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (written.back() < 0 || fstat(written.back(), &st) != 0 || !S_ISREG(st.st_mode) || SyncFile(written.back()) != 0)
      return fail(FileStatus::SystemError(errno ? errno : EIO, entry.target));
  }
  // Every file must be there and every target able to take it before the
  // first rename.
  std::vector<std::unique_ptr<Landing>> landings;
  for (size_t i = 0; i < files_.size(); ++i) {
    const Pending& entry = files_[i];
    errno = 0;
    if (!CanBeReplacedBy(entry.target, entry.temp)) return fail(FileStatus::SystemError(errno ? errno : EIO, entry.target));
    landings.push_back(std::make_unique<Landing>(entry.temp, entry.target, entry.existing, written[i]));
    if (FileStatus checked = landings.back()->Check(); !checked) return fail(checked);
  }
  for (int& fd : written) {
    NoteWrittenDescriptor(fd);
    CloseLock(fd);  // each landing holds its own file from the check on
  }
  // Where every file comes from and where each old one will wait are written
  // down before the first rename, so that a run killed halfway is put back.
  std::vector<JournalLanding> plan;
  for (auto& landing : landings) {
    landing->UseJournal(&journal_, true);
    plan.push_back(landing->Planned());
  }
  journal_.Plan(plan);
  for (auto& landing : landings) landing->PlannedBySet();
  // Each replaced target waits aside until every file has landed, and goes
  // back when one cannot: the set lands whole or not at all.
  for (size_t i = 0; i < landings.size(); ++i) {
    if (FileStatus landed = landings[i]->Land(); !landed) {
      if (landings[i]->Stuck()) stuck_ = true;
      for (size_t j = i; j-- > 0;) {
        landings[j]->Undo();
        if (landings[j]->Stuck()) stuck_ = true;
      }
      return fail(landed);
    }
  }
  journal_.Settling();
  for (size_t i = 0; i < landings.size(); ++i) {
    landings[i]->Settle();
    files_[i].temp.clear();
  }
  Discard();
  return true;
}

void PendingFileSet::Discard() {
  for (Pending& entry : files_) {
    if (!entry.temp.empty() && !stuck_ && unlink(entry.temp.c_str()) != 0 && errno != ENOENT) stuck_ = true;
    CloseLock(entry.lock);
  }
  files_.clear();
  // What could not be put back or removed stays in the journal for a later run.
  if (stuck_)
    journal_.Leave();
  else
    journal_.End();
  stuck_ = false;
}

}  // namespace lentiva::platform
