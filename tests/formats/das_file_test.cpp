// DAS and IOS containers: creation, the stored header and blocks, opening as
// a pair, re-alignment, restoring the source files, and damaged containers.
#include "formats/das_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/save_failure.h"
#include "core/settings.h"
#include "formats/jpeg_reader.h"
#include "formats/side_by_side.h"
#include "platform/message_box.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The question as the shell asks it: a box the scripted boxes answer.
bool AskToReplace(const std::string& target) {
  // Only OK counts as consent. The caption is the target's own path, and the tests below compare
  // it to see which file was asked about.
  return platform::MessageBox(nullptr, LoadResString(2512), target,
                              platform::MB_OKCANCEL | platform::MB_ICONQUESTION) == platform::IDOK;
}

// Copies the bytes because the header's numbers start at 18, which is no multiple of 4, so a cast
// pointer could be misaligned. The value is read in the machine's own byte order, which has to be
// little-endian here, and `at + 4` must not pass the end of the string.
int32_t Le32At(const std::string& s, size_t at) {
  int32_t v;
  std::memcpy(&v, &s[at], 4);
  return v;
}

// The counterpart of Le32At. The explicit length 4 matters: Le32(4) is 04 00 00 00, and a string
// built without a length would stop at the first zero byte.
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Noise, which a JPEG cannot make small: a file much larger than a gradient's.
DibPtr MakeNoiseDib(int width, int height) {
  DibPtr dib = CreateDib(width, height, 24);
  // A fixed seed gives the same noise, and so the same file size, on every run.
  uint32_t seed = 12345;
  // Takes bits 16 to 23 of the generator, since the lowest bits of such a generator repeat after a
  // few steps and would compress well. The unsigned product wraps at 32 bits by definition.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x) DibRow(dib.get(), y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return dib;
}

// Gives each test a fresh folder with two 120 x 80 eye files. `left` and `right` keep the pixels
// as they were before JPEG encoding, for comparison with what a container gives back.
class DasFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = test::FreshFolder("das");
    test::UseTempFolder();
    left = test::MakeGradientDib(120, 80, 1);
    right = test::MakeGradientDib(120, 80, 3);
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // source files.
    ASSERT_TRUE(test::WriteJpegFile(folder + "pair_L.jpg", left.get()));
    ASSERT_TRUE(test::WriteJpegFile(folder + "pair_R.jpg", right.get()));
    // Old time stamps, to see them restored.
    const struct timespec times[2] = {{1300000000, 0}, {1200000000, 0}};
    // The first entry is the access time and the second the modification time; they differ so that
    // a swap of the two would show. This comes after the writing, which sets the times itself.
    utimensat(AT_FDCWD, (folder + "pair_L.jpg").c_str(), times, 0);
  }
  std::string folder;
  DibPtr left, right;
};

