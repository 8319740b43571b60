#include "platform/door_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/file_door.h"
#include "platform/file_move.h"
#include "platform/private_dir.h"

namespace lentiva::platform {
namespace {

constexpr char kHeader[] = "lentiva door journal 1\n";
constexpr char kPrefix[] = "j-";
constexpr char kSuffix[] = ".journal";
constexpr char kUnnamed[] = ".new-";
// A journal is a few records per file of a command; anything larger is no journal of ours.
constexpr off_t kMaxJournalBytes = 64 << 20;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool EndsWith(const std::string& s, const char* end) {
  const std::string e = end;
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// A folder of this user's alone, made when missing; false when what is
// there is anything else.
bool EnsurePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsPrivateFolder(path);
}

std::string MakeJournalFolder() {
  // The state folder outlives a restart of the machine (a temporary folder
  // may not), and the files set aside in the user's folders with it.
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base = state && state[0] == '/' ? std::string(state) : std::string();
  if (base.empty()) {
    // $HOME only (without it, the private temporary base below).
    const char* homeVariable = std::getenv("HOME");
    const std::string home = homeVariable && homeVariable[0] == '/' ? homeVariable : "";
    if (!home.empty()) {
      const std::string local = home + "/.local";
      if (mkdir(local.c_str(), 0700) == 0 || errno == EEXIST) base = local + "/state";
    }
  }
  if (!base.empty()) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    struct stat st {};
    if ((mkdir(base.c_str(), 0700) == 0 || errno == EEXIST) && stat(base.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      const std::string own = base + "/lentiva", door = own + "/door";
      if (EnsurePrivateFolder(own) && EnsurePrivateFolder(door)) return door + "/";
    }
  }
  const std::string temp = PrivateTempBase();
  if (!temp.empty() && EnsurePrivateFolder(temp + "door")) return temp + "door/";
  return {};
}

std::string EnvironmentKey() {
  std::string key;
  for (const char* name : {"XDG_STATE_HOME", "HOME", "TMPDIR"}) {
    const char* value = std::getenv(name);
    key += value ? value : "";
    key += '\0';
  }
  return key;
}

std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}

// ---- Records ---------------------------------------------------------------------

std::string PathField(const std::string& path) { return std::to_string(path.size()) + ":" + path + " "; }

std::string IdentityField(const FileIdentity& id) {
  return std::to_string(id.ino) + " " + std::to_string(id.bornSec) + " " + std::to_string(id.bornNsec) + " " +
         (id.known ? "1" : "0") + " ";
}

// The absolute place of `path`, so that a later run started elsewhere finds it.
std::string Absolute(const std::string& path) {
  std::string resolved = ResolvedPath(path);
  if (!resolved.empty() && resolved[0] == '/') return resolved;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd)) return std::string(cwd) + "/" + path;
  return path;
}

// Reads a journal's records, bounded by its bytes; a record cut short (the
// run was killed while writing it) ends the reading.
struct Parsed {
  std::map<std::string, std::vector<FileIdentity>> temporaries;  // each file a temporary's name was given
  std::vector<JournalLanding> landings;
  bool started = false, settling = false;
  uint64_t made = 0;  // when the journal was made (ns), so that later work is put back first
};

