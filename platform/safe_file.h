// Replacing a file without ever losing it: the new content goes to a uniquely
// named temporary file in the target's folder and lands at the target (see
// Landing) only when every write, the flush and the close succeeded, and only
// when the writer's `Existing` rule lets it replace what stands there. An
// abandoned or failed writer removes its temporary file and leaves the target
// untouched.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "platform/door_journal.h"
#include "platform/file_door.h"

namespace lentiva::platform {

// The process's file-creation mask, read without changing it (other threads
// may be creating files at the same time).
mode_t CurrentUmask();

class SafeFileWriter {
 public:
  SafeFileWriter(std::string targetPath, Existing existing);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file. False when the folder cannot take it, or the
  // rule refuses what stands there (a rule that asks asks here).
  bool Open();
  // Creates the temporary file for another program to write (TempPath());
  // Commit then syncs and renames whatever that program left there.
  bool OpenForChild();
  // After another program wrote the temporary file (OpenForChild), gives it
  // new first `size` bytes in place, the rest kept, before it lands (such as
  // a header edited in memory). False, and Commit then fails, when they
  // cannot be written.
  bool RewriteChildStart(const void* data, size_t size);
  // Appends bytes; false (and the writer stays failed) on a short write.
  bool Write(const void* data, size_t size);
  // The open stream, for codecs that write through stdio; null before Open.
  std::FILE* Stream() { return file_; }
  // Marks the content as bad, so that Commit fails (for codec errors).
  void Fail() { failed_ = true; }
  // The open file the new content is made from: Commit replaces only that
  // file, and refuses whatever else has taken its name meanwhile.
  void ReplaceOnly(int fd) { replaces_ = fd; }
  // Flushes, syncs and closes, then lands at the target. False on any failure,
  // and the target is then as it was.
  bool Commit();

  const std::string& TargetPath() const { return target_; }
  const std::string& TempPath() const { return temp_; }
  // Why Open, Write or Commit failed (ok while none did).
  const FileStatus& Status() const { return status_; }

 private:
  void Discard();
  bool FailWith(FileStatus status);
  bool LandTemporary(bool writtenElsewhere);

  std::string target_;
  Existing existing_;
  FileStatus status_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool adopted_ = false;
  int lockFd_ = -1;  // holds the temporary's lock until it is renamed or removed
  int replaces_ = -1;
  DoorJournal journal_;  // the temporary, and where the file replaced waits while it lands
  bool stuck_ = false;   // something could not be put back or removed: the journal stays
};

// A set of files that replace their targets together, such as the two eyes
// of a pair: each is written in full under a temporary name in its target's
// folder, and only when all of them are written are they landed at their
// targets. Each replaced target is kept aside until every file has landed and
// put back when one fails, so the set lands whole or not at all; a set that is
// not committed removes its temporary files. The set's journal records its
// temporaries and, before the first rename, every landing, so that a run
// killed halfway is put back by the next start or write there.
class PendingFileSet {
 public:
  PendingFileSet() = default;
  ~PendingFileSet();
  PendingFileSet(const PendingFileSet&) = delete;
  PendingFileSet& operator=(const PendingFileSet&) = delete;

  // Reserves the temporary file that will replace `targetPath` (empty, with
  // the target's permissions or the usual ones) and returns its path for the
  // caller to write in full; "" when the folder cannot take it, when the
  // `existing` rule refuses what stands there, or when the set already holds
  // that target under any spelling (Status() says which). Under
  // `IfWrittenHere` a file the program did not write is reserved all the
  // same: the user may still agree to its replacement before the commit,
  // which asks the rule again (work done ahead of the question is not lost).
  // A rule that asks asks here, before the caller writes anything; the commit
  // then replaces only the file the user agreed to.
  std::string Add(const std::string& targetPath, Existing existing);
  // Lands every temporary file at its target. False when the set is empty,
  // a temporary file is gone, a target may no longer be replaced, or a file
  // could not land (every target is then as it was).
  bool Commit();
  const FileStatus& Status() const { return status_; }
  // Removes every temporary file now, as a set that ends uncommitted does: a
  // command that failed says so with none of them left beside the targets.
  void Abandon() { Discard(); }

