// Replacing files without losing them: sets of files replaced together, the
// permissions of new files while other threads write, and long names.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva::platform {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

int RegularFiles(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

bool WriteThrough(const std::string& path, const std::string& bytes) {
  SafeFileWriter out(path, Existing::Agreed);
  return out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

TEST(PendingFileSet, ReplacesAllTargetsOnlyWhenEveryFileWasWritten) {
  const std::string dir = test::FreshFolder("pending_set");
  const std::string left = dir + "left.png", right = dir + "right.png";
  WriteFileBytes(left, "old left");
  WriteFileBytes(right, "old right");
  chmod(left.c_str(), 0640);
  {
    // The second file does not fit on the disk: neither target changes.
    PendingFileSet set;
    const std::string tl = set.Add(left, Existing::Agreed), tr = set.Add(right, Existing::Agreed);
    ASSERT_FALSE(tl.empty());
    ASSERT_FALSE(tr.empty());
    EXPECT_EQ(tl.rfind('/'), dir.size() - 1);  // in the target's folder
    ASSERT_TRUE(WriteThrough(tl, "new left"));
    {
      test::FileSizeLimit full(1000);
      ASSERT_TRUE(full.active());
      EXPECT_FALSE(WriteThrough(tr, std::string(4000, 'r')));
    }
    // A caller that gives up does not commit; the set cleans up after itself.
  }
  EXPECT_EQ(ReadFileBytes(left), "old left");
  EXPECT_EQ(ReadFileBytes(right), "old right");
  EXPECT_EQ(RegularFiles(dir), 2);

  {
    PendingFileSet set;
    const std::string tl = set.Add(left, Existing::Agreed), tr = set.Add(right, Existing::Agreed);
    ASSERT_TRUE(WriteThrough(tl, "new left"));
    ASSERT_TRUE(WriteThrough(tr, "new right"));
    EXPECT_EQ(ReadFileBytes(left), "old left");  // nothing replaced before the commit
    ASSERT_TRUE(set.Commit());
  }
  EXPECT_EQ(ReadFileBytes(left), "new left");
  EXPECT_EQ(ReadFileBytes(right), "new right");
  EXPECT_EQ(RegularFiles(dir), 2);
  struct stat st {};
  stat(left.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  {
    // A temporary file that vanished fails the set before anything is renamed.
    PendingFileSet set;
    const std::string tl = set.Add(left, Existing::Agreed), tr = set.Add(right, Existing::Agreed);
    ASSERT_TRUE(WriteThrough(tl, "third left"));
    std::filesystem::remove(tr);
    EXPECT_FALSE(set.Commit());
  }
  EXPECT_EQ(ReadFileBytes(left), "new left");
  EXPECT_EQ(RegularFiles(dir), 2);

  PendingFileSet none;
  EXPECT_TRUE(none.Add(dir + "no/such/folder/a.png", Existing::Agreed).empty());
  EXPECT_FALSE(none.Commit());
}

// Every final name is checked before the first rename: a later name that
// cannot be taken leaves every old file as it was.
TEST(PendingFileSet, ALaterNameThatCannotBeTakenLeavesEveryOldFile) {
  const std::string dir = test::FreshFolder("pending_names");
  const std::string first = dir + "first.jpg";
  std::filesystem::create_directory(dir + "a_folder.jpg");
  for (const std::string& second : {dir + std::string(300, 'n') + ".jpg", dir + "a_folder.jpg"}) {
    SCOPED_TRACE(second.size());
    WriteFileBytes(first, "old first");
    {
      PendingFileSet set;
      const std::string t1 = set.Add(first, Existing::Agreed), t2 = set.Add(second, Existing::Agreed);
      ASSERT_FALSE(t1.empty());
      ASSERT_TRUE(WriteThrough(t1, "new first"));
      // A folder or a name too long is refused as soon as it is named.
      if (t2.empty()) {
        EXPECT_FALSE(set.Status().ok());
      } else {
        ASSERT_TRUE(WriteThrough(t2, "new second"));
        EXPECT_FALSE(set.Commit());
      }
    }
    EXPECT_EQ(ReadFileBytes(first), "old first");
    EXPECT_EQ(RegularFiles(dir), 1);
  }
}

// The file system's immutable flag on one file for the length of a scope
// (root only: modes never stop root from renaming).
class ImmutableFile {
 public:
  explicit ImmutableFile(std::string path) : path_(std::move(path)) {
    ok_ = geteuid() == 0 && RunProgram({"chattr", "+i", path_}) == 0;
  }
  ~ImmutableFile() {
    if (ok_) RunProgram({"chattr", "-i", path_});
  }
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// A set whose later file cannot land puts back every file it had replaced,
// and takes back every new name it had given: the pair is the old one or the
// new one, never half of each. The later target fails for real (a file that
// may not be replaced, a folder that may not change) or a folder takes its
// name after the check; the same with and without exchanging names.
TEST(PendingFileSet, ASetWhoseLaterFileCannotLandPutsBackEveryFileItReplaced) {
  enum class Block { ImmutableFile, UnwritableFolder, FolderArrives };
  for (const Block block : {Block::ImmutableFile, Block::UnwritableFolder, Block::FolderArrives})
    for (const bool leftThere : {true, false})
      for (const bool exchange : {true, false}) {
        SCOPED_TRACE(testing::Message() << "block " << int(block) << (leftThere ? ", over the left" : ", new left")
                                        << (exchange ? "" : ", without exchange"));
        const std::string dir = test::FreshFolder("set_whole"), rightFolder = dir + "r/";
        std::filesystem::create_directory(rightFolder);
        const std::string left = dir + "pair_l.jpg", right = rightFolder + "pair_r.jpg";
        if (leftThere) WriteFileBytes(left, "old left");
        WriteFileBytes(right, "old right");
        PendingFileSet set;
        const std::string tl = set.Add(left, Existing::Agreed), tr = set.Add(right, Existing::Agreed);
        ASSERT_TRUE(WriteThrough(tl, "new left"));
        ASSERT_TRUE(WriteThrough(tr, "new right"));
        bool committed = true;
        {
          test::LandingSeamScope seam(
              [&](const std::string& to) {
                if (block != Block::FolderArrives || to != right) return;
                std::filesystem::remove(right);
                std::filesystem::create_directory(right);
                WriteFileBytes(right + "/inside", "theirs");
              },
              !exchange);
          if (block == Block::ImmutableFile) {
            ImmutableFile fixed(right);
            if (!fixed.ok()) GTEST_SKIP() << "no immutable flag here";
            committed = set.Commit();
          } else if (block == Block::UnwritableFolder) {
            test::UnwritableFolder fixed(rightFolder);
            if (!fixed.ok()) GTEST_SKIP() << "no unwritable folder here";
            committed = set.Commit();
          } else {
            committed = set.Commit();
          }
        }
        EXPECT_FALSE(committed);
        EXPECT_EQ(set.Status().path, right);
        EXPECT_FALSE(set.Status().Text().empty());
        if (leftThere)
          EXPECT_EQ(ReadFileBytes(left), "old left");
        else
          EXPECT_FALSE(std::filesystem::exists(left));
        if (block == Block::FolderArrives)
          EXPECT_EQ(ReadFileBytes(right + "/inside"), "theirs");
        else
          EXPECT_EQ(ReadFileBytes(right), "old right");
        EXPECT_TRUE(test::DoorLeftovers(dir).empty());
        // A folder that refused every change also kept the right's temporary:
        // its journal stays, and the next start's clean-up takes it.
        if (block == Block::UnwritableFolder) EXPECT_TRUE(RecoverInterruptedWrites().empty());
        EXPECT_TRUE(test::DoorLeftovers(rightFolder).empty());

        // Nothing in the way: the whole set lands, and no replaced file stays aside.
        if (block == Block::FolderArrives) std::filesystem::remove_all(right);
        PendingFileSet again;
        const std::string al = again.Add(left, Existing::Agreed), ar = again.Add(right, Existing::Agreed);
        ASSERT_TRUE(WriteThrough(al, "new left"));
        ASSERT_TRUE(WriteThrough(ar, "new right"));
        {
          test::LandingSeamScope seam(nullptr, !exchange);
          ASSERT_TRUE(again.Commit()) << again.Status().Text();
        }
        EXPECT_EQ(ReadFileBytes(left), "new left");
        EXPECT_EQ(ReadFileBytes(right), "new right");
        EXPECT_TRUE(test::DoorLeftovers(dir).empty());
        EXPECT_TRUE(test::DoorLeftovers(rightFolder).empty());
      }
}

// A set may be filled before it lands: over a file of the user's, it lands
// only under an asking rule's yes about that file, and otherwise leaves it whole.
TEST(PendingFileSet, ASetOverTheUsersFileLandsOnlyWithTheAnswer) {
  const std::string dir = test::FreshFolder("door_set_ahead");
  const std::string path = dir + "user.jpg";
  for (const bool agreed : {false, true}) {
    SCOPED_TRACE(agreed);
    WriteFileBytes(path, "the user's own");
    PendingFileSet set;
    const std::string temp =
        set.Add(path, agreed ? Existing::Ask([](const std::string&) { return true; }, Existing::IfWrittenHere)
                             : Existing(Existing::IfWrittenHere));
    ASSERT_FALSE(temp.empty());
    ASSERT_TRUE(WriteThrough(temp, "written ahead"));
    EXPECT_EQ(set.Commit(), agreed);
    EXPECT_EQ(ReadFileBytes(path), agreed ? "written ahead" : "the user's own");
    if (!agreed) EXPECT_EQ(set.Status().refusal, Refusal::TargetExists);
    EXPECT_EQ(RegularFiles(dir), 1);
    std::filesystem::remove(path);
  }
  // A folder in the target's place is refused as soon as it is named.
  std::filesystem::create_directory(dir + "folder.jpg");
  PendingFileSet set;
  EXPECT_TRUE(set.Add(dir + "folder.jpg", Existing::IfWrittenHere).empty());
  EXPECT_EQ(set.Status().refusal, Refusal::NotRegularFile);
}

// The clean-up takes files, not names: the temporaries a killed run left go
// (its journal names those very files) at the first write of a run into
// their folder, and every other file stays, however like ours its name is.
TEST(SafeFileWriter, TheCleanUpTakesTheTemporariesAKilledRunLeftAndNothingElse) {
  const std::string dir = test::FreshFolder("stale_temporaries");
  const std::vector<std::string> users = {".holiday.lvtmp-2024ab", ".a.jpg.lvtmp-Ab12Cd",
                                          "..p00.jpg.lvtmp-Ab12Cd.lvtmp-Xy34Zw", ".b.jpg.lvold-Qq11Ww"};
  for (const std::string& name : users) {
    WriteFileBytes(dir + name, "the user's " + name);
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, (dir + name).c_str(), times, 0);
  }
  WriteFileBytes(dir + "photo.jpg", "old photo");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A writer and a set half written when the run is killed.
    SafeFileWriter out(dir + "photo.jpg", Existing::Agreed);
    PendingFileSet set;
    const bool made = out.Open() && out.Write("half", 4) && std::fflush(out.Stream()) == 0 &&
                      !set.Add(dir + "pair_l.jpg", Existing::Refuse).empty() &&
                      !set.Add(dir + "pair_r.jpg", Existing::Refuse).empty();
    if (made) kill(getpid(), SIGKILL);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(test::DoorLeftovers(dir).size(), users.size() + 3);
  ASSERT_TRUE(WriteThrough(dir + "new.jpg", "new"));
  std::vector<std::string> left = test::DoorLeftovers(dir);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = users;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  for (const std::string& name : users) EXPECT_EQ(ReadFileBytes(dir + name), "the user's " + name);
  EXPECT_EQ(ReadFileBytes(dir + "photo.jpg"), "old photo");
  EXPECT_EQ(ReadFileBytes(dir + "new.jpg"), "new");
}

// The journals in the door's state folder.
int Journals() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(DoorJournalFolder()))
    n += e.path().filename().string().rfind("j-", 0) == 0;
  return n;
}

// A run killed at any step of a landing loses nothing: the next start (or
// the next write into a folder of the set) puts every name back as it was,
// or leaves the whole new set where every file had landed already, and no
// temporary, old file or journal is left behind. With and without exchanging
// names, for a single file written or moved over another, a set replacing
// three and a set of six over two folders (three of them new names).
TEST(PendingFileSet, ARunKilledAtAnyStepOfALandingIsPutBack) {
  struct Shape {
    const char* name;
    int files;
    unsigned existing;  // which targets hold an old file
    bool twoFolders, single, move;
  };
  const Shape shapes[] = {{"single", 1, 1u, false, true, false},
                          {"move", 1, 1u, false, true, true},
                          {"three", 3, 7u, false, false, false},
                          {"six", 6, 0x2du, true, false, false}};
  // What earlier tests left on purpose (a folder that refused every removal) goes first.
  RecoverInterruptedWrites();
  ASSERT_EQ(Journals(), 0);
  for (const Shape& shape : shapes)
    for (const bool exchange : {true, false})
      for (const bool byWrite : {false, true}) {
        bool sawOld = false, sawNew = false, finished = false;
        for (int killAt = 1; !finished && killAt < 400; ++killAt) {
          const std::string run = std::string(shape.name) + (exchange ? "_x" : "_nx") + (byWrite ? "_w" : "_s") +
                                  std::to_string(killAt);
          SCOPED_TRACE(run);
          const std::string dirA = test::FreshFolder("killed_" + run), dirB = test::FreshFolder("killed_" + run + "_b");
          std::vector<std::string> targets;
          for (int i = 0; i < shape.files; ++i) {
            targets.push_back((shape.twoFolders && i % 2 ? dirB : dirA) + "f" + std::to_string(i) + ".jpg");
            if (shape.existing >> i & 1u) WriteFileBytes(targets.back(), "old " + std::to_string(i));
          }
          // A file moved over the target is its new content.
          if (shape.move) WriteFileBytes(dirA + "source.jpg", "new 0");
          const pid_t child = fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            int steps = 0;
            SetLandingTestSeam({nullptr, !exchange, [&](const std::string&) {
                                  if (++steps == killAt) kill(getpid(), SIGKILL);
                                }});
            bool ok = true;
            if (shape.move) {
              ok = bool(MoveFile(dirA + "source.jpg", targets[0], Existing::Agreed));
            } else if (shape.single) {
              ok = bool(WriteWholeFile(targets[0], std::string("new 0"), Existing::Agreed));
            } else {
              PendingFileSet set;
              for (int i = 0; i < shape.files && ok; ++i) {
                const std::string temp = set.Add(targets[size_t(i)], Existing::Agreed);
                ok = !temp.empty() && WriteWholeFile(temp, "new " + std::to_string(i), Existing::IfWrittenHere);
              }
              ok = ok && set.Commit();
            }
            _exit(ok ? 0 : 3);
          }
          int status = 0;
          ASSERT_EQ(waitpid(child, &status, 0), child);
          if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            finished = true;
          } else {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            if (byWrite) {
              ASSERT_TRUE(WriteWholeFile(dirA + "other.txt", std::string("other"), Existing::Refuse));
            } else {
              EXPECT_TRUE(RecoverInterruptedWrites().empty());
            }
          }
          // All old or all new; a name that was free is free again or holds its new file.
          int olds = 0, news = 0;
          for (int i = 0; i < shape.files; ++i) {
            const std::string& target = targets[size_t(i)];
            const bool was = shape.existing >> i & 1u;
            const bool there = std::filesystem::exists(target);
            const std::string bytes = there ? ReadFileBytes(target) : std::string();
            if (bytes == "new " + std::to_string(i))
              ++news;
            else if (was ? bytes == "old " + std::to_string(i) : !there)
              ++olds;
            else
              ADD_FAILURE() << target << " holds \"" << bytes << "\"";
          }
          EXPECT_TRUE(olds == shape.files || news == shape.files) << olds << " old, " << news << " new";
          // The file moved is at its new name, or back at its first.
          if (shape.move) EXPECT_EQ(std::filesystem::exists(dirA + "source.jpg"), olds == 1);
          if (shape.move && olds == 1) EXPECT_EQ(ReadFileBytes(dirA + "source.jpg"), "new 0");
          sawOld = sawOld || olds == shape.files;
          sawNew = sawNew || news == shape.files;
          EXPECT_TRUE(test::DoorLeftovers(dirA).empty()) << test::DoorLeftovers(dirA)[0];
          EXPECT_TRUE(test::DoorLeftovers(dirB).empty());
          EXPECT_EQ(Journals(), 0);
          if (testing::Test::HasFailure()) return;
        }
        EXPECT_TRUE(finished);
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);
      }
}

