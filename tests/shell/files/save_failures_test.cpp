// The window's writing commands, each failing for each cause a disk or a
// folder gives: the box names the cause, never a temporary file, and the
// user's file stays as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <system_error>
#include <string>
#include <vector>

#include "core/settings.h"
#include "platform/message_box.h"
#include "tests/shell/files/save_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/landing_seam.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva::test {
namespace {

struct Command {
  const char* name;
  int id;
  int filterIndex;
  const char* extension;
  bool twoFiles = false;  // the pair save: NAME_l and NAME_r
  // The MPO's other ways: within a size (its eyes written as files first),
  // and within a size keeping the sources' Exif (its eyes encoded in memory).
  enum Way { Streamed, WithinSize, WithinSizeKeepingExif } way = Streamed;
};

const Command kCommands[] = {
    {"Jpeg", 2001, 1, ".jpg"},  {"Bmp", 2001, 2, ".bmp"},         {"Jps", 2001, 3, ".jps"},
    {"Stj", 2001, 4, ".stj"},   {"Png", 2001, 5, ".png"},         {"Tiff", 2001, 6, ".tif"},
    {"Gif", 2001, 7, ".gif"},   {"PairJpeg", 2105, 1, ".jpg", true}, {"PairPng", 2105, 3, ".png", true},
    {"Mpo", 2108, 1, ".mpo"},   {"MpoWithinSize", 2108, 1, ".mpo", false, Command::WithinSize},
    {"MpoWithinSizeKeepingExif", 2108, 1, ".mpo", false, Command::WithinSizeKeepingExif},
    {"AnimatedGif", 2229, 1, ".gif"},
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

enum class Cause { FullDisk, ReadOnlyFolder, ImmutableTarget, Fifo, FolderInPlace, LongName };
struct CauseCase {
  const char* name;
  Cause cause;
  const char* reason;  // what the box must say
};
const CauseCase kCauses[] = {
    {"FullDisk", Cause::FullDisk, " : le disque est plein."},
    {"ReadOnlyFolder", Cause::ReadOnlyFolder, " : accès refusé."},
    {"ImmutableTarget", Cause::ImmutableTarget, " : accès refusé."},
    {"Fifo", Cause::Fifo, " n'est pas un fichier ordinaire."},
    {"FolderInPlace", Cause::FolderInPlace, " n'est pas un fichier ordinaire."},
    {"LongName", Cause::LongName, " : le nom est trop long."},
};

void PrintTo(const CauseCase& c, std::ostream* os) { *os << c.name; }

class SaveFailures : public SaveFixture, public ::testing::WithParamInterface<std::tuple<Command, CauseCase>> {};

TEST_P(SaveFailures, SayTheCauseAndKeepTheUsersFile) {
  const auto& [command, c] = GetParam();
  const std::string dir = folder + (c.cause == Cause::ReadOnlyFolder ? "locked/" : "out/");
  std::filesystem::create_directories(dir);
  const std::string base = dir + (c.cause == Cause::LongName ? std::string(300, 'n') : std::string("pair"));
  std::vector<std::string> targets;
  if (command.twoFiles) targets = {base + "_l" + command.extension, base + "_r" + command.extension};
  else targets = {base + command.extension};

  // What stands at the names before the save.
  const bool usersFiles = c.cause == Cause::FullDisk || c.cause == Cause::ReadOnlyFolder || c.cause == Cause::ImmutableTarget;
  for (const std::string& target : targets) {
    if (usersFiles) WriteFileBytes(target, "the user's file");
    if (c.cause == Cause::Fifo) ASSERT_EQ(MakeFifo(target), target);
    if (c.cause == Cause::FolderInPlace) std::filesystem::create_directories(target);
  }
  std::unique_ptr<UnwritableFolder> locked;
  if (c.cause == Cause::ReadOnlyFolder) {
    locked = std::make_unique<UnwritableFolder>(dir);
    if (!locked->ok()) GTEST_SKIP() << "no folder can be made unwritable here";
  }
  // Every question about a user's file is answered yes.
  const int yes = command.id == 2105 || command.id == 2108 ? platform::IDOK : platform::IDYES;
  ui.answers = {yes, yes};
  dialogAnswers.push_back({base + command.extension, command.filterIndex});
  frame().imageModified = 1;
  if (command.way != Command::Streamed) frame().nTgtSize[0] = 1, frame().nTgtSize[1] = 100000;
  if (command.way == Command::WithinSizeKeepingExif) frame().nSamnail = 1;
  // Whenever a box is open, the folder holds none of the door's temporaries:
  // a failed save's go before the box that says it.
  std::vector<std::string> leftWhileShown;
  auto look = [&](const std::string& text) {
    if (text.find("Voulez-vous l'écraser") != std::string::npos || text == LoadResString(2512)) return;
    for (const std::string& name : DoorLeftovers(dir)) leftWhileShown.push_back(name);
  };
  ui.whileShown = [&](const std::string& text, const std::string&) { look(text); };
  boxes.whileShown = [&](const ScriptedMessageBoxes::Shown& shown) { look(shown.text); };
  {
    const int syncError = c.cause == Cause::FullDisk ? ENOSPC : 0;
    const int renameError = c.cause == Cause::ImmutableTarget ? EPERM : 0;
    DiskFailureScope disk(syncError, renameError);
    commands->Run(command.id);
  }
  locked.reset();
  ui.whileShown = nullptr;
  boxes.whileShown = nullptr;
  EXPECT_TRUE(leftWhileShown.empty()) << "a temporary while the box was open: " << leftWhileShown.front();

  // The boxes other than the questions, from the command or from a writer.
  std::vector<std::string> said;
  for (const std::string& text : ui.shown)
    if (text.find("Voulez-vous l'écraser") == std::string::npos && text != LoadResString(2512)) said.push_back(text);
  for (const auto& box : boxes.shown()) said.push_back(box.text);
  ASSERT_FALSE(said.empty()) << "the failure is said";
  std::string all;
  for (const std::string& text : said) all += text + "\n";
  EXPECT_NE(all.find(c.reason), std::string::npos) << all;
  EXPECT_EQ(all.find(".lvtmp-"), std::string::npos) << "no temporary file is named: " << all;
  // The file named is the user's (the first of a pair), except where a disk
  // failure hits first a file the command makes in the program's temporary
  // folder (the STJ's JPEG, the eye files of an MPO within a size): the box
  // names that file.
  const bool scratchFirst = (command.id == 2001 && command.filterIndex == 4) || command.way == Command::WithinSize;
  if (!(scratchFirst && (c.cause == Cause::FullDisk || c.cause == Cause::ImmutableTarget)))
    EXPECT_NE(all.find("« " + targets[0] + " »"), std::string::npos) << all;
  EXPECT_EQ(said.size(), 1u) << "one box: " << all;

  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    if (usersFiles) EXPECT_EQ(ReadFileBytes(target), "the user's file");
    if (c.cause == Cause::Fifo) EXPECT_TRUE(std::filesystem::is_fifo(target));
    if (c.cause == Cause::FolderInPlace) EXPECT_TRUE(std::filesystem::is_directory(target));
    std::error_code noName;
    if (c.cause == Cause::LongName) EXPECT_FALSE(std::filesystem::exists(target, noName));
  }
  EXPECT_TRUE(DoorLeftovers(dir).empty());
  EXPECT_EQ(frame().imageModified, 1) << "nothing was saved";
}

INSTANTIATE_TEST_SUITE_P(WindowCommands, SaveFailures, ::testing::Combine(::testing::ValuesIn(kCommands), ::testing::ValuesIn(kCauses)),
                         [](const ::testing::TestParamInfo<std::tuple<Command, CauseCase>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace lentiva::test
