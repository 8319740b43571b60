// The file door: what each rule does with a target that is missing, the
// user's own, this run's, a link, a folder or a FIFO; reading only regular
// files; moves, copies and removals that keep other files; partial downloads
// that never grow the user's file.
#include "platform/file_door.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/own_folders.h"
#include "platform/private_dir.h"
#include "platform/safe_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// What stands at the target before the door is called. UsersFile and OursFile are both plain
// files; they differ in who wrote them.
enum class Kind { Missing, UsersFile, OursFile, Link, Folder, Fifo };

// Puts one kind of target at the same name in `dir` and returns that path, also for Missing, where
// nothing is created. For Link the file pointed to lies beside it as elsewhere.jpg, so a test can
// see whether a write went through the link.
std::string Make(const std::string& dir, Kind kind) {
  const std::string path = dir + "target.jpg";
  switch (kind) {
    case Kind::Missing: break;
    // Written by the test helper and not by the door, so the door has no record of it and must
    // treat it as somebody else's.
    case Kind::UsersFile: WriteFileBytes(path, "user"); break;
    // Goes through the door, which is what makes the file count as written by this run.
    case Kind::OursFile: EXPECT_TRUE(WriteWholeFile(path, std::string("ours"), Existing::Refuse)); break;
    case Kind::Link:
      WriteFileBytes(dir + "elsewhere.jpg", "pointed");
      EXPECT_EQ(symlink((dir + "elsewhere.jpg").c_str(), path.c_str()), 0);
      break;
    case Kind::Folder: std::filesystem::create_directory(path); break;
    case Kind::Fifo: EXPECT_EQ(mkfifo(path.c_str(), 0600), 0); break;
  }
  return path;
}

// One write for each pairing of target and rule. Agreed replaces the user's file but not a folder
// or a FIFO, and IfWrittenHere replaces this run's file but neither the user's nor a link.
TEST(FileDoor, WriteKeepsEachRuleForEachKindOfTarget) {
  struct Case {
    Kind kind;
    Existing rule;
    bool written;
    Refusal refusal;
  };
  const Case cases[] = {
      {Kind::Missing, Existing::Refuse, true, Refusal::None},
      {Kind::Missing, Existing::IfWrittenHere, true, Refusal::None},
      {Kind::UsersFile, Existing::Refuse, false, Refusal::TargetExists},
      {Kind::UsersFile, Existing::IfWrittenHere, false, Refusal::TargetExists},
      {Kind::UsersFile, Existing::Agreed, true, Refusal::None},
      {Kind::OursFile, Existing::Refuse, false, Refusal::TargetExists},
      {Kind::OursFile, Existing::IfWrittenHere, true, Refusal::None},
      {Kind::Link, Existing::IfWrittenHere, false, Refusal::TargetExists},
      {Kind::Folder, Existing::Agreed, false, Refusal::NotRegularFile},
      {Kind::Fifo, Existing::Agreed, false, Refusal::NotRegularFile},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // The counter gives each case its own folder, so nothing from one target is there for the
    // next.
    const std::string dir = test::FreshFolder("door_write_" + std::to_string(n++));
    const std::string path = Make(dir, c.kind);
    const FileStatus status = WriteWholeFile(path, std::string("new"), c.rule);
    EXPECT_EQ(status.ok(), c.written);
    EXPECT_EQ(status.refusal, c.refusal);
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(path), "new");
    } else {
      // A refused write must come with words for the user.
      EXPECT_FALSE(status.Text().empty());
    }
    if (c.kind == Kind::UsersFile && !c.written) {
      EXPECT_EQ(ReadFileBytes(path), "user");
    }
    if (c.kind == Kind::Link) {
      // Had the write followed the link, this file would hold "new".
      EXPECT_EQ(ReadFileBytes(dir + "elsewhere.jpg"), "pointed");
    }
    // Nothing of ours is left behind beside the target.
    for (auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".lvtmp-"), std::string::npos);
  }
}

