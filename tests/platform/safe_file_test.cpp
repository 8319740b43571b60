// Replacing files without losing them: sets of files replaced together, the
// permissions of new files while other threads write, and long names.
#include "platform/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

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
  SafeFileWriter out(path);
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
    const std::string tl = set.Add(left), tr = set.Add(right);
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
    const std::string tl = set.Add(left), tr = set.Add(right);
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
    const std::string tl = set.Add(left), tr = set.Add(right);
    ASSERT_TRUE(WriteThrough(tl, "third left"));
    std::filesystem::remove(tr);
    EXPECT_FALSE(set.Commit());
  }
  EXPECT_EQ(ReadFileBytes(left), "new left");
  EXPECT_EQ(RegularFiles(dir), 2);

  PendingFileSet none;
  EXPECT_TRUE(none.Add(dir + "no/such/folder/a.png").empty());
  EXPECT_FALSE(none.Commit());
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
        SafeFileWriter out(dir + std::to_string(t) + "_" + std::to_string(i) + ".bin");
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
    const std::string temp = set.Add(path);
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
