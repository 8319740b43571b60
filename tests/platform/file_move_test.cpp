// Moving files to new names: an existing target is never replaced, by either
// way of moving.
#include "platform/file_move.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_env.h"

namespace lentiva::platform {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;
namespace fs = std::filesystem;

using MoveFunction = MoveResult (*)(const std::string&, const std::string&);

// The parameter is the move function itself, so the test body runs once for each function listed
// in INSTANTIATE_TEST_SUITE_P, and both must give the same results.
class FileMove : public ::testing::TestWithParam<MoveFunction> {};

TEST_P(FileMove, MovesOnlyToAFreeName) {
  const MoveFunction move = GetParam();
  const std::string dir = test::FreshFolder("file_move");
  WriteFileBytes(dir + "a.jpg", "A");
  WriteFileBytes(dir + "b.jpg", "B");
  fs::create_directory(dir + "folder.jpg");

  EXPECT_EQ(move(dir + "a.jpg", dir + "b.jpg"), MoveResult::TargetExists);
  EXPECT_EQ(ReadFileBytes(dir + "a.jpg"), "A");
  EXPECT_EQ(ReadFileBytes(dir + "b.jpg"), "B");
  // A folder holding the name makes it taken, just as a file does. The source has to survive both
  // refusals, because the move to c.jpg below still needs it.
  EXPECT_EQ(move(dir + "a.jpg", dir + "folder.jpg"), MoveResult::TargetExists);
  EXPECT_TRUE(fs::is_directory(dir + "folder.jpg"));

  EXPECT_EQ(move(dir + "a.jpg", dir + "c.jpg"), MoveResult::Moved);
  EXPECT_FALSE(fs::exists(dir + "a.jpg"));
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "A");

  // A missing source and a missing target folder both give Failed, which stays distinct from
  // TargetExists. The read afterwards shows that the failed move left c.jpg whole.
  EXPECT_EQ(move(dir + "missing.jpg", dir + "d.jpg"), MoveResult::Failed);
  EXPECT_EQ(move(dir + "c.jpg", dir + "no_such_folder/c.jpg"), MoveResult::Failed);
  EXPECT_EQ(ReadFileBytes(dir + "c.jpg"), "A");
}

INSTANTIATE_TEST_SUITE_P(BothWays, FileMove, ::testing::Values(&MoveFileNoReplace, &MoveFileByLink));

TEST(FileMoveFolders, AFolderMovesByRenameOnly) {
  const std::string dir = test::FreshFolder("file_move_folder");
  fs::create_directory(dir + "sub");
  // The order matters: this refused call must leave sub in place and sub2 absent, since the next
  // line moves the same folder to the same name.
  EXPECT_EQ(MoveFileByLink(dir + "sub", dir + "sub2"), MoveResult::Failed);
  EXPECT_EQ(MoveFileNoReplace(dir + "sub", dir + "sub2"), MoveResult::Moved);
  EXPECT_TRUE(fs::is_directory(dir + "sub2"));
}

}  // namespace
}  // namespace lentiva::platform