// The query says what could be replaced at all; a rule that asks asks only
// about such a file, once, and only when its other rule would refuse it.
TEST(FileDoor, AnAskingRuleAsksOnlyAboutAFileThatMayBeReplaced) {
  // `otherwise` is the rule tried before asking, `answer` is what the user would say, and `asked`
  // whether the question may be put at all.
  struct Case {
    const char* what;
    Kind kind;
    bool answer;
    Existing::Rule otherwise;
    bool asked, written;
    Refusal refusal;
  };
  // Where the target is this run's file, `otherwise` decides: IfWrittenHere lets it through in
  // silence, while Refuse leads to the question, and the no then gives Kept and not TargetExists.
  // A folder or a FIFO is refused without a question even where the answer would be yes.
  const Case cases[] = {
      {"nothing there", Kind::Missing, false, Existing::Refuse, false, true, Refusal::None},
      {"user's file, yes", Kind::UsersFile, true, Existing::Refuse, true, true, Refusal::None},
      {"user's file, no", Kind::UsersFile, false, Existing::Refuse, true, false, Refusal::Kept},
      {"this run's file", Kind::OursFile, false, Existing::IfWrittenHere, false, true, Refusal::None},
      {"this run's file, asked all the same", Kind::OursFile, false, Existing::Refuse, true, false, Refusal::Kept},
      {"link, yes: the link goes", Kind::Link, true, Existing::Refuse, true, true, Refusal::None},
      {"link, no", Kind::Link, false, Existing::Refuse, true, false, Refusal::Kept},
      {"folder", Kind::Folder, true, Existing::Refuse, false, false, Refusal::NotRegularFile},
      {"FIFO", Kind::Fifo, true, Existing::Refuse, false, false, Refusal::NotRegularFile},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same rule goes through a whole write, a move, a copy and a set of pending files, and
    // must ask, refuse and land alike in the four.
    for (const char* op : {"write", "move", "copy", "set"}) {
      SCOPED_TRACE(op);
      const std::string dir = test::FreshFolder("door_ask_" + std::to_string(n++));
      const std::string path = Make(dir, c.kind);
      const bool replaceable = c.kind != Kind::Folder && c.kind != Kind::Fifo;
      // Replaceable takes no rule: it says whether the name could be written at all, so a missing
      // target passes as a plain file does.
      EXPECT_EQ(Replaceable(path).refusal, replaceable ? Refusal::None : Refusal::NotRegularFile);
      // Only the move and the copy read this; it holds the same bytes the other two write, so one
      // check of the target serves them all.
      WriteFileBytes(dir + "source.jpg", "new");
      std::vector<std::string> asked;
      // The callback records each path it is asked about. It refers to `asked` and `c`, which
      // outlive the rule within this turn of the loop.
      const Existing rule = Existing::Ask(
          [&](const std::string& target) {
            asked.push_back(target);
            return c.answer;
          },
          c.otherwise);
      FileStatus status;
      if (op == std::string("write")) status = WriteWholeFile(path, std::string("new"), rule);
      if (op == std::string("move")) status = MoveFile(dir + "source.jpg", path, rule);
      if (op == std::string("copy")) status = CopyFile(dir + "source.jpg", path, rule);
      if (op == std::string("set")) {
        // Add checks the rule and gives a temporary path, or an empty one when it refuses; the
        // bytes go to that path and Commit lands them. On success `status` stays as it was
        // constructed, which counts as ok.
        PendingFileSet set;
        const std::string temp = set.Add(path, rule);
        if (temp.empty())
          status = set.Status();
        else if (!WriteWholeFile(temp, std::string("new"), Existing::IfWrittenHere) || !set.Commit())
          status = set.Status();
      }
      // Compares the whole list and not just whether it is empty, so a second question at the
      // landing would fail too.
      EXPECT_EQ(asked, c.asked ? std::vector<std::string>{path} : std::vector<std::string>{});
      EXPECT_EQ(status.ok(), c.written);
      EXPECT_EQ(status.refusal, c.refusal);
      if (c.written) {
        EXPECT_EQ(ReadFileBytes(path), "new");
      } else if (replaceable) {
        // A refused target is read back only if it can be read as a file; a FIFO would keep the
        // read waiting.
        EXPECT_NE(ReadFileBytes(path), "new");
      }
      if (c.kind == Kind::Link) {
        // With a yes the link itself is replaced by a new file, so what it pointed to stays the
        // same in that case as well.
        EXPECT_EQ(ReadFileBytes(dir + "elsewhere.jpg"), "pointed");
      }
      EXPECT_EQ(test::DoorLeftovers(dir), std::vector<std::string>{});
    }
  }
  // An empty path and one that ends in ".." name no file, so they are refused as names, before
  // anything about a target.
  EXPECT_EQ(Replaceable("").refusal, Refusal::BadName);
  EXPECT_EQ(Replaceable(test::FreshFolder("door_ask_dots") + "..").refusal, Refusal::BadName);
  // No question: every file is kept.
  const std::string dir = test::FreshFolder("door_ask_none");
  WriteFileBytes(dir + "a.jpg", "user");
  // A rule with no function to ask counts as a no: the result is Kept, as if the user had
  // declined.
  EXPECT_EQ(WriteWholeFile(dir + "a.jpg", std::string("new"), Existing::Ask(nullptr)).refusal, Refusal::Kept);
  EXPECT_EQ(ReadFileBytes(dir + "a.jpg"), "user");
}

// A yes is about the file asked about: another file that takes its place
// while the user reads the question, or before the landing, is not replaced.
TEST(FileDoor, AYesReplacesOnlyTheFileItWasAbout) {
  // The two moments at which another file can take the name: while the question is open, and after
  // the yes but before Commit.
  enum class When { DuringTheQuestion, BeforeTheLanding };
  for (const When when : {When::DuringTheQuestion, When::BeforeTheLanding}) {
    SCOPED_TRACE(int(when));
    const std::string dir = test::FreshFolder("door_ask_swap_" + std::to_string(int(when)));
    const std::string path = dir + "a.jpg";
    WriteFileBytes(path, "asked about");
    // Removes the file and creates another under the same name, so only what the door noted about
    // the file itself can tell them apart.
    auto swap = [&] {
      std::filesystem::remove(path);
      WriteFileBytes(path, "arrived");
    };
    int questions = 0;
    const Existing rule = Existing::Ask([&](const std::string&) {
      ++questions;
      if (when == When::DuringTheQuestion) swap();
      return true;
    });
    // The writer is driven step by step, unlike WriteWholeFile, so that the swap can fall between
    // the last write and Commit. A swap made during the question does not stop Open; it is Commit
    // that must find it.
    SafeFileWriter out(path, rule);
    ASSERT_TRUE(out.Open());
    ASSERT_TRUE(out.Write("new", 3));
    if (when == When::BeforeTheLanding) swap();
    EXPECT_FALSE(out.Commit());
    // The answer was yes, so this is not Kept: the file now at the name is simply one nobody was
    // asked about.
    EXPECT_EQ(out.Status().refusal, Refusal::TargetExists);
    // A second question about the new file would make this 2; the door must refuse instead.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(ReadFileBytes(path), "arrived");
    EXPECT_EQ(test::DoorLeftovers(dir), std::vector<std::string>{});
  }
  // The check before the write and the landing share one answer.
  const std::string dir = test::FreshFolder("door_ask_once");
  WriteFileBytes(dir + "a.jpg", "user");
  int questions = 0;
  ASSERT_TRUE(WriteWholeFile(dir + "a.jpg", std::string("new"), Existing::Ask([&](const std::string&) {
                               ++questions;
                               return true;
                             })));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReadFileBytes(dir + "a.jpg"), "new");
}

