// Every image writer says why a save failed, where it failed: at the open
// (a read-only folder, a FIFO or a folder at the name, a name too long), at a
// write (past the file-size limit), at the sync (a full disk), at the landing
// (an immutable file the user agreed to replace), or because the format cannot
// hold the picture; and the file that stood at the name is as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/bmp_file.h"
#include "core/save_failure.h"
#include "formats/das_file.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/png_file.h"
#include "formats/side_by_side.h"
#include "formats/tiff_file.h"
#include "platform/file_door.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva {
namespace {

namespace fs = std::filesystem;

// What makes the save fail. The value decides what is put at the name, which failure is switched
// on during the write, and which words the message must hold.
enum class Cause { FullDisk, SizeLimit, ReadOnlyFolder, Immutable, Fifo, Folder, LongName, TooLarge };

// One row of the table of writers. `write` gives their different signatures one shape, so the same
// loop can drive them.
struct Writer {
  const char* name;
  const char* extension;
  bool palette;   // takes an 8-bit picture
  bool sideLimit; // refuses a side past 65500 pixels (a JPEG inside)
  // Writes `picture` to `path`; what it said besides its status goes to `said`.
  std::function<Status(const std::string& path, const PackedDib* picture, CollectingSink& said)> write;
};

// The text of everything a writer said.
std::string AllSaid(const Status& status, const CollectingSink& said) {
  // Some writers put the cause in their status, others send it to the sink and return a bare
  // failure. Joining the two lets one search cover both; the copy leaves the caller's status as it
  // was.
  Status all = status;
  for (const StatusMessage& m : said.messages) all.Add(m);
  return FailureText(all);
}

// Prepares two eye files for the writers that read from disk instead of taking the picture they
// are handed.
class WriterCauses : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept apart from the folder the test writes to, so locking or renewing that one leaves the
    // eye files alone.
    eyesFolder = test::FreshFolder("writer_causes_eyes");
    test::UseTempFolder();
    // Eye files for the writers that read them, written before any failure.
    DibPtr eye = test::PhotoLikeDib(64, 48, 3);
    // A failed ASSERT in SetUp makes gtest skip the test body, so no writer runs without its eye
    // files.
    ASSERT_TRUE(SaveDibAsJpeg(eyesFolder + "l.jpg", eye.get(), JpegSaveKind::Colour, 90, test::TestJpegParams(),
                              NoProgress()));
    ASSERT_TRUE(SaveDibAsJpeg(eyesFolder + "r.jpg", eye.get(), JpegSaveKind::Colour, 90, test::TestJpegParams(),
                              NoProgress()));
  }
  std::string eyesFolder;
};

