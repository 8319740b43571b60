// The browser's commands that write files (copy, move, the details view's
// list) say why a write failed, wherever it failed: at the open, a write, the
// sync or the landing; and the file at the name is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "browser/browser_files.h"
#include "platform/file_door.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva {
namespace {

namespace fs = std::filesystem;

enum class Cause { FullDisk, SizeLimit, ReadOnlyFolder, Immutable, Fifo, Folder, LongName };

struct Writer {
  const char* name;
  bool writes;  // the bytes are written (a move is a rename: no sync, no size)
  // Runs the command onto `target`; the text the user is shown of its failure.
  std::function<std::string(const std::string& source, const std::string& target)> run;
};

TEST(BrowserWriteCauses, EveryWritingCommandSaysTheCauseAndKeepsTheFile) {
  const auto transfer = [](bool move) {
    return [move](const std::string& source, const std::string& target) {
      const FileTransferResult r = TransferFiles({source}, target, move, [](const std::string&) { return true; });
      std::string text;
      for (const std::string& line : r.failures) text += line + "\n";
      return r.failed == 1 ? text : std::string();
    };
  };
  const std::vector<Writer> writers = {{"copy", true, transfer(false)}, {"move", false, transfer(true)}};
  const std::vector<std::pair<Cause, std::string>> causes = {
      {Cause::FullDisk, "le disque est plein"},
      {Cause::SizeLimit, "le fichier est trop grand"},
      {Cause::ReadOnlyFolder, "accès refusé"},
      {Cause::Immutable, "accès refusé"},
      {Cause::Fifo, "n'est pas un fichier ordinaire"},
      {Cause::Folder, "n'est pas un fichier ordinaire"},
      {Cause::LongName, "le nom est trop long"},
  };
  const std::string picture(4000, 'p');
  const std::string old = "the user's own file";
  for (const Writer& w : writers)
    for (const auto& [cause, said] : causes) {
      if (!w.writes && (cause == Cause::FullDisk || cause == Cause::SizeLimit)) continue;
      SCOPED_TRACE(std::string(w.name) + ": " + said);
      const std::string from = test::FreshFolder("browser-causes-from"), into = test::FreshFolder("browser-causes-into");
      const std::string source = from + "photo.jpg";
      test::WriteFileBytes(source, picture);
      const std::string target = into + (cause == Cause::LongName ? std::string(300, 'n') + ".jpg" : "photo.jpg");
      if (cause == Cause::Fifo) {
        ASSERT_FALSE(test::MakeFifo(target).empty());
      } else if (cause == Cause::Folder) {
        fs::create_directory(target);
      } else if (cause != Cause::LongName) {
        test::WriteFileBytes(target, old);  // replaced only on the user's yes, which the question gives
      }
      std::optional<test::UnwritableFolder> readOnly;
      if (cause == Cause::ReadOnlyFolder) {
        readOnly.emplace(into);
        if (!readOnly->ok()) continue;
      }
      std::string text;
      {
        std::optional<test::DiskFailureScope> disk;
        std::optional<test::FileSizeLimit> limit;
        if (cause == Cause::FullDisk) disk.emplace(ENOSPC, 0);
        if (cause == Cause::Immutable) disk.emplace(0, EPERM);
        if (cause == Cause::SizeLimit) limit.emplace(1000);
        text = w.run(source, target);
      }
      readOnly.reset();
      EXPECT_NE(text.find(said), std::string::npos) << text;
      EXPECT_EQ(test::ReadFileBytes(source), picture);
      if (cause == Cause::Fifo) {
        EXPECT_EQ(fs::status(target).type(), fs::file_type::fifo);
      } else if (cause == Cause::Folder) {
        EXPECT_TRUE(fs::is_directory(target));
      } else if (cause != Cause::LongName) {
        EXPECT_EQ(test::ReadFileBytes(target), old);
      }
      EXPECT_TRUE(test::DoorLeftovers(into).empty());
    }
}

}  // namespace
}  // namespace lentiva