TEST_F(DasFile, CreatedContainerHoldsHeaderSourcesAndReopensAsThePair) {
  const std::string das = folder + "pair.das";
  // Success is the return value 1. The offsets -12 and 5 are unequal and of different sign, so
  // that a swapped or unsigned field would be noticed in the header.
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", -12, 5, JpegEncodeParams{}, NoProgress()), 1);
  const std::string bytes = test::ReadFileBytes(das);
  EXPECT_EQ(bytes.substr(0, 6), "DAS   ");
  // Left size, the two offsets, then right size: six numbers at 18, 22, 26, 30, 34 and 38. The
  // last one ends at 42, where the left name begins.
  const int32_t expected[] = {120, 80, -12, 5, 120, 80};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Le32At(bytes, 18 + 4 * size_t(i)), expected[i]) << i;
  // The comparison stops at the zero that ends the stored name, so the rest of the name field is
  // not looked at here.
  EXPECT_STREQ(&bytes[42], "pair_L.jpg");
  EXPECT_STREQ(&bytes[194], "pair_R.jpg");

  DasContents c;
  // Each block is a pair of position and length. Block 0 is the thumbnail, blocks 2 and 3 are the
  // left and right source files.
  ASSERT_TRUE(ReadDasContents(das, false, c));
  ASSERT_EQ(c.blocks.size(), 4u);
  // The sources must be stored byte for byte; a re-encoded copy would look the same but fail here,
  // and could not be restored as the original.
  EXPECT_EQ(bytes.substr(c.blocks[2].first, c.blocks[2].second), test::ReadFileBytes(folder + "pair_L.jpg"));
  EXPECT_EQ(bytes.substr(c.blocks[3].first, c.blocks[3].second), test::ReadFileBytes(folder + "pair_R.jpg"));
  DibPtr thumb = LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(&bytes[c.blocks[0].first]),
                                     c.blocks[0].second, nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(thumb);
  EXPECT_EQ(GetDibWidth(thumb.get()), 120);  // never larger than the image

  DibPtr joined = OpenDasAsSideBySide(NoStatusSink(), das, NoProgress());
  DibPtr expectedPair = JoinDibsSideBySide(left.get(), right.get());
  // The stored eyes went through JPEG, which loses a little, so the joined picture can only be
  // near the original pixels.
  EXPECT_LT(test::MeanPixelDifference(joined.get(), expectedPair.get()), 2.0);
  // Opening also leaves the position of the left source in shared state; it is the JPEG's first
  // byte, not its length field.
  EXPECT_EQ(dasImageOffsets()[0], int32_t(c.blocks[2].first));

  // The thumbnail alone, and both source files, as files in a folder.
  const std::string out = test::FreshFolder("das-split");
  // With 1 the split writes the thumbnail as TMP00.JPG; with 0 it writes the sources, the right
  // one as TMP01.JPG. Success is code 3 in both cases.
  ASSERT_EQ(SplitDasFile(das, out, 1).code(), 3);
  EXPECT_EQ(test::ReadFileBytes(out + "TMP00.JPG"), bytes.substr(c.blocks[0].first, c.blocks[0].second));
  ASSERT_EQ(SplitDasFile(das, out, 0).code(), 3);
  EXPECT_EQ(test::ReadFileBytes(out + "TMP01.JPG"), test::ReadFileBytes(folder + "pair_R.jpg"));

  // Restored under the stored names with the old modification time.
  const std::string restore = test::FreshFolder("das-restore");
  // Mode 1 takes two folders and uses the stored names, while mode 2, used further down, takes two
  // complete file paths. The call gets nothing but the container and the targets, so the times
  // checked below must come from the container.
  ASSERT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace), 1);
  struct stat st{};
  ASSERT_EQ(stat((restore + "pair_L.jpg").c_str(), &st), 0);  // before reading changes the access time
  EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1300000000);
  EXPECT_EQ(test::ReadFileBytes(restore + "pair_L.jpg"), test::ReadFileBytes(folder + "pair_L.jpg"));
}

TEST_F(DasFile, RestoringReplacesTheOldFilesOnlyWhenBothAreWritten) {
  ASSERT_TRUE(test::WriteJpegFile(folder + "noise.jpg", MakeNoiseDib(120, 80).get()));
  const std::string das = folder + "noisy.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "noise.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const size_t leftSize = test::ReadFileBytes(folder + "pair_L.jpg").size();
  const size_t rightSize = test::ReadFileBytes(folder + "noise.jpg").size();
  // The limit used below is the middle of the two sizes. A gap of more than 2000 bytes keeps it
  // over 1000 bytes away from either: sizes 3000 and 5002 would give 4001, enough for the left
  // file and too little for the right.
  ASSERT_LT(leftSize + 2000, rightSize);
  const std::string out = test::FreshFolder("das-full");
  test::WriteFileBytes(out + "l.jpg", "old left");
  test::WriteFileBytes(out + "r.jpg", "old right");
  test::ScriptedMessageBoxes boxes;
  // Both targets exist, so each restore asks twice, left first, and needs two answers in the
  // queue.
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDOK);
  {
    // A disk with room for the left original only.
    test::FileSizeLimit diskFull((leftSize + rightSize) / 2);
    ASSERT_TRUE(diskFull.active());
    EXPECT_EQ(ExtractDasOriginals(das, out + "l.jpg", out + "r.jpg", 2, AskToReplace), 0);
  }
  // The left original fitted under the limit, yet its old file is still there: no target may be
  // replaced before both new files are complete.
  EXPECT_EQ(test::ReadFileBytes(out + "l.jpg"), "old left");
  EXPECT_EQ(test::ReadFileBytes(out + "r.jpg"), "old right");
  // The failed attempt used up the first two answers.
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDOK);
  ASSERT_EQ(ExtractDasOriginals(das, out + "l.jpg", out + "r.jpg", 2, AskToReplace), 1);
  EXPECT_EQ(test::ReadFileBytes(out + "r.jpg"), test::ReadFileBytes(folder + "noise.jpg"));
  // Just the two targets are in the folder, so neither the failed nor the successful restore left
  // a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 2);
}

