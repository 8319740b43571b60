// What the door is doing with a command's files, written down before it
// moves any of them, so that a run killed halfway leaves a record the next
// start (or the next write into one of those folders) reads to put the set
// back: the temporaries the door made, known by identity (so that the
// clean-up takes those very files and never a name), and for each landing
// the file coming in, the file it replaces and the name that one waits under
// until the set has landed.
//
// A journal lives in the program's own state folder and is locked by the run
// that writes it for as long as that run works on its files; a journal nobody
// locks belongs to a run that is no longer alive.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lentiva::platform {

// A file's identity within its folder: the inode number and, where the file
// system keeps one, the birth time (an inode number may come back for a new
// file). The device is not compared: every name a journal looks at lies in
// the same folder as the file it is about.
struct FileIdentity {
  uint64_t ino = 0;
  int64_t bornSec = 0;
  uint32_t bornNsec = 0;
  bool known = false;
};
FileIdentity IdentityOfOpenFile(int fd);
// The file or link at `path` (a final link not followed); unknown when nothing is there.
FileIdentity IdentityAt(const std::string& path);
bool SameIdentity(const FileIdentity& a, const FileIdentity& b);

// One landing of a set, as its journal records it.
struct JournalLanding {
  std::string from, to;
  std::string aside;      // where the file replaced waits; "" when `to` was free
  FileIdentity incoming;  // the file that takes the name `to`
  FileIdentity old;       // what stood at `to` (unknown when nothing)
  bool temporary = true;  // `incoming` is a temporary of the door's (else a file moved, which goes back to `from`)
};

class DoorJournal {
 public:
  DoorJournal() = default;
  // Ends the journal (the work it recorded is over).
  ~DoorJournal();
  DoorJournal(const DoorJournal&) = delete;
  DoorJournal& operator=(const DoorJournal&) = delete;

  // Records the temporary just made at `path`, open as `fd`. A journal that
  // cannot be kept (no state folder) records nothing; the write goes on.
  void NoteTemporary(const std::string& path, int fd);
  // Records the landings, synced, before the first of them moves a file.
  // False when the record could not be written.
  bool Plan(const std::vector<JournalLanding>& landings);
  // Every landing is done: the files replaced may go (synced).
  void Settling();
  // The work is over (landed, or put back whole): the record goes.
  void End();
  // The work could not be put back whole: the record stays, unlocked, for
  // the recovery of a later run or write.
  void Leave();
  bool planned() const { return planned_; }

  // For the door's landings: a file landed at `path`, which may be a
  // temporary of a live journal (a writer of the caller's own rewrote it).
  static void NoteLandedAt(const std::string& path, int fd);

 private:
  bool OpenFile();
  bool Append(const std::string& text, bool sync);
  void Forget();

  std::mutex mutex_;
  int fd_ = -1;
  std::string path_;
  std::vector<std::string> temporaries_;
  bool planned_ = false;
};

// The folder the journals live in (created when missing); "" when none can be had.
std::string DoorJournalFolder();
// Puts back what runs that are no longer alive left half done in `folder`
// (or everywhere when it is empty): every name holds its old file again (or
// its new one where the old one is gone for good), the door's temporaries
// and set-aside files go. A journal whose work cannot be put back whole stays
// for the next start, which says what it left.
void RecoverInterruptedWritesIn(const std::string& folder);
// The same at the program's start, for every journal; returns, in French,
// each file that could not be put back and where it was left.
std::vector<std::string> RecoverInterruptedWrites();

}  // namespace lentiva::platform