// Where a set cannot be put back (another file took a name since the run
// was killed), the start says which file it left and where, and keeps both.
TEST(PendingFileSet, WhatCannotBePutBackIsSaidWithWhereItWaits) {
  const std::string dir = test::FreshFolder("killed_taken");
  const std::string first = dir + "pair_l.jpg", second = dir + "pair_r.jpg";
  WriteFileBytes(first, "old left");
  WriteFileBytes(second, "old right");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed with the first old file moved aside and its new one not yet in.
    int steps = 0;
    SetLandingTestSeam({nullptr, true, [&](const std::string&) {
                          if (++steps == 2) kill(getpid(), SIGKILL);
                        }});
    PendingFileSet set;
    const std::string tl = set.Add(first, Existing::Agreed), tr = set.Add(second, Existing::Agreed);
    WriteFileBytes(tl, "new left");
    WriteFileBytes(tr, "new right");
    set.Commit();
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_FALSE(std::filesystem::exists(first));
  WriteFileBytes(first, "theirs");
  const std::vector<std::string> notes = RecoverInterruptedWrites();
  const std::vector<std::string> left = test::DoorLeftovers(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(ReadFileBytes(dir + left[0]), "old left");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "Un enregistrement interrompu a laissé « " + ResolvedPath(first) + " » sous le nom « " +
                          ResolvedPath(dir + left[0]) + " ».");
  EXPECT_EQ(ReadFileBytes(first), "theirs");
  EXPECT_EQ(ReadFileBytes(second), "old right");
  EXPECT_EQ(Journals(), 0);
  // Said once: the next start finds nothing more.
  EXPECT_TRUE(RecoverInterruptedWrites().empty());
}