// A name longer than the file system allows fails the restore as a failed
// write does: no abort, no file and no temporary left.
TEST_F(DasFile, ANameTooLongForTheFileSystemFailsTheRestore) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string out = test::FreshFolder("das-long");
  const std::string longName = out + std::string(300, 'l') + ".jpg";
  test::ScriptedMessageBoxes boxes;  // "replace?" answered with OK
  // The long name has 304 characters, where common Linux file systems allow 255 bytes. It is tried
  // for each eye in turn; the third case uses the regular file l.jpg as if it were a folder.
  for (const auto& [leftTarget, rightTarget] : {std::pair{longName, out + "r.jpg"}, std::pair{out + "l.jpg", longName},
                                                std::pair{out + "l.jpg/inside.jpg", out + "r.jpg"}}) {
    test::WriteFileBytes(out + "l.jpg", "old left");
    EXPECT_EQ(ExtractDasOriginals(das, leftTarget, rightTarget, 2, AskToReplace), 0);
    EXPECT_EQ(test::ReadFileBytes(out + "l.jpg"), "old left");
    // One entry means that r.jpg was not written either, even when only the left target was
    // impossible.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
  }
}

TEST_F(DasFile, ReAlignmentChangesOnlyTheStoredOffsets) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  std::string before = test::ReadFileBytes(das);
  // Success is code 1 here, and 0 is the code for a file that is no container.
  ASSERT_EQ(WriteDasAlignment(das, 33, -7).code(), 1);
  std::string after = test::ReadFileBytes(das);
  EXPECT_EQ(Le32At(after, 26), 33);
  EXPECT_EQ(Le32At(after, 30), -7);
  // Putting the old eight bytes back must give the old file again, which checks every other byte
  // and the length in one comparison.
  after.replace(26, 8, before.substr(26, 8));
  EXPECT_EQ(after, before);
  // The rewrite also updates the shared header, so code that reads it afterwards sees the new
  // offsets without opening the file again.
  EXPECT_EQ(dasHeader().offsetX, 33);
  // A pool thread's next job sees no container of the last one.
  dasImageOffsets() = {5, 6};
  ResetDasState();
  EXPECT_EQ(dasHeader().offsetX, 0);
  EXPECT_EQ(dasHeader().leftWidth, 0);
  // The parentheses around the array are needed: without them the macro would take the comma in
  // the template arguments as the end of its own argument.
  EXPECT_EQ(dasImageOffsets(), (std::array<int32_t, 2>{0, 0}));
  // The 402 bytes reach well past the offsets at 26 to 33, and the message checked below names the
  // signature as the cause.
  test::WriteFileBytes(folder + "other.bin", "XX" + std::string(400, '\0'));
  EXPECT_EQ(WriteDasAlignment(folder + "other.bin", 1, 1).code(), 0);
  EXPECT_EQ(FailureText(WriteDasAlignment(folder + "other.bin", 1, 1)), "« " + folder + "other.bin » n'est pas un fichier DAS.");
}