// Runs each writer against each cause that applies to it, in four steps: prepare what stands at
// the name, switch the failure on, write, then check the message, the name and the folder.
TEST_F(WriterCauses, EveryWriterSaysTheCauseAndKeepsTheFile) {
  // A local copy, because the lambdas below capture it by value and could not capture a member
  // that way.
  const std::string eyes = eyesFolder;
  // Shared by the JPEG and JPS rows, which differ only in the extension.
  auto jpeg = [](const std::string& p, const PackedDib* d, CollectingSink&) {
    return SaveDibAsJpeg(p, d, JpegSaveKind::Colour, 90, test::TestJpegParams(), NoProgress());
  };
  const std::vector<Writer> writers = {
      {"JPEG", ".jpg", false, true, jpeg},
      {"JPS", ".jps", false, true, jpeg},
      {"JPEG within a size", ".jpg", false, true,
       [](const std::string& p, const PackedDib* d, CollectingSink&) {
         return SaveDibAsJpegWithinSize(p, d, JpegSaveKind::Colour, 4000, test::TestJpegParams(), NoProgress());
       }},
      {"PNG", ".png", false, false,
       [](const std::string& p, const PackedDib* d, CollectingSink&) { return SaveDibAsPng(p, d, NoProgress()); }},
      {"TIFF", ".tif", false, false,
       [](const std::string& p, const PackedDib* d, CollectingSink&) {
         return SaveDibAsTiff(p, d, TiffLzw, NoProgress());
       }},
      {"BMP", ".bmp", false, false,
       [](const std::string& p, const PackedDib* d, CollectingSink&) { return SaveDibAsBmp(p, d, NoProgress()); }},
      {"GIF", ".gif", true, false,
       [](const std::string& p, const PackedDib* d, CollectingSink&) { return SaveDibAsGif(p, d, NoProgress()); }},
      {"animated GIF", ".gif", true, false,
       [](const std::string& p, const PackedDib* d, CollectingSink&) {
         return SaveDibPairAsAnimatedGif(p, d, d, GifParams{}, NoProgress());
       }},
      {"STJ", ".stj", false, false,
       [eyes](const std::string& p, const PackedDib*, CollectingSink&) { return Write3DpicJpeg(p, eyes + "l.jpg"); }},
      {"MPO from pictures", ".mpo", false, true,
       [](const std::string& p, const PackedDib* d, CollectingSink& said) {
         return WriteMpoFromPictures(p, 90, test::TestJpegParams(), test::TestTemplateParams(), NoProgress(), said,
                                     said, [d](int) { return d; });
       }},
      {"MPO from pictures, both held", ".mpo", false, true,
       [](const std::string& p, const PackedDib* d, CollectingSink& said) {
         return WriteMpoFromPictures(p, 90, test::TestJpegParams(), test::TestTemplateParams(), NoProgress(), said,
                                     said, [d](int) { return d; }, true);
       }},
      {"MPO from encoded eyes", ".mpo", false, false,
       [](const std::string& p, const PackedDib* d, CollectingSink& said) {
         // Both eyes are encoded to memory first, so the write under test is the first to reach
         // the disk. If an encode fails, the bare status carries no text and the search for the
         // expected words fails too.
         std::vector<uint8_t> left, right;
         if (!EncodeDibAsJpeg(left, d, JpegSaveKind::Colour, 90, test::TestJpegParams(), NoProgress()) ||
             !EncodeDibAsJpeg(right, d, JpegSaveKind::Colour, 90, test::TestJpegParams(), NoProgress()))
           return Status::Failed();
         return WriteMpoFromEncodedEyes(p, left, right, said);
       }},
      {"DAS", ".das", false, false,
       [eyes](const std::string& p, const PackedDib*, CollectingSink& said) {
         // CreateDasFile returns a number and not a Status, so the cause can only come from what
         // it sent to `said`.
         const int written = CreateDasFile(said, ResampleQuality::Fast, p, eyes + "l.jpg", eyes + "r.jpg", 0, 0,
                                           test::TestJpegParams(), NoProgress());
         return written ? Status::Ok() : Status::Failed();
       }},
      {"MPO from eye files", ".mpo", false, false,
       [eyes](const std::string& p, const PackedDib*, CollectingSink& said) {
         return WriteMpoFile(p, eyes + "l.jpg", eyes + "r.jpg", test::TestMpoParams(), NoProgress(), said, said);
       }},
  };
  struct Case {
    Cause cause;
    const char* name;
  };
  const std::vector<Case> causes = {
      {Cause::FullDisk, "full disk"},     {Cause::SizeLimit, "file-size limit"}, {Cause::ReadOnlyFolder, "read-only folder"},
      {Cause::Immutable, "immutable"},    {Cause::Fifo, "FIFO"},                 {Cause::Folder, "folder"},
      {Cause::LongName, "300-byte name"}, {Cause::TooLarge, "too large"},
  };
  const std::string old = "old content, written by an earlier save";
  DibPtr colour = test::PhotoLikeDib(64, 48, 1);
  DibPtr palette = test::RandomPaletteDib(64, 48, 8, 2);
  // 65520 is just past the 65500 limit on a side; ten rows keep the picture small, at 65520*3*10
  // bytes, or just under 2 MB.
  DibPtr wide = CreateDib(65520, 10, 24);
  for (const Writer& w : writers) {
    for (const Case& c : causes) {
      if (c.cause == Cause::TooLarge && !w.sideLimit) continue;
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      const std::string folder = test::FreshFolder("writer_causes");
      std::string target = folder + "out" + w.extension;
      // The extension counts in the 300 bytes: with ".jpg" there are 296 letters and 4 more
      // characters. That is past the 255 bytes Linux allows for one name, so nothing can be put
      // there beforehand.
      if (c.cause == Cause::LongName) target = folder + std::string(300 - std::strlen(w.extension), 'n') + w.extension;
      // What stands at the name: an earlier save of this run (which the
      // writer may replace), a FIFO, a folder, or nothing.
      if (c.cause == Cause::Fifo) {
        ASSERT_FALSE(test::MakeFifo(target).empty());
      } else if (c.cause == Cause::Folder) {
        fs::create_directory(target);
      } else if (c.cause != Cause::LongName) {
        ASSERT_TRUE(platform::WriteWholeFile(target, old, platform::Existing::Agreed));
      }
      // Locked only after the old file is in place, since nothing could be created in the folder
      // afterwards.
      std::optional<test::UnwritableFolder> readOnly;
      if (c.cause == Cause::ReadOnlyFolder) {
        readOnly.emplace(folder);
        if (!readOnly->ok()) continue;  // root on a file system without the immutable flag
      }
      // The wide picture comes first in the choice: a case about size needs it whatever depth the
      // writer takes.
      const PackedDib* picture = c.cause == Cause::TooLarge ? wide.get() : w.palette ? palette.get() : colour.get();
      CollectingSink said;
      Status status;
      {
        // The failures live only in this block, so they are gone before the checks below read
        // files or list the folder.
        std::optional<test::DiskFailureScope> disk;
        std::optional<test::FileSizeLimit> limit;
        // The first argument is the error given at the sync, the second the one given at the
        // landing; 0 leaves that step alone. The immutable file is thus refused at the landing,
        // after its bytes were written.
        if (c.cause == Cause::FullDisk) disk.emplace(ENOSPC, 0);
        if (c.cause == Cause::Immutable) disk.emplace(0, EPERM);
        // A real limit of 1000 bytes, so that a write fails part of the way through, before any
        // sync.
        if (c.cause == Cause::SizeLimit) limit.emplace(1000);
        status = w.write(target, picture, said);
      }
      // Makes the folder writable again once the write is over.
      readOnly.reset();
      EXPECT_FALSE(status.ok());
      const std::string text = AllSaid(status, said);
      // Two pairs of causes share their words: a read-only folder and an immutable file are both
      // "accès refusé", though one fails at the open and the other at the landing; a FIFO and a
      // folder are both not ordinary files.
      const char* expected = nullptr;
      switch (c.cause) {
        case Cause::FullDisk: expected = "le disque est plein"; break;
        case Cause::SizeLimit: expected = "le fichier est trop grand"; break;
        case Cause::ReadOnlyFolder:
        case Cause::Immutable: expected = "accès refusé"; break;
        case Cause::Fifo:
        case Cause::Folder: expected = "n'est pas un fichier ordinaire"; break;
        case Cause::LongName: expected = "le nom est trop long"; break;
        case Cause::TooLarge: expected = "Le JPEG ne peut dépasser 65500 pixels de côté (image de 65520 x 10)."; break;
      }
      // Searched for and not compared whole, because the text may also name the path.
      EXPECT_NE(text.find(expected), std::string::npos) << text;
      // The name holds what it held.
      struct stat st {};
      if (c.cause == Cause::Fifo) {
        // lstat looks at the name without opening it; opening a FIFO to read it would wait for a
        // writer.
        EXPECT_TRUE(::lstat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
      } else if (c.cause == Cause::Folder) {
        EXPECT_TRUE(fs::is_directory(target));
      } else if (c.cause == Cause::LongName) {
        // Nothing can stand at a 300-byte name, so this looks instead for a file under a name cut
        // to 200 letters.
        EXPECT_FALSE(fs::exists(folder + std::string(200, 'n')));
      } else {
        EXPECT_EQ(test::ReadFileBytes(target), old);
      }
      // Checked after each cause: a save that fails must also clear away its temporary file.
      EXPECT_TRUE(test::DoorLeftovers(folder).empty());
    }
  }
}

}  // namespace
}  // namespace lentiva