TEST(FileDoor, OneAskingRuleKeepsTheAnswerOfEachFileOfACommand) {
  // A set asks about each of its files before it writes, then lands them all:
  // each landing keeps the answer given about its own file.
  const std::string dir = test::FreshFolder("door_ask_each");
  WriteFileBytes(dir + "l.jpg", "user left");
  WriteFileBytes(dir + "r.jpg", "user right");
  std::vector<std::string> asked;
  const Existing rule = Existing::Ask([&](const std::string& at) {
    asked.push_back(at);
    // Yes for the left file, no for the right, so one shared answer for the whole rule would show
    // in one of the two.
    return at == dir + "l.jpg";
  });
  PendingFileSet set;
  const std::string left = set.Add(dir + "l.jpg", rule);
  ASSERT_FALSE(left.empty());
  // A refused Add returns an empty path and takes nothing into the set. The left file accepted
  // before it is still there, and the Commit below lands it.
  EXPECT_TRUE(set.Add(dir + "r.jpg", rule).empty());
  EXPECT_EQ(set.Status().refusal, Refusal::Kept);
  WriteFileBytes(left, "new left");
  ASSERT_TRUE(set.Commit());
  EXPECT_EQ(asked, (std::vector<std::string>{dir + "l.jpg", dir + "r.jpg"}));
  EXPECT_EQ(ReadFileBytes(dir + "l.jpg"), "new left");
  EXPECT_EQ(ReadFileBytes(dir + "r.jpg"), "user right");
  // Asked again through the same rule, the no given earlier still holds. The count on the next
  // line stays at 2, so the user was not troubled a third time.
  EXPECT_EQ(MayReplace(dir + "r.jpg", rule).refusal, Refusal::Kept);
  EXPECT_EQ(asked.size(), 2u);
}

// Whether a file is ours belongs to the file and not to its name: it survives our own rewrite, and
// ends when somebody else puts a new file at the path.
TEST(FileDoor, AFileReplacedByOthersIsNoLongerOurs) {
  const std::string dir = test::FreshFolder("door_ours");
  const std::string path = dir + "photo.jpg";
  ASSERT_TRUE(WriteWholeFile(dir + "./photo.jpg", std::string("ours"), Existing::Refuse));  // another spelling
  EXPECT_TRUE(WrittenHere(path));
  ASSERT_TRUE(WriteWholeFile(path, std::string("ours again"), Existing::IfWrittenHere));
  // Someone else puts a new file there: it is theirs.
  std::filesystem::remove(path);
  // The helper writes around the door, as another program would.
  WriteFileBytes(path, "theirs");
  EXPECT_FALSE(WrittenHere(path));
  EXPECT_EQ(WriteWholeFile(path, std::string("again"), Existing::IfWrittenHere).refusal, Refusal::TargetExists);
  EXPECT_EQ(ReadFileBytes(path), "theirs");
}

TEST(FileDoor, AFullDiskLeavesTheOldFileAndSaysWhy) {
  const std::string dir = test::FreshFolder("door_full");
  const std::string path = dir + "photo.jpg";
  WriteFileBytes(path, "old content");
  FileStatus status;
  {
    test::FileSizeLimit limit(1000);
    // Without this, a limit that did not take hold would show up as a confusing success of the
    // write.
    ASSERT_TRUE(limit.active());
    // 5000 bytes against a limit of 1000: the write stops part of the way, under a rule that would
    // have allowed the replacement. The old content can only survive if the bytes were not going
    // straight into the target.
    status = WriteWholeFile(path, std::string(5000, 'x'), Existing::Agreed);
  }
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error, EFBIG);
  EXPECT_NE(status.Text().find("photo.jpg"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path), "old content");
}