// The offsets' rewrite says why it failed, from the door: the file gone, a
// FIFO or a folder in its place, a full disk at the sync, an immutable file
// at the landing; and the file stays as it was.
TEST_F(DasFile, ReAlignmentSaysTheDoorsCause) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string bytes = test::ReadFileBytes(das);
  // The two error numbers are what the sync and the rename are made to fail with; 0 lets that step
  // run normally.
  struct Case {
    const char* name;
    std::string path;
    int syncError, renameError;
    const char* reason;
  };
  // An ordinary open of a FIFO waits for its other end, so this case also shows that the rewrite
  // returns instead of hanging.
  const std::string fifo = test::MakeFifo(folder + "fifo.das");
  std::filesystem::create_directory(folder + "folder.das");
  const Case cases[] = {
      {"missing", folder + "none.das", 0, 0, " : fichier ou dossier introuvable."},
      {"FIFO", fifo, 0, 0, " n'est pas un fichier ordinaire."},
      {"folder", folder + "folder.das", 0, 0, " n'est pas un fichier ordinaire."},
      {"full disk", das, ENOSPC, 0, " : le disque est plein."},
      {"immutable", das, 0, EPERM, " : accès refusé."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Status written;
    {
      // The simulated failure ends with this block, before the checks read the files again;
      // `written` is declared outside to outlive it.
      test::DiskFailureScope disk(c.syncError, c.renameError);
      written = WriteDasAlignment(c.path, 5, 6);
    }
    EXPECT_FALSE(written.ok());
    const std::string text = FailureText(written);
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("« " + c.path + " »"), std::string::npos) << text;
    // Checked for every case, including those whose path is not this container.
    EXPECT_EQ(test::ReadFileBytes(das), bytes);
    EXPECT_TRUE(test::DoorLeftovers(folder).empty());
  }
  // The split's write says the door's cause too.
  const Status split = SplitDasFile(das, folder + "no/such/", 1);
  EXPECT_NE(FailureText(split).find(" : fichier ou dossier introuvable."), std::string::npos) << FailureText(split);
}

TEST_F(DasFile, EyesOfDifferentSizesArePaddedWithBlack) {
  auto small = test::MakeGradientDib(110, 90, 2);
  ASSERT_TRUE(test::WriteJpegFile(folder + "small.jpg", small.get()));
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, folder + "mixed.das", folder + "pair_L.jpg", folder + "small.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  DibPtr joined = OpenDasAsSideBySide(NoStatusSink(), folder + "mixed.das", NoProgress());
  ASSERT_TRUE(joined);
  // Each half takes the larger width and the larger height, 120 x 90 for eyes of 120 x 80 and 110
  // x 90. The left eye thus lacks 10 rows, which are rows 0 to 9 as the bottom row is stored
  // first.
  EXPECT_EQ(GetDibWidth(joined.get()), 240);
  EXPECT_EQ(GetDibHeight(joined.get()), 90);
  // Bottom rows of the left half and the right strip of the right half are black.
  EXPECT_EQ(DibRow(joined.get(), 0)[3 * 10], 0);
  // The right half starts at column 120 and its picture is 110 wide, so columns 230 to 239 are
  // padding, and 235 lies in the middle of them. Byte 2 of a pixel is red.
  EXPECT_LT(DibRow(joined.get(), 45)[3 * 235 + 2], 8);
}

TEST_F(DasFile, CutShortOrForeignContainersFail) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string bytes = test::ReadFileBytes(das);
  const std::string out = test::FreshFolder("das-cut");
  // 100 ends inside the left name field, which runs from 42 to 169; 400 lies beyond both name
  // fields; the last cut takes a single byte, so a container that is nearly whole must fail too.
  for (size_t cut : {size_t(100), size_t(400), bytes.size() - 1}) {
    test::WriteFileBytes(folder + "cut.das", bytes.substr(0, cut));
    EXPECT_EQ(SplitDasFile(folder + "cut.das", out, 0).code(), 0) << cut;
    EXPECT_FALSE(OpenDasAsSideBySide(NoStatusSink(), folder + "cut.das", NoProgress())) << cut;
  }
  // A block length far beyond the file.
  std::string huge = bytes;
  // The first block's length stands directly after the header. As a signed number this value is
  // -16, and added to a position in 32 bits it wraps to a small one, so either kind of careless
  // bounds check would accept it.
  huge.replace(kDasHeaderSize, 4, Le32(0xFFFFFFF0u));
  test::WriteFileBytes(folder + "huge.das", huge);
  EXPECT_EQ(SplitDasFile(folder + "huge.das", out, 1).code(), 0);
  EXPECT_EQ(ExtractDasOriginals(folder + "huge.das", out, out, 1, AskToReplace), 0);
  // A valid JPEG that is no container must give no picture, rather than be opened as a plain
  // image.
  EXPECT_FALSE(OpenDasAsSideBySide(NoStatusSink(), folder + "pair_L.jpg", NoProgress()));
}

