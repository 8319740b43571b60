// The one door for every change the program makes to a file: writing,
// replacing, appending to its own partial downloads, moving, copying,
// removing and moving to the trash, and opening files for reading. Nothing
// else in the product calls the system for these (the layer check refuses it).
//
// The rules every operation keeps:
// - a file is replaced only when whole: the new bytes go to a temporary file
//   beside it, synced, then landed at its name (a free name is taken with
//   no-replace; an existing file is exchanged and checked to be the one the
//   rule allowed, so a file that arrives meanwhile is never replaced);
// - a target that exists is replaced only when this run wrote it, when it is
//   one of the program's own files in its private folders, when the user
//   agreed to that very file through the question the caller hands the door
//   (Existing::Ask), or when the user's command is to change that very file;
//   otherwise the door refuses and says so;
// - a name is taken whole, a link is never followed to change what it points
//   to, and only regular files are opened for data (never a FIFO or a device);
// - every operation says what happened: a FileStatus with the system's error
//   or the door's refusal. The door shows nothing; the caller says it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace lentiva::platform {

struct FileStatus;

// The question a caller hands the door: true when the user agrees that the
// file standing at `target` is replaced.
using ReplaceQuestion = std::function<bool(const std::string& target)>;

// What may happen to a target that already exists.
class Existing {
 public:
  enum Rule {
    Refuse,         // the name must be new
    IfWrittenHere,  // replaced only when this run wrote it or it is one of the program's
                    // private files (a user's file only through an asking rule's yes)
    Agreed,         // changing this very file is the user's command (the layer check names
                    // the few writers that may say so)
  };
  Existing(Rule rule) : rule_(rule) {}

  // Asks `question` about a file at the target that `otherwise` would not
  // let be replaced, and only once the door's own checks allow a replacement
  // there (never about nothing, a folder or a FIFO). Yes lets that very file
  // be replaced: one that took its place since is refused (TargetExists). No
  // keeps it, and the door refuses as Kept. The rule asks once per file and
  // keeps every answer (one rule may serve a whole command's files), so the
  // check before a write and its landing share one answer. A null question
  // keeps every file.
  static Existing Ask(ReplaceQuestion question, Rule otherwise = Refuse);

  Rule rule() const { return rule_; }
  bool asks() const { return question_ != nullptr; }
  // The plain rule (one that asks is none of them).
  bool operator==(Rule rule) const { return !question_ && rule_ == rule; }

 private:
  friend FileStatus MayReplace(const std::string& path, const Existing& existing);
  struct Question;
  Rule rule_;
  std::shared_ptr<Question> question_;
};

// Why the door refused, when it did (the system's error is in `error` otherwise).
enum class Refusal {
  None,
  TargetExists,     // a file the program did not write, and the user was not asked
  NotRegularFile,   // a folder, a FIFO, a device or a socket where a file was expected
  DuplicateTarget,  // one set names the same target twice
  OutsidePrivate,   // a scratch removal outside the program's private folders
  NotPartial,       // an append to anything but the program's own partial download
  BadName,          // an empty name, ".", "..", or a name the folder cannot hold
  SameFile,         // a move onto another name of the same file, which would move nothing
  Kept,             // the user, asked, chose to keep the file there
  Link,             // a symbolic link where a file was to be changed in place
  Busy,             // another download is writing that file's partial download now
  PartialChanged,   // the partial download is no longer the file (or the size) a resume was asked from
  Changed,          // another file took the name since the user was asked about it
};

struct FileStatus {
  int error = 0;  // errno of the failing call; 0 when the door refused or all went well
  Refusal refusal = Refusal::None;
  std::string path;  // the file the failure is about

  bool ok() const { return error == 0 && refusal == Refusal::None; }
  explicit operator bool() const { return ok(); }
  // "path : reason" in French, for the caller to show.
  std::string Text() const;

  static FileStatus Ok() { return {}; }
  static FileStatus SystemError(int errorNumber, std::string path);
  static FileStatus Refused(Refusal why, std::string path);
};

// ---- The run's own files ----------------------------------------------------

// True when this run wrote the file now at `path` through the door (the very
// file: one replaced since by someone else is not ours any more).
bool WrittenHere(const std::string& path);
// Notes the file now at `path` as written by this run (for files an outside
// program wrote at the program's request into a name the program chose).
void NoteWrittenHere(const std::string& path);
// Notes the open file as written by this run (the platform's own writers).
void NoteWrittenDescriptor(int fd);
// The real path of `path`'s folder joined with its name (the name itself is
// not resolved, so a link stays the link): two spellings of one place give one
// text. The spelled path when the folder cannot be resolved.
std::string ResolvedPath(const std::string& path);
// True when `path` lies inside the program's private temporary base.
bool InPrivateFolder(const std::string& path);
// Whether anything could take the place of what stands at `path`: ok when
// nothing is there, or a file or a link (replaced as the link, never what it
// names); else the door's refusal with its reason (NotRegularFile for a
// folder, a FIFO, a device or a socket; BadName) or the system's error.
FileStatus Replaceable(const std::string& path);
// The check a replacement makes: ok when nothing is at `path`, or what is
// there is Replaceable and may be replaced under `existing`. A rule that asks
// asks its question here.
FileStatus MayReplace(const std::string& path, const Existing& existing);

// ---- Reading ----------------------------------------------------------------