class Reader {
 public:
  explicit Reader(const std::string& text) : s_(text) {}
  bool Done() const { return pos_ >= s_.size(); }
  bool Word(std::string& out) {
    const size_t end = s_.find_first_of(" \n", pos_);
    if (end == std::string::npos || end == pos_) return false;
    out = s_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return true;
  }
  bool Number(uint64_t& out, uint64_t max) {
    std::string w;
    if (!Word(w) || w.size() > 20) return false;
    uint64_t v = 0;
    for (char c : w) {
      if (c < '0' || c > '9') return false;
      const uint64_t digit = uint64_t(c - '0');
      if (v > (max - digit) / 10) return false;
      v = v * 10 + digit;
    }
    out = v;
    return true;
  }
  bool Path(std::string& out) {
    const size_t colon = s_.find(':', pos_);
    if (colon == std::string::npos || colon == pos_ || colon - pos_ > 6) return false;
    uint64_t size = 0;
    for (size_t i = pos_; i < colon; ++i) {
      if (s_[i] < '0' || s_[i] > '9') return false;
      size = size * 10 + uint64_t(s_[i] - '0');
    }
    if (size > PATH_MAX || size > s_.size() - colon - 1) return false;
    out = s_.substr(colon + 1, size_t(size));
    pos_ = colon + 1 + size_t(size);
    if (pos_ >= s_.size() || s_[pos_] != ' ') return false;
    ++pos_;
    return !out.empty() && out[0] == '/';
  }
  bool Identity(FileIdentity& id) {
    uint64_t ino = 0, sec = 0, nsec = 0, known = 0;
    if (!Number(ino, UINT64_MAX) || !Number(sec, uint64_t(INT64_MAX)) || !Number(nsec, 999999999) ||
        !Number(known, 1))
      return false;
    id = {ino, int64_t(sec), uint32_t(nsec), known == 1};
    return true;
  }
  bool EndOfRecord() {
    if (pos_ < s_.size() && s_[pos_] == '\n') {
      ++pos_;
      return true;
    }
    return false;
  }

 private:
  const std::string& s_;
  size_t pos_ = 0;
};

Parsed Parse(const std::string& text) {
  Parsed p;
  if (text.compare(0, sizeof kHeader - 1, kHeader) != 0) return p;
  const std::string body = text.substr(sizeof kHeader - 1);
  Reader r(body);
  std::vector<JournalLanding> planned;
  while (!r.Done()) {
    std::string kind;
    if (!r.Word(kind)) break;
    if (kind == "T") {
      std::string path;
      FileIdentity id;
      if (!r.Path(path) || !r.Identity(id) || !r.EndOfRecord()) break;
      p.temporaries[path].push_back(id);
    } else if (kind == "L") {
      JournalLanding l;
      uint64_t temporary = 0;
      std::string aside;
      if (!r.Number(temporary, 1) || !r.Path(l.from) || !r.Path(l.to) || !r.Identity(l.incoming) ||
          !r.Identity(l.old))
        break;
      if (l.old.known && !r.Path(l.aside)) break;
      if (!r.EndOfRecord()) break;
      l.temporary = temporary == 1;
      planned.push_back(std::move(l));
    } else if (kind == "G") {
      // The plan is whole only with its last mark: before it, nothing moved.
      p.landings = std::move(planned);
      planned.clear();
      p.started = true;
    } else if (kind == "B") {
      if (!r.Number(p.made, UINT64_MAX) || !r.EndOfRecord()) break;
    } else if (kind == "S") {
      p.settling = p.started;
    } else {
      break;
    }
  }
  return p;
}

bool WriteText(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}


// ---- Live temporaries ------------------------------------------------------------

struct LiveTemporaries {
  std::mutex mutex;
  std::map<std::string, DoorJournal*> byPath;
};

LiveTemporaries& Live() {
  static LiveTemporaries live;
  return live;
}

// ---- Putting back ------------------------------------------------------------------

bool Holds(const std::string& path, const FileIdentity& id) {
  return id.known && !path.empty() && SameIdentity(IdentityAt(path), id);
}

