#include "platform/file_door.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "platform/desktop_trash.h"
#include "platform/file_move.h"
#include "platform/private_dir.h"
#include "platform/safe_file.h"

namespace lentiva::platform {
namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The files this run wrote, by identity: a file someone else put in the same
// place since is a different file and so not ours. The inode number alone can
// come back for a new file once the old one is removed; its birth time (where
// the file system keeps one) tells the two apart.
using Identity = std::tuple<dev_t, ino_t, int64_t, uint32_t>;

struct Registry {
  std::mutex mutex;
  std::set<Identity> files;
  std::set<std::string> agreed;  // resolved paths the user agreed to have replaced
};

Registry& Written() {
  static Registry registry;
  return registry;
}

// The identity of the regular file at `path` (relative to `dirFd`), or of the
// open file `fd` itself when `path` is empty.
bool IdentityOf(int fd, const char* path, Identity& id) {
  struct statx sx {};
  const int flags = path[0] ? AT_SYMLINK_NOFOLLOW : AT_EMPTY_PATH;
  if (statx(fd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0 || !S_ISREG(sx.stx_mode)) return false;
  const bool birth = (sx.stx_mask & STATX_BTIME) != 0;
  id = Identity(makedev(sx.stx_dev_major, sx.stx_dev_minor), ino_t(sx.stx_ino), birth ? sx.stx_btime.tv_sec : 0,
                birth ? sx.stx_btime.tv_nsec : 0);
  return true;
}

void NoteIdentity(const Identity& id) {
  Registry& r = Written();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.files.insert(id);
}

bool IsNotedPath(const std::string& path) {
  Identity id;
  if (path.empty() || !IdentityOf(AT_FDCWD, path.c_str(), id)) return false;
  Registry& r = Written();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.files.count(id) != 0;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(FolderOf(path).c_str(), buffer)) return path;
  std::string folder = buffer;
  if (folder != "/") folder += '/';
  return folder + NameOf(path);
}

namespace {

const char* ErrorText(int error) {
  switch (error) {
    case ENOSPC: return "le disque est plein";
    case EDQUOT: return "le quota du disque est dépassé";
    case EACCES:
    case EPERM: return "accès refusé";
    case EROFS: return "le support est en lecture seule";
    case ENOENT: return "fichier ou dossier introuvable";
    case EISDIR: return "c'est un dossier";
    case ENOTDIR: return "un élément du chemin n'est pas un dossier";
    case ENAMETOOLONG: return "le nom est trop long";
    case EEXIST: return "le fichier existe déjà";
    case EFBIG: return "le fichier est trop grand";
    case EIO: return "erreur d'entrée-sortie";
    case EXDEV: return "le déplacement entre ces disques est impossible";
    case ENOMEM: return "mémoire insuffisante";
    default: return nullptr;
  }
}

bool WriteAll(int fd, const void* data, size_t size, int& error) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Clears O_NONBLOCK on a descriptor opened with it to avoid waiting on a FIFO.
void MakeBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

// ---- FileStatus ---------------------------------------------------------------

FileStatus FileStatus::SystemError(int errorNumber, std::string path) {
  FileStatus s;
  s.error = errorNumber ? errorNumber : EIO;
  s.path = std::move(path);
  return s;
}

FileStatus FileStatus::Refused(Refusal why, std::string path) {
  FileStatus s;
  s.refusal = why;
  s.path = std::move(path);
  return s;
}

std::string FileStatus::Text() const {
  const std::string name = "« " + path + " »";
  switch (refusal) {
    case Refusal::None: break;
    case Refusal::TargetExists: return name + " existe déjà et n'a pas été remplacé.";
    case Refusal::NotRegularFile: return name + " n'est pas un fichier ordinaire.";
    case Refusal::DuplicateTarget: return "Deux fichiers à écrire portent le même nom : " + name + ".";
    case Refusal::OutsidePrivate: return name + " n'est pas un fichier temporaire du programme.";
    case Refusal::NotPartial: return name + " n'est pas un téléchargement partiel du programme.";
    case Refusal::BadName: return "Nom de fichier incorrect : " + name + ".";
    case Refusal::SameFile: return name + " est un autre nom du même fichier : rien n'a été déplacé.";
    case Refusal::Kept: return name + " est gardé tel quel.";
    case Refusal::Link: return name + " est un lien symbolique : ni le lien ni le fichier qu'il désigne n'ont été modifiés.";
    case Refusal::Busy: return name + " est en cours de téléchargement.";
    case Refusal::Changed: return name + " n'est plus le fichier dont il était question : il est gardé tel quel.";
    case Refusal::PartialChanged:
      return name + " a changé pendant le téléchargement (un autre fichier ou une autre taille) : il n'a été ni repris ni placé.";
  }
  if (error == 0) return {};
  const char* text = ErrorText(error);
  return name + " : " + (text ? std::string(text) : std::string(std::strerror(error))) + ".";
}

// ---- The run's own files --------------------------------------------------------

bool WrittenHere(const std::string& path) { return IsNotedPath(path); }

void NoteWrittenHere(const std::string& path) {
  Identity id;
  if (!path.empty() && IdentityOf(AT_FDCWD, path.c_str(), id)) NoteIdentity(id);
}

bool InPrivateFolder(const std::string& path) {
  const std::string base = PrivateTempBase();  // ends with "/"
  if (base.empty() || path.empty()) return false;
  char resolvedBase[PATH_MAX];
  const std::string baseReal = realpath(base.c_str(), resolvedBase) ? std::string(resolvedBase) + "/" : base;
  const std::string real = ResolvedPath(path);
  return real.size() > baseReal.size() && real.compare(0, baseReal.size(), baseReal) == 0;
}

// What an asking rule was told: each file asked about (held, so that its
// identity stays its own) with its answer. One rule may serve a whole
// command's files, so every answer is kept until the rule ends.
struct Existing::Question {
  struct Answer {
    int held = -1;
    bool yes = false;
  };
  ReplaceQuestion ask;
  std::mutex mutex;
  std::map<std::string, Answer> answers;  // by the file's resolved path
  ~Question() {
    for (auto& [path, answer] : answers)
      if (answer.held >= 0) ::close(answer.held);
  }
};

Existing Existing::Ask(ReplaceQuestion question, Rule otherwise) {
  Existing rule(otherwise);
  rule.question_ = std::make_shared<Question>();
  rule.question_->ask = std::move(question);
  return rule;
}

namespace {

// Replaceable, and whether anything stands there at all.
FileStatus ReplaceableAt(const std::string& path, bool& there) {
  there = false;
  const std::string name = NameOf(path);
  if (path.empty() || name.empty() || name == "." || name == "..") return FileStatus::Refused(Refusal::BadName, path);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return FileStatus::Ok();
    return FileStatus::SystemError(errno, path);
  }
  there = true;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return FileStatus::Refused(Refusal::NotRegularFile, path);
  return FileStatus::Ok();
}

bool NameHolds(const std::string& path, int fd) {
  struct stat at {}, held {};
  return lstat(path.c_str(), &at) == 0 && fstat(fd, &held) == 0 && at.st_dev == held.st_dev && at.st_ino == held.st_ino;
}

}  // namespace

FileStatus Replaceable(const std::string& path) {
  bool there = false;
  return ReplaceableAt(path, there);
}

FileStatus MayReplace(const std::string& path, const Existing& existing) {
  bool there = false;
  if (FileStatus can = ReplaceableAt(path, there); !can || !there) return can;
  switch (existing.rule()) {
    case Existing::Agreed: return FileStatus::Ok();
    case Existing::IfWrittenHere:
      if (IsNotedPath(path) || InPrivateFolder(path)) return FileStatus::Ok();
      break;
    case Existing::Refuse: break;
  }
  if (!existing.question_) return FileStatus::Refused(Refusal::TargetExists, path);
  Existing::Question& q = *existing.question_;
  const std::string resolved = ResolvedPath(path);
  std::unique_lock<std::mutex> lock(q.mutex);
  if (auto asked = q.answers.find(resolved); asked != q.answers.end()) {
    // The answer was about that file: another one in its place was not asked about.
    if (!NameHolds(path, asked->second.held)) return FileStatus::Refused(Refusal::TargetExists, path);
    return asked->second.yes ? FileStatus::Ok() : FileStatus::Refused(Refusal::Kept, path);
  }
  const int held = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held < 0) return errno == ENOENT ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
  // The question may take its time (a box on the user-interface thread).
  lock.unlock();
  const bool yes = q.ask && q.ask(path);
  lock.lock();
  Existing::Question::Answer& answer = q.answers[resolved];
  if (answer.held >= 0) ::close(answer.held);  // asked twice at once: the later answer stands
  answer.held = held;
  answer.yes = yes;
  return yes ? FileStatus::Ok() : FileStatus::Refused(Refusal::Kept, path);
}

