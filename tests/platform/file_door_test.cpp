// The file door: what each rule does with a target that is missing, the
// user's own, this run's, a link, a folder or a FIFO; reading only regular
// files; moves, copies and removals that keep other files; partial downloads
// that never grow the user's file.
#include "platform/file_door.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/own_folders.h"
#include "platform/private_dir.h"
#include "platform/safe_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

enum class Kind { Missing, UsersFile, OursFile, Link, Folder, Fifo };

std::string Make(const std::string& dir, Kind kind) {
  const std::string path = dir + "target.jpg";
  switch (kind) {
    case Kind::Missing: break;
    case Kind::UsersFile: WriteFileBytes(path, "user"); break;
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
    const std::string dir = test::FreshFolder("door_write_" + std::to_string(n++));
    const std::string path = Make(dir, c.kind);
    const FileStatus status = WriteWholeFile(path, std::string("new"), c.rule);
    EXPECT_EQ(status.ok(), c.written);
    EXPECT_EQ(status.refusal, c.refusal);
    if (c.written) {
      EXPECT_EQ(ReadFileBytes(path), "new");
    } else {
      EXPECT_FALSE(status.Text().empty());
    }
    if (c.kind == Kind::UsersFile && !c.written) {
      EXPECT_EQ(ReadFileBytes(path), "user");
    }
    if (c.kind == Kind::Link) {
      EXPECT_EQ(ReadFileBytes(dir + "elsewhere.jpg"), "pointed");
    }
    // Nothing of ours is left behind beside the target.
    for (auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_EQ(e.path().filename().string().find(".lvtmp-"), std::string::npos);
  }
}

TEST(FileDoor, AnAgreementCoversOneReplacementAndAFileReplacedByOthersIsNoLongerOurs) {
  const std::string dir = test::FreshFolder("door_agree");
  const std::string path = dir + "photo.jpg";
  WriteFileBytes(path, "user");
  AgreeToReplace(dir + "./photo.jpg");  // another spelling of the same place
  ASSERT_TRUE(WriteWholeFile(path, std::string("ours"), Existing::IfWrittenHere));
  EXPECT_TRUE(WrittenHere(path));
  // Someone else puts a new file there: it is theirs, and the agreement was used up.
  std::filesystem::remove(path);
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
    ASSERT_TRUE(limit.active());
    status = WriteWholeFile(path, std::string(5000, 'x'), Existing::Agreed);
  }
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error, EFBIG);
  EXPECT_NE(status.Text().find("photo.jpg"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(path), "old content");
}

TEST(FileDoor, ASetRefusesTwoOutputsOnOneNameUnderAnySpelling) {
  const std::string dir = test::FreshFolder("door_set");
  std::filesystem::create_directory(dir + "sub");
  PendingFileSet set;
  EXPECT_FALSE(set.Add(dir + "x.jpg", Existing::Refuse).empty());
  EXPECT_TRUE(set.Add(dir + "sub/../x.jpg", Existing::Refuse).empty());
  EXPECT_EQ(set.Status().refusal, Refusal::DuplicateTarget);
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
  for (const char* name : {"fifo.jpg", "folder.jpg"}) {
    EXPECT_EQ(OpenForReading(dir + name, &status), nullptr) << name;
    EXPECT_EQ(status.refusal, Refusal::NotRegularFile) << name;
  }
  EXPECT_EQ(OpenForReading(dir + "missing.jpg", &status), nullptr);
  EXPECT_EQ(status.error, ENOENT);
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(dir + "plain.jpg", bytes, 100));
  EXPECT_EQ(bytes, "bytes");
  EXPECT_EQ(ReadWholeFile(dir + "plain.jpg", bytes, 3).error, EFBIG);
  EXPECT_EQ(ReadWholeFile(dir + "fifo.jpg", bytes, 100).refusal, Refusal::NotRegularFile);
}

TEST(FileDoor, MovesAndCopiesKeepAnExistingTargetAndMoveALinkAsTheLink) {
  const std::string dir = test::FreshFolder("door_move");
  WriteFileBytes(dir + "a.jpg", "a");
  WriteFileBytes(dir + "b.jpg", "b");
  EXPECT_EQ(MoveFile(dir + "a.jpg", dir + "b.jpg", Existing::IfWrittenHere).refusal, Refusal::TargetExists);
  EXPECT_EQ(CopyFile(dir + "a.jpg", dir + "b.jpg", Existing::Refuse).refusal, Refusal::TargetExists);
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "b");
  EXPECT_TRUE(CopyFile(dir + "a.jpg", dir + "c.jpg", Existing::Refuse));
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "a");
  EXPECT_TRUE(MoveFile(dir + "a.jpg", dir + "b.jpg", Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "a");
  EXPECT_FALSE(std::filesystem::exists(dir + "a.jpg"));

  ASSERT_EQ(symlink((dir + "c.jpg").c_str(), (dir + "link.jpg").c_str()), 0);
  EXPECT_TRUE(MoveFile(dir + "link.jpg", dir + "moved.jpg", Existing::Refuse));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "moved.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "a");
  // A copy reads only regular files.
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0600), 0);
  EXPECT_EQ(CopyFile(dir + "fifo", dir + "d.jpg", Existing::Refuse).refusal, Refusal::NotRegularFile);
}