bool Free(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool Exchange(const std::string& a, const std::string& b) {
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Gives `from` the free name `to`, on file systems without no-replace or
// links too (a name just found free).
bool MoveToFree(const std::string& from, const std::string& to) {
  switch (MoveFileNoReplace(from, to)) {
    case MoveResult::Moved: return true;
    case MoveResult::TargetExists: return false;
    case MoveResult::Failed: break;
  }
  return Free(to) && ::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveIfHolds(const std::string& path, const FileIdentity& id) {
  if (Holds(path, id)) ::unlink(path.c_str());
}

std::string LeftNote(const std::string& name, const std::string& where) {
  return "Un enregistrement interrompu a laissé « " + name + " » sous le nom « " + where + " ».";
}

// Where the file `id` is among the names a landing gave it; "" when nowhere.
std::string Find(const JournalLanding& l, const FileIdentity& id) {
  for (const std::string* name : {&l.to, &l.from, &l.aside})
    if (Holds(*name, id)) return *name;
  return {};
}

// Puts one landing back: the old file at its name, the incoming file back
// at its first name. Notes what could not be put back.
void PutBack(const JournalLanding& l, std::vector<std::string>& notes) {
  if (l.old.known) {
    const std::string oldAt = Find(l, l.old);
    if (!oldAt.empty() && oldAt != l.to) {
      if (Holds(l.to, l.incoming)) {
        // Both at once where the names can be exchanged, so that the name never stands empty.
        if (Exchange(oldAt, l.to)) {
          if (!l.temporary && oldAt != l.from && !MoveToFree(oldAt, l.from)) notes.push_back(LeftNote(l.from, oldAt));
        } else if (l.temporary) {
          // The door's own temporary may simply be replaced.
          if (::rename(oldAt.c_str(), l.to.c_str()) != 0) {
            notes.push_back(LeftNote(l.to, oldAt));
            return;
          }
        } else {
          // A moved file goes back to its first name, which the old file may hold meanwhile.
          std::string oldNow = oldAt;
          if (oldAt == l.from && MoveToFree(l.from, l.aside)) oldNow = l.aside;
          if (oldNow == l.from || !MoveToFree(l.to, l.from) || !MoveToFree(oldNow, l.to)) {
            notes.push_back(LeftNote(l.to, oldNow));
            return;
          }
        }
      } else if (Free(l.to)) {
        if (!MoveToFree(oldAt, l.to)) notes.push_back(LeftNote(l.to, oldAt));
      } else {
        // Another file has taken the name since: it stays, and the old one waits where it is.
        notes.push_back(LeftNote(l.to, oldAt));
      }
    } else if (oldAt.empty()) {
      // The old file is gone for good: the new one, whole, keeps (or takes) the name.
      const std::string incomingAt = Find(l, l.incoming);
      if (!incomingAt.empty() && incomingAt != l.to && Free(l.to)) MoveToFree(incomingAt, l.to);
      return;
    }
  } else if (Holds(l.to, l.incoming) && !MoveToFree(l.to, l.from)) {
    if (!l.temporary) notes.push_back(LeftNote(l.from, l.to));
    return;
  }
  if (l.temporary) {
    RemoveIfHolds(l.from, l.incoming);
    RemoveIfHolds(l.aside, l.incoming);
  } else {
    const std::string incomingAt = Find(l, l.incoming);
    if (!incomingAt.empty() && incomingAt != l.from && !MoveToFree(incomingAt, l.from))
      notes.push_back(LeftNote(l.from, incomingAt));
  }
}

// Every landing was done: the old files that waited go.
void Settle(const JournalLanding& l) {
  if (!l.old.known || !Holds(l.to, l.incoming)) return;
  RemoveIfHolds(l.aside, l.old);
  if (l.temporary) RemoveIfHolds(l.from, l.old);
}

std::vector<std::string> RecoverLandings(const Parsed& p) {
  std::vector<std::string> notes;
  if (p.settling) {
    for (const JournalLanding& l : p.landings) Settle(l);
  } else {
    for (size_t i = p.landings.size(); i-- > 0;) PutBack(p.landings[i], notes);
  }
  return notes;
}

void RemoveTemporaries(const Parsed& p) {
  for (const auto& [path, ids] : p.temporaries)
    for (const FileIdentity& id : ids) RemoveIfHolds(path, id);
}

bool Touches(const Parsed& p, const std::string& folder) {
  for (const auto& entry : p.temporaries)
    if (FolderOf(entry.first) == folder) return true;
  for (const JournalLanding& l : p.landings)
    if (FolderOf(l.to) == folder || FolderOf(l.from) == folder) return true;
  return false;
}

bool ReadAll(int fd, std::string& out) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxJournalBytes) return false;
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, off_t(out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (out.size() + size_t(n) > size_t(kMaxJournalBytes)) return false;
    out.append(buffer, size_t(n));
  }
}

std::vector<std::string> RecoverJournals(const std::string& folder, bool final) {
  std::vector<std::string> notes;
  const std::string dir = DoorJournalFolder();
  if (dir.empty()) return notes;
  std::string only;
  if (!folder.empty()) {
    char real[PATH_MAX];
    only = realpath(folder.c_str(), real) ? std::string(real) : folder;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return notes;
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if ((name.rfind(kPrefix, 0) == 0 && EndsWith(name, kSuffix)) || name.rfind(kUnnamed, 0) == 0) names.push_back(name);
  }
  closedir(d);
  // Each dead journal, held locked while its work is put back.
  struct Dead {
    std::string path;
    int fd;
    Parsed parsed;
  };
  std::vector<Dead> dead;
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // A live run holds its journal's lock; one that ended since has removed the name.
    struct stat at {}, held {};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || lstat(path.c_str(), &at) != 0 || fstat(fd, &held) != 0 ||
        at.st_ino != held.st_ino || at.st_dev != held.st_dev || !S_ISREG(held.st_mode)) {
      ::close(fd);
      continue;
    }
    std::string text;
    if (name.rfind(kUnnamed, 0) == 0) {
      // Made, and its run killed before it was given its name: nothing was
      // recorded in it yet (a young one may be one being made, not locked yet).
      if (std::time(nullptr) - held.st_mtime > 60) ::unlink(path.c_str());
      ::close(fd);
      continue;
    }
    if (!ReadAll(fd, text)) {
      ::close(fd);
      continue;
    }
    dead.push_back({path, fd, Parse(text)});
  }
  if (!only.empty()) {
    // The journals about that folder, and those about any other folder of
    // theirs (a set over two folders, a writer of one of its temporaries).
    std::set<std::string> folders = {only};
    std::vector<bool> taken(dead.size(), false);
    for (bool more = true; more;) {
      more = false;
      for (size_t i = 0; i < dead.size(); ++i) {
        if (taken[i]) continue;
        bool touches = false;
        for (const std::string& folder : folders) touches = touches || Touches(dead[i].parsed, folder);
        if (!touches) continue;
        taken[i] = more = true;
        for (const auto& entry : dead[i].parsed.temporaries) folders.insert(FolderOf(entry.first));
        for (const JournalLanding& l : dead[i].parsed.landings) {
          folders.insert(FolderOf(l.to));
          folders.insert(FolderOf(l.from));
        }
      }
    }
    std::vector<Dead> kept;
    for (size_t i = 0; i < dead.size(); ++i) {
      if (taken[i])
        kept.push_back(std::move(dead[i]));
      else
        ::close(dead[i].fd);
    }
    dead = std::move(kept);
  }
  // Later work first (a writer of a set's temporary after the set), and the
  // temporaries only once every landing is back, since one may wait in another's place.
  std::sort(dead.begin(), dead.end(), [](const Dead& a, const Dead& b) { return a.parsed.made > b.parsed.made; });
  std::vector<std::vector<std::string>> left;
  for (const Dead& d : dead) left.push_back(RecoverLandings(d.parsed));
  for (size_t i = 0; i < dead.size(); ++i) {
    RemoveTemporaries(dead[i].parsed);
    if (left[i].empty() || final) {
      ::unlink(dead[i].path.c_str());
      notes.insert(notes.end(), left[i].begin(), left[i].end());
    }
    ::close(dead[i].fd);
  }
  return notes;
}

}  // namespace