 private:
  void Discard();
  struct Pending {
    std::string temp, target;
    Existing existing;
    int lock = -1;  // the temporary's descriptor, holding its lock
  };
  std::vector<Pending> files_;
  FileStatus status_;
  DoorJournal journal_;  // the temporaries, then every landing, written before the first
  bool stuck_ = false;
};

// The door's one way of putting a finished file at a name. Check() asks
// `rule` of what stands at `to` and holds that very file (or its absence);
// Land() then gives `from` the name `to`. A name that was free is taken with
// no-replace, so that a file arriving meanwhile is refused as TargetExists. A
// file that was there is exchanged with `from`; when what came out is not the
// file the rule allowed (the one checked, or under IfWrittenHere another file
// of this run's) it goes back and the landing is refused, else it
// waits aside (at `from`, or under a name of its own where the file system
// waits aside under a kept name (".name.lvold-XXXXXX") until Settle() removes
// it or Undo() puts it back. Before that first rename the landing is written
// in a journal (the caller's, or one of its own), so that a run killed
// halfway is put back. A landing that was neither settled nor undone settles
// when it ends. The writer, the set, moves and partial downloads all land
// through it.
class Landing {
 public:
  // `fromFd`, when given, is an open descriptor of the file `from` must be.
  Landing(std::string from, std::string to, Existing rule, int fromFd = -1);
  ~Landing();
  Landing(const Landing&) = delete;
  Landing& operator=(const Landing&) = delete;

  // Only the file open as `fd` may be replaced: a rewrite of the file read.
  void ReplaceOnly(int fd) { replaces_ = fd; }
  // Records the landing in `journal` (whose temporary `from` is, when
  // `temporary`) instead of a journal of its own.
  void UseJournal(DoorJournal* journal, bool temporary);
  FileStatus Check();
  // After Check: the landing as a journal records it.
  JournalLanding Planned() const;
  // The caller wrote Planned() down already (a set, for all its files at once).
  void PlannedBySet() { plannedBySet_ = true; }
  FileStatus Land();
  FileStatus Undo();
  void Settle();
  // True when a file could not be put back where it was: the journal must stay.
  bool Stuck() const { return stuck_; }

 private:
  enum class State { Checked, New, Replaced, Done };
  FileStatus LandNew();
  FileStatus LandAside();
  bool CameOutAllowed(const std::string& path);
  void KeepStuck(const std::string& path);
  void EndOwnJournal();

  std::string from_, to_, aside_, keptName_;
  Existing rule_;
  int fromFd_ = -1, replaces_ = -1;
  int source_ = -1;  // the file landing (O_PATH), so its identity stays its own
  int held_ = -1;    // what stood at `to` when the rule was asked; -1 when nothing
  State state_ = State::Done;
  DoorJournal* journal_ = nullptr;
  std::unique_ptr<DoorJournal> ownJournal_;
  bool temporary_ = false, plannedBySet_ = false, stuck_ = false;
};

// For tests: `beforeRename` runs with the target's name between a landing's
// check and its rename (where another program could put a file there),
// `noExchange` lands as on a file system that cannot exchange two names, and
// `step` runs at each point where a kill would leave names half changed
// (before a landing's first rename, between its renames, after it, and as
// each old file goes when a set settles). `syncError`, when not 0, is the
// errno every sync of a written file then fails with (ENOSPC: a full disk
// says so at the flush), and `renameError` the one every landing's rename
// fails with (EPERM: an immutable file at the target).
struct LandingTestSeam {
  std::function<void(const std::string& to)> beforeRename;
  bool noExchange = false;
  std::function<void(const std::string& to)> step;
  int syncError = 0;
  int renameError = 0;
};
void SetLandingTestSeam(LandingTestSeam seam);

// True when a file written beside `targetPath` can be renamed over it: its
// folder is there, its name fits, and nothing stands at that place that a
// file may not replace (a folder). The check that a set makes before its
// first rename, for callers that must know before they write anything.
bool FileCanTakePlaceOf(const std::string& targetPath);

// The temporary name used beside `targetPath`: "." + name + ".lvtmp-" + six
// characters for mkstemp, with the name shortened so that the whole stays
// within the file system's name limit. Every temporary is recorded in its
// writer's journal; the first write of a run into a folder removes those of
// runs killed on the way (the very files the journals name, never another
// file of a like name) and puts back what they left half landed.
std::string TemporaryPatternFor(const std::string& targetPath);

// A write beyond the process's file-size limit then fails (and is reported
// as a failed save) instead of killing the program with SIGXFSZ.
void IgnoreFileSizeSignal();

}  // namespace lentiva::platform