void NoteWrittenDescriptor(int fd) {
  Identity id;
  if (fd >= 0 && IdentityOf(fd, "", id)) NoteIdentity(id);
}

// ---- Reading ----------------------------------------------------------------------

int OpenDescriptorForReading(const std::string& path, FileStatus* status) {
  if (path.empty()) {
    if (status) *status = FileStatus::Refused(Refusal::BadName, path);
    return -1;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (status) *status = FileStatus::SystemError(errno, path);
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    if (status)
      *status = S_ISREG(st.st_mode) || st.st_mode == 0 ? FileStatus::SystemError(error, path)
                                                       : FileStatus::Refused(Refusal::NotRegularFile, path);
    return -1;
  }
  MakeBlocking(fd);
  if (status) *status = FileStatus::Ok();
  return fd;
}

std::FILE* OpenForReading(const std::string& path, FileStatus* status) {
  const int fd = OpenDescriptorForReading(path, status);
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    if (status) *status = FileStatus::SystemError(errno, path);
    ::close(fd);
  }
  return file;
}

FileStatus ReadWholeFile(const std::string& path, std::string& out, uint64_t limit) {
  out.clear();
  FileStatus status;
  const int fd = OpenDescriptorForReading(path, &status);
  if (fd < 0) return status;
  struct stat st {};
  if (fstat(fd, &st) == 0 && uint64_t(st.st_size) > limit) {
    ::close(fd);
    return FileStatus::SystemError(EFBIG, path);
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      out.clear();
      return FileStatus::SystemError(error, path);
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > limit) {  // grew while being read
      ::close(fd);
      out.clear();
      return FileStatus::SystemError(EFBIG, path);
    }
    out.append(buffer, size_t(n));
  }
  ::close(fd);
  return FileStatus::Ok();
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// ---- Writing --------------------------------------------------------------------------