TEST_F(DasFile, StoredNamesCannotLeaveTheTargetFolderAndExistingFilesNeedConsent) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  std::string bytes = test::ReadFileBytes(das);
  // The target lies one level inside the fresh folder, so a name that climbed out by one step
  // would land where the test can look for it.
  const std::string restore = test::FreshFolder("das-names") + "inner/";
  std::filesystem::create_directories(restore);
  struct Case {
    const char* stored;
    const char* written;  // nullptr: refused
  };
  // Only the part after the last separator counts, and a backslash separates as a slash does. ".."
  // and the empty name leave no usable file name, so the restore is refused with 0.
  for (Case c : {Case{"../../escape.jpg", "escape.jpg"}, Case{"..", nullptr}, Case{"", nullptr},
                 Case{"sub\\..\\..\\win.jpg", "win.jpg"}}) {
    std::string patched = bytes;
    std::string field(c.stored);
    // Filling up to 128 with zeros keeps the field's length, so nothing after it moves, and wipes
    // the rest of the longer name that stood there.
    field.resize(128, '\0');
    patched.replace(42, 128, field);
    test::WriteFileBytes(folder + "named.das", patched);
    const int result = ExtractDasOriginals(folder + "named.das", restore, restore, 1, AskToReplace);
    EXPECT_EQ(result, c.written ? 1 : 0) << c.stored;
    if (c.written) {
      EXPECT_TRUE(std::filesystem::exists(restore + c.written)) << c.stored;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(restore + "../escape.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder + "escape.jpg"));

  // Restoring onto an existing file and answering Cancel writes nothing.
  test::WriteFileBytes(restore + "pair_L.jpg", "keep me");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDCANCEL);
  EXPECT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace), 0);
  EXPECT_EQ(test::ReadFileBytes(restore + "pair_L.jpg"), "keep me");
  // pair_R.jpg exists too, from the loop above, yet there is one question only: Cancel for the
  // left eye ends the restore before the right eye is asked about.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, restore + "pair_L.jpg");
}

// Two eyes stored under one name, restored into one folder (however it is
// spelled), would leave only the right eye: nothing is written and the
// report says why.
TEST_F(DasFile, EyesOfOneNameInOneFolderAreNotWrittenOverEachOther) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  std::string bytes = test::ReadFileBytes(das);
  std::string field("x.jpg");
  field.resize(128, '\0');
  bytes.replace(42, 128, field);
  bytes.replace(194, 128, field);
  test::WriteFileBytes(folder + "same.das", bytes);
  const std::string restore = test::FreshFolder("das-same");
  // The folder must exist, since the spelling "sub/../" below is resolved through it.
  std::filesystem::create_directories(restore + "sub");
  // Three spellings of one folder, so comparing the target paths as plain text would miss two of
  // them. The loop's `right` hides the fixture's image of that name.
  for (const std::string& right : {restore, restore + "sub/../", restore + "./"}) {
    SCOPED_TRACE(right);
    DasRestoreReport report;
    EXPECT_EQ(ExtractDasOriginals(folder + "same.das", restore, right, 1, AskToReplace, &report), 0);
    EXPECT_TRUE(report.sameTarget);
    EXPECT_FALSE(std::filesystem::exists(restore + "x.jpg"));
  }
  // Into two folders both are restored.
  DasRestoreReport report;
  ASSERT_EQ(ExtractDasOriginals(folder + "same.das", restore, restore + "sub/", 1, AskToReplace, &report), 1);
  EXPECT_EQ(test::ReadFileBytes(restore + "x.jpg"), test::ReadFileBytes(folder + "pair_L.jpg"));
  EXPECT_EQ(test::ReadFileBytes(restore + "sub/x.jpg"), test::ReadFileBytes(folder + "pair_R.jpg"));
}