TEST(FileDoor, ANewStartKeepsTheRestAndAFailureKeepsTheWhole) {
  const std::string dir = test::FreshFolder("door_start");
  const std::string path = dir + "photo.jpg";
  WriteFileBytes(path, "0123456789");
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(RewriteFileStart(path, "ab", 2, Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  {
    test::FileSizeLimit limit(4);
    EXPECT_EQ(RewriteFileStart(path, "cd", 2, Existing::Agreed).error, EFBIG);
  }
  EXPECT_EQ(ReadFileBytes(path), "ab23456789");
  EXPECT_EQ(RewriteFileStart(path, "cd", 2, Existing::Refuse).refusal, Refusal::TargetExists);
}

TEST(FileDoor, RemovalsKeepToTheirOwnFiles) {
  const std::string dir = test::FreshFolder("door_remove");
  WriteFileBytes(dir + "user.jpg", "user");
  WriteFileBytes(dir + "target.jpg", "kept");
  ASSERT_EQ(symlink((dir + "target.jpg").c_str(), (dir + "link.jpg").c_str()), 0);
  EXPECT_EQ(RemoveOwnFile(dir + "user.jpg").refusal, Refusal::OutsidePrivate);
  EXPECT_EQ(RemoveWrittenHere(dir + "user.jpg").refusal, Refusal::TargetExists);
  EXPECT_EQ(RemoveOwnTree(dir).refusal, Refusal::OutsidePrivate);
  EXPECT_EQ(ReadFileBytes(dir + "user.jpg"), "user");
  // A link goes, never what it points to; a folder is not a file.
  EXPECT_TRUE(RemoveFile(dir + "link.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "target.jpg"), "kept");
  EXPECT_EQ(RemoveFile(dir).refusal, Refusal::NotRegularFile);
  EXPECT_TRUE(RemoveFile(dir + "gone.jpg"));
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
  EXPECT_TRUE(RemoveOwnTree(scratch));
  EXPECT_FALSE(std::filesystem::exists(scratch));
}

TEST(FileDoor, APartialDownloadNeverGrowsTheUsersFile) {
  const std::string dir = test::FreshFolder("door_partial");
  const std::string target = dir + "tree_L.jpg";
  WriteFileBytes(target, "the user's own picture");
  PartialDownload download(target);
  // The user's file of the same name is no partial download to resume.
  EXPECT_EQ(download.ResumableSize(), 0u);
  ASSERT_TRUE(download.Open(false));
  ASSERT_TRUE(download.Write("first ", 6));
  download.Keep();
  EXPECT_EQ(ReadFileBytes(target), "the user's own picture");

  PartialDownload resumed(target);
  EXPECT_EQ(resumed.ResumableSize(), 6u);
  ASSERT_TRUE(resumed.Open(true));
  ASSERT_TRUE(resumed.Write("second", 6));
  // The user was not asked: the whole download stays beside the picture.
  EXPECT_EQ(resumed.Finish(Existing::IfWrittenHere).refusal, Refusal::TargetExists);
  EXPECT_EQ(ReadFileBytes(target), "the user's own picture");

  PartialDownload agreed(target);
  ASSERT_TRUE(agreed.Open(true));
  ASSERT_TRUE(agreed.Finish(Existing::Agreed));
  EXPECT_EQ(ReadFileBytes(target), "first second");
  EXPECT_FALSE(std::filesystem::exists(PartialDownload::PartialPathFor(target)));

  // A FIFO or a link at the partial name is never opened.
  const std::string other = dir + "other.jpg";
  ASSERT_EQ(mkfifo(PartialDownload::PartialPathFor(other).c_str(), 0600), 0);
  PartialDownload onFifo(other);
  EXPECT_EQ(onFifo.ResumableSize(), 0u);
  EXPECT_FALSE(onFifo.Open(true));
  const std::string third = dir + "third.jpg";
  ASSERT_EQ(symlink(target.c_str(), PartialDownload::PartialPathFor(third).c_str()), 0);
  PartialDownload onLink(third);
  EXPECT_FALSE(onLink.Open(true));
  EXPECT_EQ(ReadFileBytes(target), "first second");
}

TEST(FileDoor, LongNamesGetDistinctPartialFiles) {
  const std::string dir = test::FreshFolder("door_long");
  const std::string a = dir + std::string(250, 'a') + "1.jpg", b = dir + std::string(250, 'a') + "2.jpg";
  const std::string pa = PartialDownload::PartialPathFor(a), pb = PartialDownload::PartialPathFor(b);
  EXPECT_NE(pa, pb);
  EXPECT_LE(pa.size() - dir.size(), size_t(NAME_MAX));
}

}  // namespace
}  // namespace lentiva::platform