FileStatus WriteWholeFile(const std::string& path, const void* data, size_t size, Existing existing) {
  SafeFileWriter writer(path, existing);
  if (!writer.Open() || !writer.Write(data, size) || !writer.Commit()) return writer.Status();
  return FileStatus::Ok();
}

namespace {

// Copies what is left of `in` into the writer and commits it; closes `in`
// (after the commit, which may have to know the file read).
// A failed writer removes its temporary file and leaves its target as it was.
FileStatus CopyRestAndCommit(int in, const std::string& inPath, SafeFileWriter& writer) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const FileStatus status = FileStatus::SystemError(errno, inPath);
      ::close(in);
      return status;
    }
    if (n == 0) break;
    if (!writer.Write(buffer, size_t(n))) {
      ::close(in);
      return writer.Status();
    }
  }
  const bool committed = writer.Commit();
  ::close(in);
  if (!committed) return writer.Status();
  return FileStatus::Ok();
}

}  // namespace

FileStatus RewriteFileStart(const std::string& path, const void* data, size_t size, Existing existing) {
  // A change in place is made to the file named, never through a link to
  // another: the link would be replaced by a file, or the file it names changed.
  struct stat named {};
  if (!path.empty() && lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode))
    return FileStatus::Refused(Refusal::Link, path);
  FileStatus status;
  const int in = OpenDescriptorForReading(path, &status);
  if (in < 0) return status;
  SafeFileWriter writer(path, existing);
  // The new start goes onto the file read, never onto one put there meanwhile.
  writer.ReplaceOnly(in);
  if (!writer.Open() || !writer.Write(data, size)) {
    ::close(in);
    return writer.Status();
  }
  if (::lseek(in, off_t(size), SEEK_SET) < 0) {
    status = FileStatus::SystemError(errno, path);
    ::close(in);
    return status;
  }
  return CopyRestAndCommit(in, path, writer);
}