// A set never holds one target twice: not under another spelling, not under
// a hard link, not through a link that leads to it (even to a name that only
// the set is about to write), in either order.
TEST(FileDoor, ASetRefusesTwoOutputsOnOneNameUnderAnySpellingOrLink) {
  const std::string dir = test::FreshFolder("door_set");
  std::filesystem::create_directory(dir + "sub");
  // A link to the folder, so sub/y.jpg and via/y.jpg are one name reached by two routes, though
  // neither exists yet.
  ASSERT_EQ(symlink((dir + "sub").c_str(), (dir + "via").c_str()), 0);
  WriteFileBytes(dir + "there.jpg", "the user's");
  // A hard link has a path of its own and is no symbolic link; only the identity of the file gives
  // it away.
  ASSERT_EQ(link((dir + "there.jpg").c_str(), (dir + "hard.jpg").c_str()), 0);
  ASSERT_EQ(symlink("there.jpg", (dir + "to_there.jpg").c_str()), 0);
  // new.jpg does not exist, so this link leads nowhere for now and cannot be matched by looking at
  // a file. The link after it adds one more step, to_to_new to to_new to new.
  ASSERT_EQ(symlink("new.jpg", (dir + "to_new.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir + "to_new.jpg").c_str(), (dir + "to_to_new.jpg").c_str()), 0);
  const std::pair<const char*, const char*> pairs[] = {
      {"x.jpg", "sub/../x.jpg"},     {"sub/y.jpg", "via/y.jpg"},       {"there.jpg", "hard.jpg"},
      {"there.jpg", "to_there.jpg"}, {"new.jpg", "to_new.jpg"},        {"to_new.jpg", "new.jpg"},
      {"new.jpg", "to_to_new.jpg"},  {"hard.jpg", "to_there.jpg"},
  };
  for (const auto& [first, second] : pairs) {
    SCOPED_TRACE(std::string(first) + " then " + second);
    PendingFileSet set;
    // Both calls use Agreed, which would accept either name alone, so the refusal of the second
    // can only come from the first being in the set.
    EXPECT_FALSE(set.Add(dir + first, Existing::Agreed).empty());
    EXPECT_TRUE(set.Add(dir + second, Existing::Agreed).empty());
    EXPECT_EQ(set.Status().refusal, Refusal::DuplicateTarget);
  }
  // The counterpart: two names that really are different files are both accepted.
  PendingFileSet distinct;
  EXPECT_FALSE(distinct.Add(dir + "new.jpg", Existing::Agreed).empty());
  EXPECT_FALSE(distinct.Add(dir + "there.jpg", Existing::Agreed).empty());
}

// Another program puts a file at the target between the door's check and
// its rename: every way the door lands a file refuses, and that file stays as
// it came (as does a moved file's source), with and without exchanging names.
TEST(FileDoor, AFileArrivingBetweenTheCheckAndTheRenameStays) {
  // What stands at the target when the operation begins: nothing, a user's file, or one this run
  // wrote.
  enum class Before { Nothing, Users, Ours };
  struct Case {
    const char* name;
    Before before;
    std::function<FileStatus(const std::string& dir, const std::string& target)> run;
  };
  // These helpers return a function with the signature of `run`. The rule is captured by value
  // because the returned function outlives the call that made it.
  auto write = [](Existing rule) {
    return [rule](const std::string&, const std::string& target) { return WriteWholeFile(target, std::string("new"), rule); };
  };
  auto set = [](Existing rule) {
    return [rule](const std::string&, const std::string& target) {
      PendingFileSet files;
      const std::string temp = files.Add(target, rule);
      if (temp.empty()) return files.Status();
      // The temporary file is written by a landing of its own, at another path than the target;
      // the seam below has to let that one pass.
      if (FileStatus wrote = WriteWholeFile(temp, std::string("new"), Existing::IfWrittenHere); !wrote) return wrote;
      files.Commit();
      return files.Status();
    };
  };
  // Writes a fresh partial beside the target, so that it is Finish that lands at the contested
  // name.
  auto finish = [](Existing rule) {
    return [rule](const std::string&, const std::string& target) {
      PartialDownload download(target);
      if (FileStatus opened = download.Open(false); !opened) return opened;
      if (FileStatus wrote = download.Write("new", 3); !wrote) return wrote;
      return download.Finish(rule);
    };
  };
  auto move = [](Existing rule) {
    return [rule](const std::string& dir, const std::string& target) { return MoveFile(dir + "source.jpg", target, rule); };
  };
  const Case cases[] = {
      {"write_new", Before::Nothing, write(Existing::Refuse)},
      {"write_new_agreed", Before::Nothing, write(Existing::Agreed)},
      {"write_over_ours", Before::Ours, write(Existing::IfWrittenHere)},
      {"write_over_agreed", Before::Users, write(Existing::Agreed)},
      {"set_new", Before::Nothing, set(Existing::Refuse)},
      {"set_over_ours", Before::Ours, set(Existing::IfWrittenHere)},
      {"set_over_agreed", Before::Users, set(Existing::Agreed)},
      {"finish_new", Before::Nothing, finish(Existing::IfWrittenHere)},
      {"finish_over_agreed", Before::Users, finish(Existing::Agreed)},
      {"move_new", Before::Nothing, move(Existing::Refuse)},
      {"move_over_ours", Before::Ours, move(Existing::IfWrittenHere)},
      {"copy_over_agreed", Before::Users,
       [](const std::string& dir, const std::string& target) { return CopyFile(dir + "source.jpg", target, Existing::Agreed); }},
      {"rewrite_start", Before::Users,
       [](const std::string&, const std::string& target) { return RewriteFileStart(target, "ab", 2, Existing::Agreed); }},
  };
  // Goes through the cases twice, the second time with the exchange of names turned off, so the
  // way of landing that does without it is held to the same result.
  for (const bool exchange : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (exchange ? "" : " without exchange"));
      const std::string dir = test::FreshFolder(std::string("door_race_") + c.name);
      const std::string target = dir + "photo.jpg";
      WriteFileBytes(dir + "source.jpg", "source");
      if (c.before == Before::Users) WriteFileBytes(target, "the user's");
      if (c.before == Before::Ours) ASSERT_TRUE(WriteWholeFile(target, std::string("ours"), Existing::Refuse));
      bool arrived = false;
      FileStatus status;
      {
        // The seam calls the function with the destination just before the rename, after the
        // door's own check has passed.
        test::LandingSeamScope seam(
            [&](const std::string& to) {
              // Acts only on the landing at the target, and only once: temporary files land
              // through the same seam, and a second arrival would replace the first.
              if (to != target || arrived) return;
              arrived = true;
              // Written under another name and then renamed over the target, so it arrives
              // complete and as a different file, not as new bytes in the old one.
              WriteFileBytes(dir + "theirs.incoming", "theirs");
              ASSERT_EQ(std::rename((dir + "theirs.incoming").c_str(), target.c_str()), 0);
            },
            !exchange);
        status = c.run(dir, target);
      }
      // Shows that the seam was reached; without that, the checks below would say nothing about a
      // race.
      EXPECT_TRUE(arrived);
      // Holds under Agreed as well: that consent covers the file that was there at the check, not
      // one that came later.
      EXPECT_EQ(status.refusal, Refusal::TargetExists) << status.Text();
      // The status names the target the caller asked for and not a temporary file.
      EXPECT_EQ(status.path, target);
      EXPECT_EQ(ReadFileBytes(target), "theirs");
      // Matters most for the moves: a refused landing must leave the source where it was.
      EXPECT_EQ(ReadFileBytes(dir + "source.jpg"), "source");
      EXPECT_TRUE(test::DoorLeftovers(dir).empty());
    }

  // A file this run wrote may take the name meanwhile: its own rule allows it to be replaced.
  const std::string dir = test::FreshFolder("door_race_ours");
  const std::string target = dir + "photo.jpg";
  ASSERT_TRUE(WriteWholeFile(target, std::string("ours"), Existing::Refuse));
  test::LandingSeamScope seam([&](const std::string& to) {
    // The write inside this function lands through the seam too and calls it again, with the
    // .incoming path; returning for any path but the target keeps it from calling itself without
    // end.
    if (to != target) return;
    ASSERT_TRUE(WriteWholeFile(dir + "also_ours.incoming", std::string("ours too"), Existing::Refuse));
    ASSERT_EQ(std::rename((dir + "also_ours.incoming").c_str(), target.c_str()), 0);
  });
  // The newcomer is a different file from the one checked, but this run wrote it as well, so
  // IfWrittenHere still allows the replacement.
  EXPECT_TRUE(WriteWholeFile(target, std::string("new"), Existing::IfWrittenHere));
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_TRUE(test::DoorLeftovers(dir).empty());
}

TEST(FileDoor, ReadsOnlyRegularFilesAndNeverWaitsOnAFifo) {
  const std::string dir = test::FreshFolder("door_read");
  WriteFileBytes(dir + "plain.jpg", "bytes");
  ASSERT_EQ(mkfifo((dir + "fifo.jpg").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "folder.jpg");
  FileStatus status;
  std::FILE* f = OpenForReading(dir + "plain.jpg", &status);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // Opening a FIFO to read normally waits until someone opens it to write. Nobody does here, so a
  // door that waited would hang the test and not merely fail it.
  for (const char* name : {"fifo.jpg", "folder.jpg"}) {
    EXPECT_EQ(OpenForReading(dir + name, &status), nullptr) << name;
    EXPECT_EQ(status.refusal, Refusal::NotRegularFile) << name;
  }
  EXPECT_EQ(OpenForReading(dir + "missing.jpg", &status), nullptr);
  // A missing file is told by the system's error and not by a refusal, so a caller can tell "not
  // there" from "not allowed".
  EXPECT_EQ(status.error, ENOENT);
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(dir + "plain.jpg", bytes, 100));
  EXPECT_EQ(bytes, "bytes");
  // The third argument is the most the caller will take: the 5 bytes fit under 100 but not under
  // 3, and the file is refused with EFBIG.
  EXPECT_EQ(ReadWholeFile(dir + "plain.jpg", bytes, 3).error, EFBIG);
  EXPECT_EQ(ReadWholeFile(dir + "fifo.jpg", bytes, 100).refusal, Refusal::NotRegularFile);
}

TEST(FileDoor, MovesAndCopiesKeepAnExistingTargetAndMoveALinkAsTheLink) {
  const std::string dir = test::FreshFolder("door_move");
  WriteFileBytes(dir + "a.jpg", "a");
  WriteFileBytes(dir + "b.jpg", "b");
  // b.jpg was written around the door, so IfWrittenHere keeps it just as Refuse does for the copy
  // on the next line.
  EXPECT_EQ(MoveFile(dir + "a.jpg", dir + "b.jpg", Existing::IfWrittenHere).refusal, Refusal::TargetExists);
  EXPECT_EQ(CopyFile(dir + "a.jpg", dir + "b.jpg", Existing::Refuse).refusal, Refusal::TargetExists);
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "b");
  EXPECT_TRUE(CopyFile(dir + "a.jpg", dir + "c.jpg", Existing::Refuse));
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "a");
  // With the user's consent the move replaces b.jpg, and a.jpg is gone afterwards; the copy above
  // left its source in place.
  EXPECT_TRUE(MoveFile(dir + "a.jpg", dir + "b.jpg", Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir + "a.jpg"));

  // The link holds an absolute path, so it still leads to c.jpg under its new name. A move that
  // followed it would leave a plain file at moved.jpg.
  ASSERT_EQ(symlink((dir + "c.jpg").c_str(), (dir + "link.jpg").c_str()), 0);
  EXPECT_TRUE(MoveFile(dir + "link.jpg", dir + "moved.jpg", Existing::Refuse));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "moved.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "a");
  // A folder never takes the place of a file.
  std::filesystem::create_directory(dir + "folder");
  // Refused even with consent, with the error rename gives for a folder onto a file, and both
  // stay.
  EXPECT_EQ(MoveFile(dir + "folder", dir + "b.jpg", Existing::Agreed).error, ENOTDIR);
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "a");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "folder"));
  // A copy reads only regular files.
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(CopyFile(dir + "fifo", dir + "d.jpg", Existing::Refuse).refusal, Refusal::NotRegularFile);
}