// Opens a regular file for reading (binary), without ever waiting on a FIFO
// or a device; null (and `status` says why) otherwise.
std::FILE* OpenForReading(const std::string& path, FileStatus* status = nullptr);
// The same as a descriptor (O_RDONLY | O_CLOEXEC), -1 when refused.
int OpenDescriptorForReading(const std::string& path, FileStatus* status = nullptr);
// Reads a whole regular file of at most `limit` bytes into `out`.
FileStatus ReadWholeFile(const std::string& path, std::string& out, uint64_t limit);
// True when `path` is a regular file (a final link followed).
bool IsRegularFile(const std::string& path);

// ---- Writing ----------------------------------------------------------------

// Writes `size` bytes as the whole new content of `path`.
FileStatus WriteWholeFile(const std::string& path, const void* data, size_t size, Existing existing);
inline FileStatus WriteWholeFile(const std::string& path, const std::string& bytes, Existing existing) {
  return WriteWholeFile(path, bytes.data(), bytes.size(), existing);
}

// Gives the regular file at `path` new first `size` bytes and keeps the rest:
// a whole new file renamed over it, so that a failure leaves it as it was. A
// symbolic link at `path` is refused (Refusal::Link): neither it nor the
// file it names is changed.
FileStatus RewriteFileStart(const std::string& path, const void* data, size_t size, Existing existing);

// ---- Moving, copying, removing ----------------------------------------------

// Gives the file `from` the name `to` (across file systems: a whole copy, then
// the source removed). A target that exists is kept unless `existing` allows
// its replacement. A link is moved as the link. Another spelling of the same
// name is nothing to move (ok); another name of the same file (a hard link,
// or the file a moved link leads to) is refused as SameFile.
FileStatus MoveFile(const std::string& from, const std::string& to, Existing existing);
// Copies the regular file `from` to `to` (a whole copy renamed into place).
FileStatus CopyFile(const std::string& from, const std::string& to, Existing existing);
// Removes a file or a link (never what the link points to, never a folder).
// A name already gone is ok.
FileStatus RemoveFile(const std::string& path);
// Makes a symbolic link at `path` that names `target`. A name already taken
// (a file, a folder or another link) is kept and refused as TargetExists.
FileStatus MakeLink(const std::string& target, const std::string& path);
// Moves a file to the desktop's trash (see desktop_trash.h).
FileStatus MoveToTrash(const std::string& path);
// Removes one of the program's own files or folders (a whole tree, links not
// followed); refused outside the private temporary base. A name already gone is ok.
FileStatus RemoveOwnFile(const std::string& path);
FileStatus RemoveOwnTree(const std::string& path);
// Removes a file that this run wrote (an output it abandons); refused for
// anyone else's file.
FileStatus RemoveWrittenHere(const std::string& path);
// Makes a folder (and its parents); ok when it is there already.
FileStatus MakeFolder(const std::string& path);

// ---- Partial downloads ------------------------------------------------------

// A download is written to a partial file of the program's own beside its
// target (".name.lvpart"), which is the only file an append may resume; the
// target itself is replaced only when the download is whole. A partial file
// is the program's own when it is a regular file of this user's with no
// other name (a hard link would let the download change the user's file).
// From ResumableSize (or Open) until Finish, Keep or Abandon the object
// holds an exclusive lock on its partial file, so that two downloads of one
// target (two runs, or two threads) never write it at once: the second finds
// it busy.
class PartialDownload {
 public:
  explicit PartialDownload(std::string targetPath);
  ~PartialDownload();
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  static std::string PartialPathFor(const std::string& targetPath);
  // The bytes a previous run left in this target's partial file (0 when none,
  // when what stands there is not the program's own partial file, or when
  // another download is writing it: Busy()). The file measured is held, and
  // locked, for Open(true).
  uint64_t ResumableSize();
  bool Busy() const { return busy_; }
  // Opens the partial file: appending after its bytes when `resume`, else
  // emptied. Refused when the partial name holds anything else (NotPartial),
  // when another download writes it (Busy), and for a resume when it is not
  // the very file ResumableSize measured, with the very size it returned
  // (PartialChanged): the server was asked for what follows those bytes.
  FileStatus Open(bool resume);
  FileStatus Write(const void* data, size_t size);
  // Syncs, closes and lands the partial file at the target under `existing`,
  // with the permissions of the file it replaces (else the usual ones). With
  // `wholeSize` (the size the server gave), a file of any other size is
  // refused (PartialChanged) and stays a partial file.
  FileStatus Finish(Existing existing, int64_t wholeSize = -1);
  // Closes, keeping the partial file for a later resume (and its lock goes).
  void Keep();
  // Closes and removes the partial file, when it is still the one this object
  // opened or found to be the program's own, and no other download is
  // writing it; true when it removed it.
  bool Abandon();

  const std::string& TargetPath() const { return target_; }
  const std::string& PartialPath() const { return partial_; }

 private:
  void Own(int fd);
  void Unlock();
  bool LockHeld(int fd);

  std::string target_, partial_;
  int fd_ = -1;
  int own_ = -1;   // holds the partial file known to be ours, so its identity stays its own
  int lock_ = -1;  // that file open with its exclusive lock
  uint64_t measured_ = 0;  // the size ResumableSize returned
  bool sized_ = false, busy_ = false;
};

}  // namespace lentiva::platform