namespace {

// The identity statx gives of `path` relative to `dirFd` (the open file itself with AT_EMPTY_PATH).
FileIdentity IdentityByStatx(int dirFd, const char* path, int flags) {
  struct statx sx {};
  FileIdentity id;
  if (statx(dirFd, path, flags, STATX_INO | STATX_BTIME, &sx) != 0) return id;
  id.ino = sx.stx_ino;
  if (sx.stx_mask & STATX_BTIME) {
    id.bornSec = sx.stx_btime.tv_sec;
    id.bornNsec = sx.stx_btime.tv_nsec;
  }
  id.known = true;
  return id;
}

}  // namespace

FileIdentity IdentityOfOpenFile(int fd) { return fd < 0 ? FileIdentity{} : IdentityByStatx(fd, "", AT_EMPTY_PATH); }

FileIdentity IdentityAt(const std::string& path) {
  return path.empty() ? FileIdentity{} : IdentityByStatx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.ino == b.ino && a.bornSec == b.bornSec && a.bornNsec == b.bornNsec;
}

std::string DoorJournalFolder() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  static std::string key, folder;
  const std::string now = EnvironmentKey();
  if (now != key || folder.empty() || !IsPrivateFolder(folder.substr(0, folder.size() - 1))) {
    key = now;
    folder = MakeJournalFolder();
  }
  return folder;
}