// A move onto another name of the same file would move nothing: a hard link,
// or a link moved onto the file it leads to, is refused and both names stay;
// another spelling of the file's own name is the name it already has.
TEST(FileDoor, AMoveOntoAnotherNameOfItsFileIsRefusedAndLosesNothing) {
  const std::string dir = test::FreshFolder("door_same_file");
  std::filesystem::create_directory(dir + "sub");
  ASSERT_EQ(symlink((dir + "sub").c_str(), (dir + "via").c_str()), 0);
  WriteFileBytes(dir + "a.jpg", "the picture");
  WriteFileBytes(dir + "sub/b.jpg", "another");
  // When two names are hard links to one file, POSIX rename succeeds and does nothing, leaving
  // both. The door must therefore notice this case itself, or it would report a move that did not
  // happen.
  ASSERT_EQ(link((dir + "a.jpg").c_str(), (dir + "hard.jpg").c_str()), 0);
  ASSERT_EQ(symlink("a.jpg", (dir + "link.jpg").c_str()), 0);
  struct Case {
    const char* from;
    const char* to;
    bool moved;  // ok: the file has the name asked for
  } cases[] = {
      {"a.jpg", "hard.jpg", false},
      {"hard.jpg", "a.jpg", false},
      {"link.jpg", "a.jpg", false},
      {"a.jpg", "sub/../a.jpg", true},
      {"sub/b.jpg", "via/b.jpg", true},
  };
  // The pairs share one folder and run one after another, which works because none of them may
  // change anything. Under IfWrittenHere the files are not this run's either, yet the answer must
  // be SameFile or ok and not TargetExists: being the same file is settled before the rule.
  for (const Case& c : cases)
    for (const Existing rule : {Existing::Agreed, Existing::IfWrittenHere}) {
      SCOPED_TRACE(std::string(c.from) + " onto " + c.to);
      const FileStatus status = MoveFile(dir + c.from, dir + c.to, rule);
      EXPECT_EQ(status.ok(), c.moved) << status.Text();
      if (!c.moved) {
        EXPECT_EQ(status.refusal, Refusal::SameFile);
        EXPECT_NE(status.Text().find("rien n'a été déplacé"), std::string::npos) << status.Text();
      }
      // Both names can still be read and agree, whether the move was refused or had nothing to do.
      EXPECT_EQ(ReadFileBytes(dir + c.from), ReadFileBytes(dir + c.to));
    }
  EXPECT_EQ(ReadFileBytes(dir + "a.jpg"), "the picture");
  EXPECT_EQ(ReadFileBytes(dir + "hard.jpg"), "the picture");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "sub/b.jpg"), "another");
}