// Cancel on the right eye's question keeps the right file and still writes
// the left eye the user agreed to.
TEST_F(DasFile, KeepingTheRightFileStillRestoresTheLeftOne) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string restore = test::FreshFolder("das-keep");
  test::WriteFileBytes(restore + "pair_L.jpg", "old left");
  test::WriteFileBytes(restore + "pair_R.jpg", "old right");
  test::ScriptedMessageBoxes boxes;
  // The answers are taken in order: OK for the left eye, Cancel for the right.
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDCANCEL);
  DasRestoreReport report;
  // The result is 1 only when both eyes were written, so 0 does not mean that nothing changed. A
  // caller has to look at the report, where index 0 is the left eye and 1 the right.
  EXPECT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace, &report), 0);
  ASSERT_EQ(boxes.shown().size(), 2u);
  EXPECT_EQ(test::ReadFileBytes(restore + "pair_L.jpg"), test::ReadFileBytes(folder + "pair_L.jpg"));
  EXPECT_EQ(test::ReadFileBytes(restore + "pair_R.jpg"), "old right");
  EXPECT_EQ(report.written, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(report.refused, (std::array<bool, 2>{false, true}));
  EXPECT_EQ(report.targets[1], restore + "pair_R.jpg");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(restore), std::filesystem::directory_iterator()), 2);

  // A folder where the right eye goes fails the restore: the left file the
  // user agreed to replace stays as it was too, and the report says why.
  test::WriteFileBytes(restore + "pair_L.jpg", "old left");
  std::filesystem::remove(restore + "pair_R.jpg");
  std::filesystem::create_directories(restore + "pair_R.jpg");
  boxes.Answer(platform::IDOK);
  boxes.Answer(platform::IDOK);
  // The same report is passed again, so the call must clear what the last one left: `written` goes
  // from {true, false} to {false, false}.
  EXPECT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace, &report), 0);
  EXPECT_EQ(report.written, (std::array<bool, 2>{false, false}));
  EXPECT_NE(report.failure.find(restore + "pair_R.jpg"), std::string::npos) << report.failure;
  // A refusal of the right eye lets the left one through, but a failure of the right eye holds
  // both back.
  EXPECT_EQ(test::ReadFileBytes(restore + "pair_L.jpg"), "old left");
}

// What stands at an eye's name and is no file fails the restore with its
// reason; a link there is asked about as a file is, and Cancel keeps it.
TEST_F(DasFile, WhatStandsAtAnEyesNameIsKeptOrSaid) {
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "pair_L.jpg", folder + "pair_R.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "FIFO" : "folder");
    const std::string restore = test::FreshFolder(fifo ? "das-fifo" : "das-folder");
    if (fifo)
      ASSERT_EQ(mkfifo((restore + "pair_L.jpg").c_str(), 0644), 0);
    else
      std::filesystem::create_directory(restore + "pair_L.jpg");
    test::ScriptedMessageBoxes boxes;
    // Consent is ready in the queue, so the failure cannot be put down to a refused question.
    boxes.Answer(platform::IDOK);
    DasRestoreReport report;
    EXPECT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace, &report), 0);
    EXPECT_EQ(report.failure, "« " + restore + "pair_L.jpg » n'est pas un fichier ordinaire.");
    EXPECT_EQ(report.written, (std::array<bool, 2>{false, false}));
    EXPECT_EQ(std::filesystem::is_fifo(restore + "pair_L.jpg"), fifo);
    // Nothing stands in the right eye's way; it stays unwritten because the left one failed.
    EXPECT_FALSE(std::filesystem::exists(restore + "pair_R.jpg"));
  }
  const std::string restore = test::FreshFolder("das-link");
  test::WriteFileBytes(folder + "named.jpg", "named");
  std::filesystem::create_symlink(folder + "named.jpg", restore + "pair_L.jpg");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDCANCEL);
  DasRestoreReport report;
  EXPECT_EQ(ExtractDasOriginals(das, restore, restore, 1, AskToReplace, &report), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2512));
  EXPECT_EQ(boxes.shown()[0].caption, restore + "pair_L.jpg");
  EXPECT_EQ(report.refused, (std::array<bool, 2>{true, false}));
  // Both the link and the file it points to must survive: a write through the link would change
  // named.jpg, and a replacement would remove the link.
  EXPECT_TRUE(std::filesystem::is_symlink(restore + "pair_L.jpg"));
  EXPECT_EQ(test::ReadFileBytes(folder + "named.jpg"), "named");
  EXPECT_FALSE(std::filesystem::exists(restore + "pair_R.jpg"));
}