// ---- DoorJournal ---------------------------------------------------------------------

DoorJournal::~DoorJournal() { End(); }

bool DoorJournal::OpenFile() {
  if (fd_ >= 0) return true;
  const std::string dir = DoorJournalFolder();
  if (dir.empty()) return false;
  std::string pattern = dir + kUnnamed + "XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // Locked before it has the name another run's recovery looks for.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::string made = "B " + std::to_string(uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)) + " \n";
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteText(fd, kHeader + made)) {
    ::unlink(pattern.c_str());
    ::close(fd);
    return false;
  }
  const std::string named = dir + kPrefix + pattern.substr(pattern.size() - 6) + kSuffix;
  if (MoveFileNoReplace(pattern, named) != MoveResult::Moved) {
    ::unlink(pattern.c_str());
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = named;
  return true;
}

bool DoorJournal::Append(const std::string& text, bool sync) {
  if (!OpenFile()) return false;
  if (!WriteText(fd_, text)) return false;
  return !sync || fdatasync(fd_) == 0;
}

void DoorJournal::NoteTemporary(const std::string& path, int fd) {
  const FileIdentity id = IdentityOfOpenFile(fd);
  if (!id.known) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Append("T " + PathField(Absolute(path)) + IdentityField(id) + "\n", false)) return;
    temporaries_.push_back(path);
  }
  LiveTemporaries& live = Live();
  std::lock_guard<std::mutex> liveLock(live.mutex);
  live.byPath[path] = this;
}

bool DoorJournal::Plan(const std::vector<JournalLanding>& landings) {
  std::string text;
  for (const JournalLanding& l : landings) {
    text += std::string("L ") + (l.temporary ? "1 " : "0 ") + PathField(Absolute(l.from)) + PathField(Absolute(l.to)) +
            IdentityField(l.incoming) + IdentityField(l.old);
    if (l.old.known) text += PathField(Absolute(l.aside));
    text += "\n";
  }
  text += "G\n";
  std::lock_guard<std::mutex> lock(mutex_);
  planned_ = Append(text, true);
  return planned_;
}

void DoorJournal::Settling() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (planned_) Append("S\n", true);
}

void DoorJournal::Forget() {
  LiveTemporaries& live = Live();
  std::lock_guard<std::mutex> liveLock(live.mutex);
  for (const std::string& path : temporaries_) {
    auto it = live.byPath.find(path);
    if (it != live.byPath.end() && it->second == this) live.byPath.erase(it);
  }
  temporaries_.clear();
}

void DoorJournal::End() {
  Forget();
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  planned_ = false;
}

void DoorJournal::Leave() {
  Forget();
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  planned_ = false;
}

void DoorJournal::NoteLandedAt(const std::string& path, int fd) {
  LiveTemporaries& live = Live();
  std::lock_guard<std::mutex> liveLock(live.mutex);
  auto it = live.byPath.find(path);
  if (it == live.byPath.end()) return;
  const FileIdentity id = IdentityOfOpenFile(fd);
  if (!id.known) return;
  DoorJournal& journal = *it->second;
  std::lock_guard<std::mutex> lock(journal.mutex_);
  journal.Append("T " + PathField(Absolute(path)) + IdentityField(id) + "\n", false);
}

void RecoverInterruptedWritesIn(const std::string& folder) { RecoverJournals(folder, false); }

std::vector<std::string> RecoverInterruptedWrites() { return RecoverJournals({}, true); }

}  // namespace lentiva::platform