TEST(FileDoor, ANewStartKeepsTheRestAndAFailureKeepsTheWhole) {
  const std::string dir = test::FreshFolder("door_start");
  const std::string path = dir + "photo.jpg";
  WriteFileBytes(path, "0123456789");
  // A mode set on purpose, so that the check below can see whether the rewritten file kept it.
  chmod(path.c_str(), 0640);
  // Only the first two of the ten bytes change: "01" becomes "ab" and "23456789" stays.
  ASSERT_TRUE(RewriteFileStart(path, "ab", 2, Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  {
    // Two bytes written in place would fit under a limit of 4. The failure with EFBIG shows that
    // all ten bytes are written anew elsewhere, which is what keeps the old file whole when it
    // goes wrong.
    test::FileSizeLimit limit(4);
    EXPECT_EQ(RewriteFileStart(path, "cd", 2, Existing::Agreed).error, EFBIG);
  }
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  EXPECT_EQ(RewriteFileStart(path, "cd", 2, Existing::Refuse).refusal, Refusal::TargetExists);
  // Through a link: neither the link nor the file it names changes.
  ASSERT_EQ(symlink(path.c_str(), (dir + "link.jpg").c_str()), 0);
  // Unlike a whole write with Agreed, which may replace a link, a new start is refused on one: the
  // rest of the bytes would have to come from the file behind it.
  EXPECT_EQ(RewriteFileStart(dir + "link.jpg", "cd", 2, Existing::Agreed).refusal, Refusal::Link);
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "link.jpg"));
}