// ---- Moving, copying, removing ---------------------------------------------------

FileStatus MoveFile(const std::string& from, const std::string& to, Existing existing) {
  struct stat source {};
  if (from.empty() || lstat(from.c_str(), &source) != 0) return FileStatus::SystemError(from.empty() ? ENOENT : errno, from);
  // One name spelled twice: the file already has the name asked for.
  if (ResolvedPath(from) == ResolvedPath(to)) return FileStatus::Ok();
  // Another name of the same file: a rename would do nothing and say it
  // moved. A link moved onto the file it leads to would take that file's
  // place and lose it.
  struct stat target {}, led {};
  if (lstat(to.c_str(), &target) == 0) {
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino)
      return FileStatus::Refused(Refusal::SameFile, to);
    if (S_ISLNK(source.st_mode) && stat(from.c_str(), &led) == 0 && led.st_dev == target.st_dev &&
        led.st_ino == target.st_ino)
      return FileStatus::Refused(Refusal::SameFile, to);
  }
  Landing landing(from, to, existing);
  FileStatus status = landing.Check();
  if (status) status = landing.Land();
  if (status) {
    landing.Settle();
    return FileStatus::Ok();
  }
  if (status.error != EXDEV) return status;
  // Across file systems: a whole copy, then the source goes.
  if (!S_ISREG(source.st_mode)) return FileStatus::SystemError(EXDEV, to);
  const bool targetThere = lstat(to.c_str(), &target) == 0;
  const bool wasOurs = IsNotedPath(from);
  FileStatus copied = CopyFile(from, to, existing);
  if (!copied) return copied;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    // One file under two names would surprise the user at its next change;
    // but a copy that already took the place of a target stays (that target is
    // gone), so that the move never loses both.
    if (!wasOurs && !targetThere) ::unlink(to.c_str());
    return FileStatus::SystemError(error, from);
  }
  return FileStatus::Ok();
}

FileStatus CopyFile(const std::string& from, const std::string& to, Existing existing) {
  if (ResolvedPath(from) == ResolvedPath(to)) return FileStatus::Refused(Refusal::DuplicateTarget, to);
  FileStatus status;
  const int in = OpenDescriptorForReading(from, &status);
  if (in < 0) return status;
  SafeFileWriter writer(to, existing);
  if (!writer.Open()) {
    ::close(in);
    return writer.Status();
  }
  return CopyRestAndCommit(in, from, writer);
}