// A replacement keeps what the file carries besides its bytes: the desktop's
// extended attributes (tags, comment), its owner and group (given as root),
// and its permissions, however the door replaces it.
TEST(SafeFileWriter, AReplacementKeepsTheFilesAttributesAndOwner) {
  const std::string dir = test::FreshFolder("kept_attributes");
  const std::string path = dir + "tagged.jpg";
  WriteFileBytes(path, "old picture");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string tags = "vacances,mer", comment = "La plage à marée basse";
  const bool xattrs = setxattr(path.c_str(), "user.xdg.tags", tags.data(), tags.size(), 0) == 0 &&
                      setxattr(path.c_str(), "user.xdg.comment", comment.data(), comment.size(), 0) == 0;
  const bool owner = geteuid() == 0 && chown(path.c_str(), 1234, 5678) == 0;
  auto attribute = [&](const char* name) {
    char value[256] = {};
    const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string("(none)") : std::string(value, size_t(n));
  };
  const struct {
    const char* name;
    std::function<bool()> replace;
  } ways[] = {
      {"write", [&] { return bool(WriteWholeFile(path, std::string("new picture"), Existing::Agreed)); }},
      {"rewrite_start", [&] { return bool(RewriteFileStart(path, "NEW", 3, Existing::Agreed)); }},
      {"set", [&] {
         PendingFileSet set;
         const std::string temp = set.Add(path, Existing::Agreed);
         return !temp.empty() && WriteThrough(temp, "set picture") && set.Commit();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    struct stat before {}, after {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ASSERT_TRUE(way.replace());
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file took its place
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    if (owner) {
      EXPECT_EQ(after.st_uid, 1234u);
      EXPECT_EQ(after.st_gid, 5678u);
    }
    if (xattrs) {
      EXPECT_EQ(attribute("user.xdg.tags"), tags);
      EXPECT_EQ(attribute("user.xdg.comment"), comment);
    }
  }
  // A new file carries nothing of another's.
  ASSERT_TRUE(WriteWholeFile(dir + "fresh.jpg", std::string("fresh"), Existing::Refuse));
  char value[16];
  EXPECT_LT(getxattr((dir + "fresh.jpg").c_str(), "user.xdg.tags", value, sizeof value), 0);
  if (!xattrs) GTEST_SKIP() << "this folder's file system refuses user extended attributes";
}

// A caller may rewrite the writer's temporary through a writer of its own
// (an in-place edit of the copy): what stands at the temporary's name lands.
TEST(SafeFileWriter, WhatACallersOwnWriterLeftAtTheTemporaryLands) {
  const std::string dir = test::FreshFolder("temporary_rewritten");
  const std::string path = dir + "photo.jpg";
  WriteFileBytes(path, "old");
  SafeFileWriter out(path, Existing::Agreed);
  ASSERT_TRUE(out.Open());
  ASSERT_TRUE(out.Write("copy", 4));
  ASSERT_EQ(std::fflush(out.Stream()), 0);
  ASSERT_TRUE(RewriteFileStart(out.TempPath(), "ed", 2, Existing::Agreed));
  ASSERT_TRUE(out.Commit()) << out.Status().Text();
  EXPECT_EQ(ReadFileBytes(path), "edpy");
  EXPECT_TRUE(WrittenHere(path));
  EXPECT_EQ(RegularFiles(dir), 1);
}

// What another program wrote gets its new start in place before it lands; a
// start longer than what it wrote fails the landing, and the old file stays.
TEST(SafeFileWriter, AChildsFileGetsItsNewStartBeforeItLands) {
  const std::string dir = test::FreshFolder("child_start");
  const std::string path = dir + "photo.jpg";
  for (const std::string start : {"ed", "a start longer than the file"}) {
    SCOPED_TRACE(start);
    WriteFileBytes(path, "old");
    SafeFileWriter out(path, Existing::Agreed);
    ASSERT_TRUE(out.OpenForChild());
    EXPECT_FALSE(SafeFileWriter(dir + "other.jpg", Existing::Refuse).RewriteChildStart("x", 1));
    {
      std::FILE* child = std::fopen(out.TempPath().c_str(), "wb");
      ASSERT_TRUE(child);
      std::fputs("copy", child);
      std::fclose(child);
    }
    const bool fits = start.size() <= 4;
    EXPECT_EQ(out.RewriteChildStart(start.data(), start.size()), fits);
    EXPECT_EQ(out.Commit(), fits) << out.Status().Text();
    EXPECT_EQ(ReadFileBytes(path), fits ? "edpy" : "old");
    EXPECT_EQ(RegularFiles(dir), 1);
  }
}

// With the signal ignored as the program does at start, a write beyond the
// file-size limit fails and is reported instead of killing the process.
TEST(SafeFileWriter, AWriteBeyondTheFileSizeLimitFailsInsteadOfKilling) {
  const std::string dir = test::FreshFolder("file_size_signal");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    IgnoreFileSizeSignal();
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = WriteThrough(dir + "big.jpg", std::string(1 << 20, 'b'));
    int left = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) left += e.path().filename() != "";
    _exit(saved ? 2 : left != 0 ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SafeFileWriter, ADiskThatFailsAtTheSyncOrTheRenameSaysItsErrorAndLeavesTheFile) {
  const std::string dir = test::FreshFolder("disk_failures");
  const std::string target = dir + "user.jpg";
  struct Case {
    int sync, rename, expected;
  } cases[] = {{ENOSPC, 0, ENOSPC}, {0, EPERM, EPERM}};
  for (const Case& c : cases) {
    for (const bool set : {false, true}) {
      WriteFileBytes(target, "the user's");
      {
        test::DiskFailureScope failing(c.sync, c.rename);
        FileStatus why;
        if (set) {
          PendingFileSet files;
          const std::string temp = files.Add(target, Existing::Agreed);
          WriteFileBytes(temp, "new");
          EXPECT_FALSE(files.Commit());
          why = files.Status();
        } else {
          SafeFileWriter writer(target, Existing::Agreed);
          ASSERT_TRUE(writer.Open());
          ASSERT_TRUE(writer.Write("new", 3));
          EXPECT_FALSE(writer.Commit());
          why = writer.Status();
        }
        EXPECT_EQ(why.error, c.expected) << set;
        EXPECT_EQ(why.path, target);
      }
      EXPECT_EQ(ReadFileBytes(target), "the user's");
      EXPECT_TRUE(test::DoorLeftovers(dir).empty());
    }
  }
}

TEST(SafeFileWriter, NewFilesTakeTheUmaskWhileOtherThreadsWriteAndLeaveItAlone) {
  const mode_t saved = umask(027);
  EXPECT_EQ(CurrentUmask(), mode_t(027));
  const std::string dir = test::FreshFolder("umask_threads");
  constexpr int kThreads = 6, kFiles = 1500;
  std::atomic<int> wrong{0}, opened{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        // The new file's mode is set when it is created; most are abandoned
        // unwritten to keep the loop fast.
        SafeFileWriter out(dir + std::to_string(t) + "_" + std::to_string(i) + ".bin", Existing::Agreed);
        if (!out.Open()) continue;
        ++opened;
        struct stat st {};
        if (fstat(fileno(out.Stream()), &st) != 0 || (st.st_mode & 0777) != 0640) ++wrong;
        if (i % 100 == 0) out.Commit();
      }
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(opened.load(), kThreads * kFiles);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(CurrentUmask(), mode_t(027));
  int committed = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    stat(e.path().c_str(), &st);
    ++committed;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << e.path();
  }
  EXPECT_EQ(committed, kThreads * kFiles / 100);
  umask(saved);
}

TEST(SafeFileWriter, NamesUpToTheFileSystemLimitSave) {
  const std::string dir = test::FreshFolder("long_names");
  // Plain and multi-byte names of every length near the limit.
  std::string accented;
  while (accented.size() + 2 <= 251) accented += "\xC3\xA9";  // "é"
  for (const std::string& name :
       {std::string(247, 'a') + ".jpg", std::string(251, 'b') + ".jpg", std::string(255, 'c'), accented + ".jpg"}) {
    SCOPED_TRACE(name.size());
    const std::string path = dir + name;
    ASSERT_TRUE(WriteThrough(path, "first"));
    ASSERT_TRUE(WriteThrough(path, "second"));
    EXPECT_EQ(ReadFileBytes(path), "second");
    PendingFileSet set;
    const std::string temp = set.Add(path, Existing::Agreed);
    ASSERT_FALSE(temp.empty());
    EXPECT_LE(temp.size() - dir.size(), 255u);
    ASSERT_TRUE(WriteThrough(temp, "third"));
    ASSERT_TRUE(set.Commit());
    EXPECT_EQ(ReadFileBytes(path), "third");
  }
  EXPECT_EQ(RegularFiles(dir), 4);
}

}  // namespace
}  // namespace lentiva::platform