TEST_F(DasFile, IosContainersAreFoundByTheirJfifStartsAndBecomeDasFiles) {
  // An IOS file: the same header, four length-prefixed JFIF JPEGs.
  std::string ios = "IOS   " + std::string(kDasHeaderSize - 6, '\0');
  const std::string l = test::ReadFileBytes(folder + "pair_L.jpg"), r = test::ReadFileBytes(folder + "pair_R.jpg");
  // The rest of the header is zero, with no sizes and no names, so the eyes have to be found from
  // the blocks themselves. The order left, right, left, right puts the sources at blocks 2 and 3,
  // as in a DAS file.
  for (const std::string* jpeg : {&l, &r, &l, &r}) ios += Le32(uint32_t(jpeg->size())) + *jpeg;
  test::WriteFileBytes(folder + "camera.ios", ios);
  std::string before = ios;
  ASSERT_EQ(WriteDasAlignment(folder + "camera.ios", 4, 2).code(), 1);
  std::string after = test::ReadFileBytes(folder + "camera.ios");
  // The offsets have the same place in both kinds of container, 26 to 33.
  EXPECT_EQ(after.substr(26, 8), Le32(4) + Le32(2));
  EXPECT_EQ(after.substr(0, 26) + after.substr(34), before.substr(0, 26) + before.substr(34));

  EXPECT_TRUE(OpenDasAsSideBySide(NoStatusSink(), folder + "camera.ios", NoProgress()));
  // With a container as the first path and an empty second one, both eyes come out of the
  // container.
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, folder + "camera.das", folder + "camera.ios", "", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  const std::string das = test::ReadFileBytes(folder + "camera.das");
  // The container stored no names, so they are made from its own: "camera" with _L.JPG and _R.JPG.
  EXPECT_STREQ(&das[42], "camera_L.JPG");
  EXPECT_STREQ(&das[194], "camera_R.JPG");
  DasContents c;
  ASSERT_TRUE(ReadDasContents(folder + "camera.das", false, c));
  EXPECT_EQ(das.substr(c.blocks[3].first, c.blocks[3].second), r);
}

TEST(DasHelpers, ThumbnailSizesAndPathParts) {
  struct Case {
    int w, h, max, tw, th;
  };
  // The longer side becomes the maximum and the other is scaled and rounded down: 200 * 160 / 300
  // gives 106. An image already small enough keeps its size, and 1 * 160 / 400, which is 0, is
  // raised to 1.
  for (Case c : {Case{300, 200, 160, 160, 106}, Case{200, 300, 160, 106, 160}, Case{100, 50, 160, 100, 50},
                 Case{400, 1, 160, 160, 1}}) {
    auto dib = CreateDib(c.w, c.h, 24);
    DibPtr t = MakeThumbnailDib(NoStatusSink(), dib.get(), c.max, ResampleQuality::Fast);
    ASSERT_TRUE(t);
    EXPECT_EQ(GetDibWidth(t.get()), c.tw);
    EXPECT_EQ(GetDibHeight(t.get()), c.th);
  }
  std::string folder, base, ext;
  // The folder keeps its closing slash and the extension its dot, so the three parts joined give
  // the path again. Only the last dot cuts, which leaves "img.left" whole.
  SplitFilePath("/photos/2010.05/img.left.jpg", folder, base, ext);
  EXPECT_EQ(folder, "/photos/2010.05/");
  EXPECT_EQ(base, "img.left");
  EXPECT_EQ(ext, ".jpg");
  // The dot in the folder name must not be taken for an extension. The variables still hold the
  // last call's parts, so `ext` must be emptied, not just left alone.
  SplitFilePath("/photos/2010.05/img", folder, base, ext);
  EXPECT_EQ(base, "img");
  EXPECT_EQ(ext, "");
}

}  // namespace
}  // namespace lentiva