TEST(FileDoor, RemovalsKeepToTheirOwnFiles) {
  const std::string dir = test::FreshFolder("door_remove");
  WriteFileBytes(dir + "user.jpg", "user");
  WriteFileBytes(dir + "target.jpg", "kept");
  ASSERT_EQ(symlink((dir + "target.jpg").c_str(), (dir + "link.jpg").c_str()), 0);
  // Three removals with three limits: the first and last work only inside the program's private
  // folder, the second only on files this run wrote. The user's file meets neither, so each call
  // has to refuse.
  EXPECT_EQ(RemoveOwnFile(dir + "user.jpg").refusal, Refusal::OutsidePrivate);
  EXPECT_EQ(RemoveWrittenHere(dir + "user.jpg").refusal, Refusal::TargetExists);
  EXPECT_EQ(RemoveOwnTree(dir).refusal, Refusal::OutsidePrivate);
  EXPECT_EQ(ReadFileBytes(dir + "user.jpg"), "user");
  // A link goes, never what it points to; a folder is not a file.
  EXPECT_TRUE(RemoveFile(dir + "link.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "target.jpg"), "kept");
  EXPECT_EQ(RemoveFile(dir).refusal, Refusal::NotRegularFile);
  // Nothing at the name counts as success: the caller wanted the file gone, and it is.
  EXPECT_TRUE(RemoveFile(dir + "gone.jpg"));
  // The folder still holds the two files, so the system's own refusal comes through and nothing in
  // it is removed.
  EXPECT_EQ(RemoveEmptyFolder(dir).error, ENOTEMPTY);
  std::filesystem::create_directory(dir + "empty");
  EXPECT_TRUE(RemoveEmptyFolder(dir + "empty"));
  EXPECT_FALSE(std::filesystem::exists(dir + "empty"));

  const std::string base = PrivateTempBase();
  ASSERT_FALSE(base.empty());
  const std::string scratch = base + "door_scratch";
  std::filesystem::create_directories(scratch + "/inner");
  WriteFileBytes(scratch + "/inner/x", "x");
  EXPECT_TRUE(InPrivateFolder(scratch + "/inner/x"));
  // The call that was refused for the test folder works here, because the scratch folder lies
  // under the private base.
  EXPECT_TRUE(RemoveOwnTree(scratch));
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

// Follows one download over three objects, as over three runs: 6 bytes kept, 6 more added but
// refused at the landing, then the 12 landed with consent.
TEST(FileDoor, APartialDownloadNeverGrowsTheUsersFile) {
  const std::string dir = test::FreshFolder("door_partial");
  const std::string target = dir + "tree_L.jpg";
  WriteFileBytes(target, "the user's own picture");
  PartialDownload download(target);
  // The user's file of the same name is no partial download to resume.
  EXPECT_EQ(download.ResumableSize(), 0u);
  ASSERT_TRUE(download.Open(false));
  ASSERT_TRUE(download.Write("first ", 6));
  // Keep ends this download and leaves its bytes on disk for a later one to find.
  download.Keep();
  EXPECT_EQ(ReadFileBytes(target), "the user's own picture");

  PartialDownload resumed(target);
  // Measuring comes before Open(true): a resume continues the file that was measured here.
  EXPECT_EQ(resumed.ResumableSize(), 6u);
  ASSERT_TRUE(resumed.Open(true));
  ASSERT_TRUE(resumed.Write("second", 6));
  // The user was not asked: the whole download stays beside the picture.
  EXPECT_EQ(resumed.Finish(Existing::IfWrittenHere).refusal, Refusal::TargetExists);
  EXPECT_EQ(ReadFileBytes(target), "the user's own picture");

  PartialDownload agreed(target);
  EXPECT_EQ(agreed.ResumableSize(), 12u);
  // Opened and finished without another write, since the whole content is already there.
  ASSERT_TRUE(agreed.Open(true));
  ASSERT_TRUE(agreed.Finish(Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(target), "first second");
  EXPECT_FALSE(std::filesystem::exists(PartialDownload::PartialPathFor(target)));

  // A FIFO or a link at the partial name is never opened.
  const std::string other = dir + "other.jpg";
  // Planted at the very path the download will use, so the door meets it where it expects its own
  // partial.
  ASSERT_EQ(mkfifo(PartialDownload::PartialPathFor(other).c_str(), 0600), 0);
  PartialDownload onFifo(other);
  EXPECT_EQ(onFifo.ResumableSize(), 0u);
  EXPECT_FALSE(onFifo.Open(true));
  const std::string third = dir + "third.jpg";
  ASSERT_EQ(symlink(target.c_str(), PartialDownload::PartialPathFor(third).c_str()), 0);
  PartialDownload onLink(third);
  // The link leads to the user's picture, so opening it to resume would add the new bytes to that
  // picture.
  EXPECT_FALSE(onLink.Open(true));
  EXPECT_EQ(ReadFileBytes(target), "first second");
}

// A file at the partial name that is not the program's own partial (a hard
// link to the user's file, a link, another file put there since it was
// opened) is neither resumed, nor emptied, nor removed.
TEST(FileDoor, APartialThatIsNotOursIsNeitherResumedNorRemoved) {
  const std::string dir = test::FreshFolder("door_partial_not_ours");
  const std::string users = dir + "users.jpg";
  WriteFileBytes(users, "the user's own picture");
  // A hard link is a regular file and passes a check of the type alone; the symbolic link does
  // not. Both lead to the user's picture.
  struct Case {
    const char* name;
    std::function<void(const std::string& partial)> make;
  } cases[] = {
      {"hard_link", [&](const std::string& q) { ASSERT_EQ(link(users.c_str(), q.c_str()), 0); }},
      {"link", [&](const std::string& q) { ASSERT_EQ(symlink(users.c_str(), q.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + c.name + ".jpg", partial = PartialDownload::PartialPathFor(target);
    c.make(partial);
    PartialDownload download(target);
    EXPECT_EQ(download.ResumableSize(), 0u);
    // Both ways of opening are tried because they would do different harm: resuming would add to
    // the user's picture, starting afresh would empty it.
    for (const bool resume : {true, false}) EXPECT_EQ(download.Open(resume).refusal, Refusal::NotPartial);
    EXPECT_FALSE(download.Write("more", 4));
    EXPECT_FALSE(download.Abandon());
    struct stat st {};
    // lstat and not stat, so that it is the link itself that must still be there and not the file
    // behind it.
    EXPECT_EQ(lstat(partial.c_str(), &st), 0) << "removed";
    EXPECT_EQ(ReadFileBytes(users), "the user's own picture");
  }

  // The program's own partial goes, but not a file that took its name since.
  const std::string target = dir + "fetched.jpg", partial = PartialDownload::PartialPathFor(target);
  PartialDownload first(target);
  ASSERT_TRUE(first.Open(false));
  ASSERT_TRUE(first.Write("half", 4));
  first.Keep();
  WriteFileBytes(dir + "other.incoming", "somebody else's");
  // Takes the partial's name without touching the object `first`, which still remembers the file
  // it wrote.
  ASSERT_EQ(std::rename((dir + "other.incoming").c_str(), partial.c_str()), 0);
  // Abandon compares the file now at the name with its own and removes nothing when they differ.
  EXPECT_FALSE(first.Abandon());
  EXPECT_EQ(ReadFileBytes(partial), "somebody else's");
  ASSERT_EQ(std::remove(partial.c_str()), 0);
  // A partial left by an earlier run that this one found to be its own goes too.
  PartialDownload second(target);
  ASSERT_TRUE(second.Open(false));
  ASSERT_TRUE(second.Write("half", 4));
  second.Keep();
  PartialDownload later(target);
  EXPECT_EQ(later.ResumableSize(), 4u);
  // This object never opened the partial: having measured it and found it to be the program's own
  // is enough to be allowed to remove it.
  EXPECT_TRUE(later.Abandon());
  EXPECT_FALSE(std::filesystem::exists(partial));
}

// A partial download is written by one download at a time: while one holds
// it (another run, another thread), a second of the same target finds it
// busy, neither resumes nor empties nor removes it, and says so.
TEST(FileDoor, APartialBeingWrittenIsNeitherResumedNorTakenByAnother) {
  const std::string dir = test::FreshFolder("door_partial_busy");
  const std::string target = dir + "big.jpg", partial = PartialDownload::PartialPathFor(target);
  PartialDownload first(target);
  EXPECT_EQ(first.ResumableSize(), 0u);
  // From here on `first` holds the partial, until its Finish further down.
  ASSERT_TRUE(first.Open(false));
  ASSERT_TRUE(first.Write("first half ", 11));
  for (const bool measureFirst : {true, false}) {
    SCOPED_TRACE(measureFirst);
    PartialDownload second(target);
    // Measuring reports a held partial as 0 bytes, the same as none at all; Busy is what tells the
    // two apart.
    if (measureFirst) {
      EXPECT_EQ(second.ResumableSize(), 0u);
      EXPECT_TRUE(second.Busy());
    }
    for (const bool resume : {true, false}) {
      const FileStatus opened = second.Open(resume);
      // Measured first, both ways of opening say Busy. Not measured, a resume is turned away as
      // PartialChanged, because there is no measured file for it to continue, while a fresh start
      // still meets the holder and says Busy.
      EXPECT_EQ(opened.refusal, measureFirst || !resume ? Refusal::Busy : Refusal::PartialChanged);
      if (opened.refusal == Refusal::Busy)
        EXPECT_EQ(opened.Text(), "« " + target + " » est en cours de téléchargement.");
    }
    EXPECT_FALSE(second.Write("theirs", 6));
    EXPECT_FALSE(second.Abandon());
  }
  ASSERT_TRUE(first.Write("second half", 11));
  // The told size is 11 + 11 = 22 bytes, so the landing also shows that the refused attempts added
  // nothing.
  EXPECT_TRUE(first.Finish(Existing::Refuse, 22).ok());
  EXPECT_EQ(ReadFileBytes(target), "first half second half");
  EXPECT_FALSE(std::filesystem::exists(partial));

  // Kept between two runs, the partial is free again for the next.
  PartialDownload again(dir + "next.jpg");
  ASSERT_TRUE(again.Open(false));
  ASSERT_TRUE(again.Write("half", 4));
  // Keep lets go of the partial as well as leaving it, so the next object can measure and open it
  // while `again` still exists.
  again.Keep();
  PartialDownload later(dir + "next.jpg");
  EXPECT_EQ(later.ResumableSize(), 4u);
  EXPECT_FALSE(later.Busy());
  ASSERT_TRUE(later.Open(true));
}

// A resume continues only the very file that was measured, with the very
// size measured (the server was asked for what follows those bytes); a
// download lands only at the size it was told.
TEST(FileDoor, AResumeContinuesOnlyTheFileAndTheSizeMeasured) {
  const std::string dir = test::FreshFolder("door_partial_swapped");
  struct Case {
    const char* name;
    std::function<void(const std::string& partial)> change;
  } cases[] = {
      {"swapped", [&](const std::string& q) {
         // Another file under the partial's name, so what was measured is no longer what would be
         // continued.
         WriteFileBytes(dir + "other.incoming", "another file of ours");
         ASSERT_EQ(std::rename((dir + "other.incoming").c_str(), q.c_str()), 0);
       }},
      {"grown", [&](const std::string& q) { std::ofstream(q, std::ios::app) << "more"; }},
      {"gone", [&](const std::string& q) { ASSERT_EQ(std::remove(q.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir + c.name + ".jpg", partial = PartialDownload::PartialPathFor(target);
    {
      // Goes out of scope without Keep or Abandon; the 4 bytes must still be there, and free, for
      // the next object.
      PartialDownload earlier(target);
      ASSERT_TRUE(earlier.Open(false));
      ASSERT_TRUE(earlier.Write("half", 4));
    }
    PartialDownload download(target);
    ASSERT_EQ(download.ResumableSize(), 4u);
    // The change falls between measuring and opening, when the rest has already been asked for
    // from byte 4 on.
    c.change(partial);
    // Also for a partial that has gone: starting a new file in silence would put the rest of the
    // download at its beginning.
    EXPECT_EQ(download.Open(true).refusal, Refusal::PartialChanged);
    EXPECT_FALSE(download.Write("rest", 4));
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  // The size told is the size landed: a file of any other size stays partial.
  const std::string target = dir + "told.jpg";
  PartialDownload download(target);
  ASSERT_TRUE(download.Open(false));
  ASSERT_TRUE(download.Write("12345", 5));
  // Five bytes against a told size of 4: the landing is refused and the bytes stay in the partial,
  // where the last check finds them.
  EXPECT_EQ(download.Finish(Existing::Refuse, 4).refusal, Refusal::PartialChanged);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(ReadFileBytes(PartialDownload::PartialPathFor(target)), "12345");
}

TEST(FileDoor, LongNamesGetDistinctPartialFiles) {
  const std::string dir = test::FreshFolder("door_long");
  // Each name is 250 letters and "1.jpg" or "2.jpg", so 255 bytes, the most Linux allows. Anything
  // added for the partial would pass that, so the name has to be shortened; and as the two differ
  // only in their 251st byte, cutting the end off alone would make them one.
  const std::string a = dir + std::string(250, 'a') + "1.jpg", b = dir + std::string(250, 'a') + "2.jpg";
  const std::string pa = PartialDownload::PartialPathFor(a), pb = PartialDownload::PartialPathFor(b);
  EXPECT_NE(pa, pb);
  // Taking off the folder's length leaves the length of the name, which is what NAME_MAX limits.
  EXPECT_LE(pa.size() - dir.size(), size_t(NAME_MAX));
}

}  // namespace
}  // namespace lentiva::platform