FileStatus RemoveFile(const std::string& path) {
  struct stat st {};
  if (path.empty()) return FileStatus::Refused(Refusal::BadName, path);
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
  if (S_ISDIR(st.st_mode)) return FileStatus::Refused(Refusal::NotRegularFile, path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return FileStatus::SystemError(errno, path);
  return FileStatus::Ok();
}

FileStatus MakeLink(const std::string& target, const std::string& path) {
  if (path.empty() || target.empty()) return FileStatus::Refused(Refusal::BadName, path);
  if (::symlink(target.c_str(), path.c_str()) == 0) return FileStatus::Ok();
  // Whatever stands at the name is kept.
  return errno == EEXIST ? FileStatus::Refused(Refusal::TargetExists, path) : FileStatus::SystemError(errno, path);
}

FileStatus MoveToTrash(const std::string& path) { return MoveToDesktopTrash(path); }

FileStatus RemoveOwnFile(const std::string& path) {
  if (!InPrivateFolder(path)) return FileStatus::Refused(Refusal::OutsidePrivate, path);
  return RemoveFile(path);
}

FileStatus RemoveOwnTree(const std::string& path) {
  if (!InPrivateFolder(path)) return FileStatus::Refused(Refusal::OutsidePrivate, path);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
  if (!RemoveTreeNoFollow(path)) return FileStatus::SystemError(errno, path);
  return FileStatus::Ok();
}

FileStatus RemoveWrittenHere(const std::string& path) {
  struct stat st {};
  if (path.empty()) return FileStatus::Refused(Refusal::BadName, path);
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? FileStatus::Ok() : FileStatus::SystemError(errno, path);
  if (!IsNotedPath(path) && !InPrivateFolder(path))
    return FileStatus::Refused(Refusal::TargetExists, path);
  return RemoveFile(path);
}

FileStatus MakeFolder(const std::string& path) {
  if (path.empty()) return FileStatus::Refused(Refusal::BadName, path);
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    const size_t next = path.find('/', pos + 1);
    partial = path.substr(0, next);
    pos = next;
    if (partial.empty() || partial == "/") continue;
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return FileStatus::SystemError(errno, partial);
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return FileStatus::SystemError(errno, path);
  if (!S_ISDIR(st.st_mode)) return FileStatus::SystemError(ENOTDIR, path);
  return FileStatus::Ok();
}

// ---- Partial downloads -------------------------------------------------------------

PartialDownload::PartialDownload(std::string targetPath)
    : target_(std::move(targetPath)), partial_(PartialPathFor(target_)) {}

PartialDownload::~PartialDownload() {
  Keep();
  if (own_ >= 0) ::close(own_);
}

std::string PartialDownload::PartialPathFor(const std::string& targetPath) {
  if (targetPath.empty()) return {};
  const std::string folder = FolderOf(targetPath);
  std::string name = NameOf(targetPath);
  constexpr char kSuffix[] = ".lvpart";
  const size_t room = NAME_MAX - 1 - (sizeof kSuffix - 1);
  if (name.size() > room) {
    // A long name keeps a digest of the whole, so two long names never share one partial file.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016zx", std::hash<std::string>{}(name));
    size_t cut = room - 17;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name = name.substr(0, cut) + "-" + digest;
  }
  return (folder == "/" ? std::string() : folder) + "/." + name + kSuffix;
}

namespace {

// A partial file of the program's: a regular file of this user's, with no
// other name that a write to it would change too.
bool OwnPartial(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1; }

bool SameOpenFile(int a, int b) {
  struct stat sa {}, sb {};
  return a >= 0 && b >= 0 && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool SameFileAs(int fd, const std::string& path) {
  struct stat held {}, at {};
  return fd >= 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &at) == 0 && held.st_dev == at.st_dev &&
         held.st_ino == at.st_ino;
}

}  // namespace

void PartialDownload::Own(int fd) {
  if (own_ >= 0) ::close(own_);
  own_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

void PartialDownload::Unlock() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  sized_ = false;
}

// Locks the regular file open as `fd` (any mode, O_PATH too) for this object,
// unless it holds that file's lock already; false (busy_ set) when another
// download holds it. The name must still hold the file once it is locked (a
// download that held it may have landed it at its target meanwhile).
bool PartialDownload::LockHeld(int fd) {
  busy_ = false;
  if (lock_ >= 0 && SameOpenFile(lock_, fd) && SameFileAs(lock_, partial_)) return true;
  Unlock();
  const int l = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (l < 0 || !SameOpenFile(l, fd)) {
    if (l >= 0) ::close(l);
    return false;
  }
  if (flock(l, LOCK_EX | LOCK_NB) != 0) {
    busy_ = errno == EWOULDBLOCK;
    ::close(l);
    return false;
  }
  if (!SameFileAs(l, partial_)) {
    ::close(l);
    return false;
  }
  lock_ = l;
  return true;
}

uint64_t PartialDownload::ResumableSize() {
  sized_ = false;
  busy_ = false;
  if (partial_.empty()) return 0;
  // Held without opening it for data, so that nothing (a device) is woken.
  const int fd = ::open(partial_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    Unlock();
    return 0;
  }
  struct stat st {};
  const bool ours = fstat(fd, &st) == 0 && OwnPartial(st) && LockHeld(fd) && fstat(lock_, &st) == 0;
  if (ours) {
    Own(fd);
    measured_ = uint64_t(st.st_size);
    sized_ = true;
  }
  ::close(fd);
  return ours ? measured_ : 0;
}

FileStatus PartialDownload::Open(bool resume) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (partial_.empty()) return FileStatus::Refused(Refusal::BadName, target_);
  // Never through a link, never waiting on a FIFO, never anybody else's file;
  // a resume only of the file measured, never a new one.
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (resume ? O_APPEND : O_CREAT);
  const int fd = ::open(partial_.c_str(), flags, 0600);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return FileStatus::Refused(Refusal::NotPartial, partial_);
    if (resume && errno == ENOENT) return FileStatus::Refused(Refusal::PartialChanged, partial_);
    return FileStatus::SystemError(errno, partial_);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !OwnPartial(st)) {
    ::close(fd);
    return FileStatus::Refused(Refusal::NotPartial, partial_);
  }
  if (resume ? !(sized_ && SameOpenFile(fd, lock_) && uint64_t(st.st_size) == measured_) : !LockHeld(fd)) {
    ::close(fd);
    if (busy_) return FileStatus::Refused(Refusal::Busy, target_);
    return FileStatus::Refused(Refusal::PartialChanged, partial_);
  }
  MakeBlocking(fd);
  if (!resume && ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return FileStatus::SystemError(error, partial_);
  }
  Own(fd);
  fd_ = fd;
  return FileStatus::Ok();
}

FileStatus PartialDownload::Write(const void* data, size_t size) {
  if (fd_ < 0) return FileStatus::SystemError(EBADF, partial_);
  int error = 0;
  if (!WriteAll(fd_, data, size, error)) return FileStatus::SystemError(error, partial_);
  return FileStatus::Ok();
}

FileStatus PartialDownload::Finish(Existing existing, int64_t wholeSize) {
  if (fd_ < 0) return FileStatus::SystemError(EBADF, partial_);
  struct stat written {};
  if (wholeSize >= 0 && (fstat(fd_, &written) != 0 || written.st_size != off_t(wholeSize)))
    return FileStatus::Refused(Refusal::PartialChanged, partial_);
  struct stat there {};
  const mode_t mode =
      stat(target_.c_str(), &there) == 0 && S_ISREG(there.st_mode) ? there.st_mode & 07777 : 0666 & ~CurrentUmask();
  const bool synced = fchmod(fd_, mode) == 0 && fsync(fd_) == 0;
  const int syncError = errno;
  NoteWrittenDescriptor(fd_);
  Landing landing(partial_, target_, existing, fd_);
  FileStatus status = synced ? landing.Check() : FileStatus::SystemError(syncError, partial_);
  const bool closed = ::close(fd_) == 0;
  const int closeError = errno;
  fd_ = -1;
  if (status && !closed) status = FileStatus::SystemError(closeError, partial_);
  if (status) status = landing.Land();
  if (!status) {
    Unlock();
    return status;
  }
  landing.Settle();
  Unlock();
  ::close(own_);
  own_ = -1;
  return FileStatus::Ok();
}

void PartialDownload::Keep() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  Unlock();
}

bool PartialDownload::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Only the file this object knew as its own, and only while no other
  // download writes it: one that took its name since is somebody else's.
  const bool ours = !partial_.empty() && own_ >= 0 && SameFileAs(own_, partial_) && LockHeld(own_);
  const bool removed = ours && ::unlink(partial_.c_str()) == 0;
  Unlock();
  if (own_ >= 0) ::close(own_);
  own_ = -1;
  return removed;
}

}  // namespace lentiva::platform
