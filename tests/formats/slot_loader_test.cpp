/*
 * Checks the path from a file name to a loaded picture slot: which decoder takes a file, what the
 * slot records about it, and what a failed load leaves behind. Further tests cover the folder
 * lists, the plug-in decoders and the HTML page shown in a browser. Much of what is checked lives
 * in state that outlasts a call, such as the codec state, the undo histories, the folder lists,
 * the plug-in table and the page opener. Several tests therefore reset that state before or after
 * use, and the order of calls inside a test matters.
 */
#include "formats/slot_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/bmp_file.h"
#include "formats/codec_state.h"
#include "formats/exif_reader.h"
#include "formats/file_lists.h"
#include "formats/image_comment.h"
#include "formats/jpeg_segments.h"
#include "formats/jpeg_writer.h"
#include "formats/open_refusal.h"
#include "formats/png_file.h"
#include "formats/susie_plugin.h"
#include "formats/temp_page.h"
#include "tests/formats/stereo_fixtures.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(SlotLoader, PairDecodesBothEyesAndLeavesTheRightFilesStateHere) {
  // Start from a default state, so that the transparency flag checked below can only come from
  // this pair load.
  codecState() = CodecState{};
  ImageSlot left, right;
  // The GIF is on the right on purpose: the right file's codec state is the one the caller sees
  // afterwards, and a JPEG there would give no transparency to look for.
  EXPECT_EQ(LoadTwoImagesIntoSlots(test::Corpus("jpeg/hopper.jpg"), left, test::Corpus("gif/transparent.gif"), right, test::TestDecodeOptions()), 1);
  EXPECT_TRUE(left.loaded && right.loaded);
  EXPECT_EQ(left.sourceType, ImageSourceType::Jpeg);
  EXPECT_EQ(right.sourceType, ImageSourceType::Gif);
  EXPECT_EQ(GetDibWidth(left.image.get()), left.sourceWidth);
  EXPECT_EQ(codecState().gifPngTransparent, 1) << "the right GIF's transparency is this thread's";

  ImageSlot missing, other;
  // One failed eye makes the whole call return 0, but the other eye is still loaded. A caller has
  // to look at each slot's loaded flag to know what it holds.
  EXPECT_EQ(LoadTwoImagesIntoSlots("/nonexistent/l.jpg", missing, test::Corpus("jpeg/hopper.jpg"), other, test::TestDecodeOptions()), 0);
  EXPECT_FALSE(missing.loaded);
  EXPECT_TRUE(other.loaded);
  // Later tests on this thread must not inherit what these loads left in the codec state.
  codecState() = CodecState{};
}

TEST(SlotLoader, DecoderOrderAndSourceType) {
  // Paths are formed by plain concatenation throughout, which relies on the folder name ending in
  // a slash.
  const std::string dir = test::FreshFolder("slot_loader_order");
  // A PNG whose name says JPEG is read by the PNG reader.
  DibPtr image = test::MakeQuadrants(6, 4);
  ASSERT_TRUE(SaveDibAsPng(dir + "png_named.jpg", image.get(), NoProgress()).ok());
  // The bitCount here is the depth recorded from the source, not that of the slot's image, which
  // is 24 bits in each case. The GIF row shows the difference: 8 recorded, 24 held.
  struct Case {
    std::string path;
    ImageSourceType type;
    int bitCount;
  };
  // JPEG 2000 has no source type of its own and is reported as Jpeg.
  const Case cases[] = {
      {dir + "png_named.jpg", ImageSourceType::Png, 24},
      {test::Corpus("jpeg/hopper.jpg"), ImageSourceType::Jpeg, 24},
      {test::Corpus("jpeg2000/test-card-lossless.jp2"), ImageSourceType::Jpeg, 24},
      {test::Corpus("bmp/pal8.bmp"), ImageSourceType::Bmp, 24},  // the BMP reader gives 24 bits
      {test::Corpus("tiff/hopper.tif"), ImageSourceType::Tiff, 24},
      {test::Corpus("gif/hopper.gif"), ImageSourceType::Gif, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ImageSlot slot;
    ASSERT_EQ(LoadImageIntoSlot(c.path, slot, test::TestDecodeOptions()), 1);
    EXPECT_EQ(slot.loaded, 1);
    EXPECT_EQ(slot.sourceType, c.type);
    EXPECT_EQ(slot.sourceBitCount, c.bitCount);
    EXPECT_EQ(GetDibBitCount(slot.image.get()), 24);
    EXPECT_EQ(slot.sourceWidth, GetDibWidth(slot.image.get()));
    // The title is the part of the path after the last slash, so a path ending in "/hopper.gif"
    // gives "hopper.gif".
    EXPECT_EQ(slot.title, c.path.substr(c.path.rfind('/') + 1));
  }
}

TEST(SlotLoader, UnreadableFileLeavesTheSlotNotLoaded) {
  const std::string dir = test::FreshFolder("slot_loader_bad");
  test::WriteFileBytes(dir + "junk.jpg", "not a picture at all");
  // Three ways to fail: content that is no picture, a file that does not exist, and a damaged PNG.
  // In each case the slot still records the path it was asked for, while the type stays None and
  // no image is held.
  for (const std::string& path : {dir + "junk.jpg", dir + "missing.png", test::Corpus("png/broken.png")}) {
    ImageSlot slot;
    EXPECT_EQ(LoadImageIntoSlot(path, slot, test::TestDecodeOptions()), 0) << path;
    EXPECT_EQ(slot.loaded, 0);
    EXPECT_EQ(slot.sourceType, ImageSourceType::None);
    EXPECT_EQ(slot.path, path);
    EXPECT_FALSE(slot.image);
  }
}

// A file the door will not open for reading leaves its reason for the
// caller, the left file's before the right's; a file that opened and did not
// decode leaves none.
TEST(SlotLoader, AFileTheDoorRefusesLeavesItsReason) {
  const std::string dir = test::FreshFolder("slot_loader_refused");
  test::WriteFileBytes(dir + "junk.jpg", "not a picture at all");
  // Opening a FIFO for reading normally waits until a writer appears, so a loader that simply
  // opened it would hang here instead of returning 0.
  ASSERT_EQ(test::MakeFifo(dir + "fifo.jpg"), dir + "fifo.jpg");
  // The folder carries a picture extension, so its name alone cannot be what gets it turned away.
  std::filesystem::create_directories(dir + "folder.mpo");
  const std::string notAFile = " n'est pas un fichier ordinaire.";
  // The order matters: entries 1 and 3, the FIFO and the missing file, are used again by index for
  // the pair load below. The empty reason belongs to the file that opens but does not decode.
  const std::pair<std::string, std::string> cases[] = {
      {"junk.jpg", ""},
      {"fifo.jpg", "« " + dir + "fifo.jpg »" + notAFile},
      {"folder.mpo", "« " + dir + "folder.mpo »" + notAFile},
      {"missing.png", "« " + dir + "missing.png » : fichier ou dossier introuvable."},
  };
  // Taking the text also clears it. Without this call a reason left by an earlier load would show
  // up in the junk.jpg case, which expects none.
  TakeOpenRefusalText();
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    ImageSlot slot;
    EXPECT_EQ(LoadImageIntoSlot(dir + name, slot, test::TestDecodeOptions()), 0);
    EXPECT_EQ(TakeOpenRefusalText(), reason);
  }
  ImageSlot left, right;
  EXPECT_EQ(LoadTwoImagesIntoSlots(dir + "fifo.jpg", left, dir + "missing.png", right, test::TestDecodeOptions()), 0);
  // Both eyes were refused, so the two reasons arrive in one text, separated by a newline, with
  // the left file's first.
  EXPECT_EQ(TakeOpenRefusalText(), cases[1].second + "\n" + cases[3].second);
  EXPECT_EQ(TakeOpenRefusalText(), "") << "taken once";
}

// Files written by cameras and other programs: every good one loads with the
// decoder, depth and size of the file, every damaged one fails cleanly.
TEST(SlotLoader, EveryCorpusFileLoadsOrFailsCleanly) {
  using T = ImageSourceType;
  // Expected results as the slot records them: the source's type, depth and size. In rows of type
  // None the numbers are placeholders that are not compared.
  struct Case {
    const char* file;
    T type;  // None: the load fails
    int bitCount, width, height;
  };
  const Case cases[] = {
      {"bmp/hopper.bmp", T::Bmp, 24, 128, 128},
      {"bmp/pal1.bmp", T::Bmp, 24, 127, 64},
      {"bmp/pal4.bmp", T::Bmp, 24, 127, 64},
      {"bmp/pal8-0.bmp", T::Bmp, 24, 127, 64},
      {"bmp/pal8topdown.bmp", T::Bmp, 24, 127, 64},
      {"bmp/badheadersize.bmp", T::None, 0, 0, 0},
      {"bmp/shortfile.bmp", T::None, 0, 0, 0},
      {"gif/chi.gif", T::Gif, 8, 320, 240},  // the last of its frames
      {"gif/comment_after_only_frame.gif", T::Gif, 4, 1, 1},
      {"gif/dispose_none.gif", T::Gif, 4, 32, 32},  // a local table wider than the global one
      {"gif/test.colors.gif", T::Gif, 4, 807, 606},  // GIF87a
      {"gif/zero_width.gif", T::None, 0, 0, 0},
      {"jpeg/hopper_gray.jpg", T::Jpeg, 24, 128, 128},
      {"jpeg/hopper_orientation_6.jpg", T::Jpeg, 24, 128, 128},
      {"jpeg/invalid-exif.jpg", T::Jpeg, 24, 200, 200},
      {"jpeg/photoshop-200dpi.jpg", T::Jpeg, 24, 200, 200},
      {"jpeg/rgb.jpg", T::Jpeg, 24, 100, 100},
      {"jpeg/truncated_jpeg.jpg", T::Jpeg, 24, 100, 100},  // the data that is there
      {"jpeg2000/16bit.cropped.j2k", T::Jpeg, 8, 64, 64},
      {"jpeg2000/9bit.j2k", T::Jpeg, 8, 128, 128},
      {"jpeg2000/comment.jp2", T::Jpeg, 8, 1, 1},
      {"jpeg2000/not_enough_data.jp2", T::None, 0, 0, 0},
      {"mpo/sugarshack.mpo", T::Jpeg, 24, 640, 480},  // its first image, alone
      {"png/1_trns.png", T::Png, 1, 64, 64},
      {"png/exif_text.png", T::Png, 24, 512, 512},
      {"png/p_trns_single.png", T::Png, 8, 64, 64},
      {"png/rgb_trns.png", T::Png, 24, 64, 64},
      {"png/truncated_image.png", T::None, 0, 0, 0},
      {"tiff/16bit.cropped.tif", T::Tiff, 8, 64, 64},
      {"tiff/copyleft.tiff", T::Tiff, 24, 220, 220},
      {"tiff/hopper_g4.tif", T::Tiff, 24, 128, 128},  // through the RGBA reader
      {"tiff/multipage.tiff", T::Tiff, 1, 10, 10},
      {"tiff/tiff_strip_planar_lzw.tiff", T::Tiff, 24, 278, 374},
      {"tiff/tiff_tiled_planar_lzw.tiff", T::Tiff, 24, 278, 374},
      {"tiff/crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif", T::None, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ImageSlot slot;
    const int loaded = LoadImageIntoSlot(test::Corpus(c.file), slot, test::TestDecodeOptions());
    // Checked before the branch, so that a damaged file is also held to leaving the type at None.
    EXPECT_EQ(slot.sourceType, c.type);
    if (c.type == T::None) {
      EXPECT_EQ(loaded, 0);
      EXPECT_EQ(slot.loaded, 0);
      EXPECT_FALSE(slot.image);
      // A failed load has no image, so the size and depth checks below must not be reached.
      continue;
    }
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(slot.sourceBitCount, c.bitCount);
    EXPECT_EQ(slot.sourceWidth, c.width);
    EXPECT_EQ(slot.sourceHeight, c.height);
    ASSERT_TRUE(slot.image);
    // The held image is 24 bits whatever the source depth was: multipage.tiff records 1 bit and
    // p_trns_single.png records 8, yet both end up as 24-bit images of the recorded size.
    EXPECT_EQ(GetDibBitCount(slot.image.get()), 24);
    EXPECT_EQ(GetDibWidth(slot.image.get()), c.width);
    EXPECT_EQ(GetDibHeight(slot.image.get()), c.height);
  }
}

// One picture stored losslessly by other programs in several formats loads
// into the same pixels, upright and in the same channel order.
TEST(SlotLoader, OnePictureInEveryLosslessFormatGivesTheSamePixels) {
  ImageSlot reference;
  ASSERT_EQ(LoadImageIntoSlot(test::Corpus("bmp/hopper.bmp"), reference, test::TestDecodeOptions()), 1);
  // This pointer is borrowed from the reference slot, which must keep its image until the last
  // comparison.
  const PackedDib* want = reference.image.get();
  // The length covers whole stored rows. At 128 by 128 a row takes 128 * 3 = 384 bytes, already a
  // multiple of four and so without padding, which makes 384 * 128 = 49152 bytes. The cast comes
  // first so that the product is computed in 64 bits.
  const int64_t bytes = int64_t(GetDibRowBytes(GetDibWidth(want), 24)) * GetDibHeight(want);
  for (const char* file : {"png/hopper.png", "tiff/hopper.tif", "tiff/hopper_lzw.tif"}) {
    SCOPED_TRACE(file);
    ImageSlot slot;
    ASSERT_EQ(LoadImageIntoSlot(test::Corpus(file), slot, test::TestDecodeOptions()), 1);
    // Width and height are asserted, not merely expected: the memcmp below uses the reference's
    // byte count and could read past the end of a smaller image.
    ASSERT_EQ(GetDibWidth(slot.image.get()), GetDibWidth(want));
    ASSERT_EQ(GetDibHeight(slot.image.get()), GetDibHeight(want));
    EXPECT_EQ(std::memcmp(GetDibBits(slot.image.get()), GetDibBits(want), size_t(bytes)), 0);
  }
}

TEST(SlotLoader, EachFileGetsItsOwnComment) {
  ImageSlot first, second;
  // The file with comments goes first, so that a comment left over from it would be visible in the
  // second slot.
  ASSERT_EQ(LoadImageIntoSlot(test::Corpus("gif/multiple_comments.gif"), first, test::TestDecodeOptions()), 1);
  EXPECT_FALSE(first.comment.empty());
  ASSERT_EQ(LoadImageIntoSlot(test::Corpus("bmp/rgb24.bmp"), second, test::TestDecodeOptions()), 1);
  EXPECT_EQ(second.comment, "") << "a file without a comment does not inherit the previous one";
  // The shared comment behind the slots has to be empty as well, since it is separate from the
  // copy checked in the slot.
  EXPECT_EQ(imageComment(), "");
}

// A task on a pool thread starts from what a new thread has: the last read
// of the thread's previous task leaves nothing for the next task's writers.
TEST(SlotLoader, ResetReaderStateForgetsTheLastRead) {
  ImageSlot slot;
  // Make the state dirty first: the GIF load sets the transparency flag, and the lines below set
  // the comment, orientation and quality to values that differ from those expected after the
  // reset.
  ASSERT_EQ(LoadImageIntoSlot(test::Corpus("gif/transparent.gif"), slot, test::TestDecodeOptions()), 1);
  ASSERT_EQ(codecState().gifPngTransparent, 1);
  SetImageComment("left", 4);
  exifOrientation() = 6;
  lastFittedJpegQuality() = 40;
  ResetReaderState();
  // Codec fields are compared with a default-constructed state, so the test follows the defaults
  // if they change. The orientation and JPEG quality live outside that struct and are checked
  // against fixed values, 100 and -1.
  const CodecState fresh;
  EXPECT_EQ(codecState().gifPngTransparent, fresh.gifPngTransparent);
  EXPECT_EQ(codecState().transparentIndex, fresh.transparentIndex);
  EXPECT_EQ(codecState().transparentColour, fresh.transparentColour);
  EXPECT_EQ(codecState().lastImageInterlaced, fresh.lastImageInterlaced);
  EXPECT_EQ(codecState().imageComment, "");
  EXPECT_EQ(exifOrientation(), 100);
  EXPECT_EQ(lastFittedJpegQuality(), -1);
  EXPECT_EQ(preparedSegmentLength(), 0);
}

TEST(ImageSlotHistory, ClearingASlotWithoutHistoryLeavesTheProgramsHistory) {
  UndoHistories& h = undoHistories();
  // Give the program's history one entry, so that there is something to lose if clearing a slot
  // reaches too far.
  h.undoHistoryLeft[0].image = CreateDib(2, 2, 24);
  h.undoHistoryCount = 1;
  ImageSlot batchSlot;
  // A null undoHistory marks a slot that has no history. Clearing it must free its own image and
  // touch nothing else.
  batchSlot.undoHistory = nullptr;
  batchSlot.image = CreateDib(2, 2, 24);
  ClearImageSlot(batchSlot);
  EXPECT_FALSE(batchSlot.image);
  EXPECT_EQ(h.undoHistoryCount, 1);
  EXPECT_TRUE(h.undoHistoryLeft[0].image);
  ImageSlot mainSlot;  // the main window's slots use the program's history
  // This slot never held an image. Its default link to the program's history is enough for the
  // clear to drop the stored entry and set the count back to 0.
  ClearImageSlot(mainSlot);
  EXPECT_EQ(h.undoHistoryCount, 0);
  EXPECT_FALSE(h.undoHistoryLeft[0].image);
}

TEST(FileLists, ExtensionKindsAndCategories) {
  // The kind is decided by the last letters of the name, ignoring case and not asking for a dot:
  // "ajpg" counts as Jpeg. Names shorter than an extension, such as "pg" and the empty one, must
  // give Other.
  const std::pair<const char*, ExtensionKind> kinds[] = {
      {"PHOTO.Tiff", ExtensionKind::Tiff}, {"a.das", ExtensionKind::Other}, {"ajpg", ExtensionKind::Jpeg},
      {"x.JPEG", ExtensionKind::Jpeg},     {"x.jps", ExtensionKind::Jps},   {"x.stj", ExtensionKind::Stj},
      {"x.mpo", ExtensionKind::Mpo},       {"x.gif", ExtensionKind::Gif},   {"x.png", ExtensionKind::Png},
      {"x.bmi", ExtensionKind::Other},     {"pg", ExtensionKind::Other},    {"", ExtensionKind::Other},
  };
  for (const auto& [name, kind] : kinds) EXPECT_EQ(GetExtensionKind(name), kind) << name;
  EXPECT_EQ(IsExtensionInCategory("a.ios", ExtensionCategory(0)), 1) << "0 is AllKnown";
  EXPECT_EQ(IsExtensionInCategory("a.mpo", ExtensionCategory(42)), 1);
  EXPECT_EQ(IsExtensionInCategory("a.txt", ExtensionCategory::AllKnown), 0);
  // A .jps name is where the two JPEG categories part: JpegOrJps accepts it and JpegOnly does not.
  EXPECT_EQ(IsExtensionInCategory("a.jps", ExtensionCategory::JpegOrJps), 1);
  EXPECT_EQ(IsExtensionInCategory("a.jps", ExtensionCategory::JpegOnly), 0);
  EXPECT_EQ(IsExtensionInCategory("index.HTML", ExtensionCategory::Html), 1);
  EXPECT_EQ(IsExtensionInCategory("a.ios", ExtensionCategory::DasOrIos), 1);
  EXPECT_EQ(IsExtensionInCategory("a.stj", ExtensionCategory::SingleImage), 0);
}

TEST(FileLists, FolderListSkipsFoldersAndEmptyFilesAndFindsTheFile) {
  const std::string dir = test::FreshFolder("file_lists");
  // A.JPG and a.jpg must be two separate files, so this test needs a case-sensitive file system.
  for (const char* name : {"b.jpg", "A.JPG", "c.png", "notes.txt", "a.jpg"}) test::WriteFileBytes(dir + name, "x");
  test::WriteFileBytes(dir + "empty.jpg", "");
  std::filesystem::create_directory(dir + "folder.jpg");
  const ImageListPosition position = BuildImageList(dir + "b.jpg", ExtensionCategory::AllKnown);
  // A reference to the shared list, not a copy: each later BuildImageList call replaces what is
  // seen through it.
  const ImageFileList& list = folderLists().imageList;
  // Eight entries were created and four remain: notes.txt has no known extension, empty.jpg has no
  // bytes, folder.jpg is a directory, and the missing fourth is no loss but the count of A.JPG,
  // a.jpg, b.jpg and c.png.
  ASSERT_EQ(list.count(), 4);
  EXPECT_EQ(list.names[0], "A.JPG");
  EXPECT_EQ(list.names[1], "a.jpg");
  EXPECT_EQ(list.names[2], "b.jpg");
  EXPECT_EQ(list.index, 2);
  EXPECT_EQ(position.count, 4);
  EXPECT_EQ(position.index, 2);
  // The exact name wins over one that differs only in case; then case is ignored.
  BuildImageList(dir + "a.jpg", ExtensionCategory::AllKnown);
  // A.JPG stands before a.jpg in the list, so a search that ignored case from the start would stop
  // at index 0 instead of 1.
  EXPECT_EQ(list.names[size_t(list.index)], "a.jpg");
  BuildImageList(dir + "C.PNG", ExtensionCategory::AllKnown);
  EXPECT_EQ(list.names[size_t(list.index)], "c.png");
  // Only the folder part of the path is used, so the file "x" need not exist. The three JPEG names
  // are A.JPG, a.jpg and b.jpg.
  EXPECT_EQ(CountFolderImages(dir + "x", ExtensionCategory::JpegOnly), 3);
  EXPECT_EQ(CountFolderImages(dir + "nowhere/x.jpg", ExtensionCategory::AllKnown), 0);
  // A folder that cannot be listed gives an empty list whose index is 0, not -1, so the count has
  // to be checked before the index is used.
  BuildPartnerImageList(dir + "nowhere/x.jpg", ExtensionCategory::AllKnown);
  EXPECT_EQ(folderLists().partnerImageList.count(), 0);
  EXPECT_EQ(folderLists().partnerImageList.index, 0);
}

TEST(FileLists, AtMostFiveThousandNamesOfAnyLength) {
  const std::string dir = test::FreshFolder("file_lists_many");
  // The name is 200 + 4 = 204 characters long, to show that names are not cut to a fixed buffer
  // size.
  const std::string longName = std::string(200, 'n') + ".jpg";
  test::WriteFileBytes(dir + longName, "x");
  for (int i = 0; i < 6000; ++i) std::ofstream(dir + std::to_string(i) + ".jpg") << 'x';
  BuildImageList(dir + longName, ExtensionCategory::JpegOnly);
  // The folder holds 6000 + 1 = 6001 matching files, and both the list and the count stop at 5000.
  EXPECT_EQ(folderLists().imageList.count(), 5000);
  EXPECT_EQ(CountFolderImages(dir + longName, ExtensionCategory::JpegOnly), 5000);
  BuildImageList(dir + "x", ExtensionCategory::AllKnown);
  // The long name is not required to be among the 5000 kept. The other names begin with a digit,
  // so one starting with 'n' can only be the long one, and it must then be complete.
  for (const std::string& n : folderLists().imageList.names)
    if (n[0] == 'n') {
      EXPECT_EQ(n, longName) << "long names are kept whole";
    }
}

// Loads the test plug-in before each test and unloads it afterwards, because the plug-in table is
// shared by the whole program. A failed assertion in SetUp keeps the test body from running
// without its plug-in.
class SusiePlugins : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadSusiePlugins(LENTIVA_TEST_PLUGIN_DIR), 1); }
  void TearDown() override { UnloadSusiePlugins(); }
};

TEST_F(SusiePlugins, LoadsThePluginAndDecodesThroughIt) {
  const SusiePluginTable& t = susiePlugins();
  ASSERT_EQ(t.susieFormatCount(), 1);
  // Each format records the index of the module it came from, here the first and only one.
  EXPECT_EQ(t.susieFormatModule[0], 0);
  EXPECT_EQ(t.susieFormatExtensions[0], "tpi");

  const std::string dir = test::FreshFolder("susie");
  // The test format is a four-byte mark, one byte for the width (3), one for the height (2), then
  // 3 * 2 = 6 bytes of 8-bit pixels.
  std::string file = "TPI1";
  file += char(3), file += char(2);
  // The length is given because the first pixel is a zero byte, at which a plain C string would
  // end.
  file += std::string("\x00\x40\x80\xC0\xFF\x10", 6);
  test::WriteFileBytes(dir + "pic.TPI", file);
  DibPtr dib = LoadImageWithSusiePlugin(dir + "pic.TPI", 0);
  ASSERT_TRUE(dib);
  EXPECT_EQ(GetDibBitCount(dib.get()), 8);
  EXPECT_EQ(GetDibWidth(dib.get()), 3);
  // The top row of the picture is 00 40 80. In a bottom-up image of two rows it is stored row 1,
  // so its second pixel is 0x40. The name pic.TPI also shows that the extension is matched without
  // regard to case.
  EXPECT_EQ(DibRow(dib.get(), 1)[1], 0x40) << "top row stored last";

  // The slot loader reaches the plug-in after every built-in reader.
  ImageSlot slot;
  ASSERT_EQ(LoadImageIntoSlot(dir + "pic.TPI", slot, test::TestDecodeOptions()), 1);
  EXPECT_EQ(slot.sourceType, ImageSourceType::SusiePlugin);
  EXPECT_EQ(slot.sourceBitCount, 8);
  EXPECT_EQ(GetDibBitCount(slot.image.get()), 24);

  // Another extension, content the plug-in does not support, a bad index.
  test::WriteFileBytes(dir + "pic.tpx", file);
  // The same bytes that decoded above are refused under another extension, so the name is checked
  // and not only the content.
  EXPECT_FALSE(LoadImageWithSusiePlugin(dir + "pic.tpx", 0));
  // Here the extension and the layout fit, with six bytes for 3 by 2 pixels, and only the mark at
  // the start is wrong.
  test::WriteFileBytes(dir + "other.tpi", "XXXX\x03\x02......");
  EXPECT_FALSE(LoadImageWithSusiePlugin(dir + "other.tpi", 0));
  EXPECT_FALSE(LoadImageWithSusiePlugin(dir + "missing.tpi", 0));
  // With one format loaded the only valid index is 0, so 1 lies just past the end and -1 just
  // before the start.
  EXPECT_FALSE(LoadImageWithSusiePlugin(dir + "pic.TPI", 1));
  EXPECT_FALSE(LoadImageWithSusiePlugin(dir + "pic.TPI", -1));
}

// Every decoder against every other at the same time: each eye of a pair
// holds what it holds when loaded alone (the ThreadSanitizer build runs this).
TEST_F(SusiePlugins, PairsOfEveryDecoderLoadAsTheirFilesAlone) {
  const std::string dir = test::FreshFolder("susie_pairs");
  std::string tpi = "TPI1";
  tpi += char(3), tpi += char(2);
  tpi += std::string("\x00\x40\x80\xC0\xFF\x10", 6);
  test::WriteFileBytes(dir + "pic.tpi", tpi);
  // One file for each decoder, seven in all, giving 7 * 7 = 49 pairs. A pair of a file with itself
  // is included, so two loads of the same decoder also run against each other.
  const std::string files[] = {test::Corpus("jpeg/hopper.jpg"), test::Corpus("jpeg2000/test-card-lossless.jp2"),
                               test::Corpus("bmp/pal8.bmp"),    test::Corpus("tiff/hopper.tif"),
                               test::Corpus("gif/transparent.gif"), test::Corpus("png/exif_text.png"),
                               dir + "pic.tpi"};
  std::vector<ImageSlot> alone(std::size(files));
  for (size_t i = 0; i < std::size(files); ++i) ASSERT_EQ(LoadImageIntoSlot(files[i], alone[i], test::TestDecodeOptions()), 1) << files[i];
  // The sizes are compared before the bytes, and the && stops there if they differ. This form of
  // std::equal has no end for its second range and would otherwise read past a shorter image.
  auto same = [](const ImageSlot& a, const ImageSlot& b) {
    const PackedDib *x = a.image.get(), *y = b.image.get();
    return a.sourceType == b.sourceType && a.comment == b.comment && GetDibTotalSize(x) == GetDibTotalSize(y) &&
           std::equal(x->Data(), x->Data() + GetDibTotalSize(x), y->Data());
  };
  for (size_t i = 0; i < std::size(files); ++i)
    for (size_t j = 0; j < std::size(files); ++j) {
      SCOPED_TRACE(files[i] + " with " + files[j]);
      ImageSlot left, right;
      // Asserted so that a failed load ends the test before a null image reaches the comparison.
      ASSERT_EQ(LoadTwoImagesIntoSlots(files[i], left, files[j], right, test::TestDecodeOptions()), 1);
      EXPECT_TRUE(same(left, alone[i]));
      EXPECT_TRUE(same(right, alone[j]));
    }
  codecState() = CodecState{};
}

TEST(SusiePluginFolder, OnlyImportPluginLibrariesAreKept) {
  const std::string dir = test::FreshFolder("susie_junk");
  // The extension is that of a plug-in but the content is not, so the file is found by the scan
  // and then fails to load.
  test::WriteFileBytes(dir + "fake.spi", "not a library");
  EXPECT_EQ(LoadSusiePlugins(dir), 0);
  EXPECT_EQ(LoadSusiePlugins(dir + "missing/"), 0);
  EXPECT_EQ(susiePlugins().susieFormatCount(), 0);
}

TEST(SusiePluginFolder, TheScanStopsWhenTheFormatTableIsFull) {
  namespace fs = std::filesystem;
  const std::string dir = test::FreshFolder("susie_many");
  // Each copy offers more formats than one plug-in may contribute, so two of them are enough to
  // fill the table.
  for (const char* name : {"a.spi", "b.spi", "c.spi"}) fs::copy_file(LENTIVA_MANY_FORMATS_PLUGIN, dir + name);
  // 64 formats of the first, the rest of the table from the second, none of the third.
  EXPECT_EQ(LoadSusiePlugins(dir), 2);
  const SusiePluginTable& t = susiePlugins();
  ASSERT_EQ(t.susieFormatCount(), kMaxSusieFormats);
  // Entries 63 and 64 are the two sides of the border: the last format of the first plug-in and
  // the first of the second.
  EXPECT_EQ(t.susieFormatModule[63], 0);
  EXPECT_EQ(t.susieFormatModule[64], 1);
  EXPECT_EQ(t.susieFormatExtensions[64], "tpi");
  EXPECT_EQ(t.susieFormatTypeNames.back(), "Test picture 22");
  EXPECT_EQ(t.susieFormatPatterns.size(), size_t(kMaxSusieFormats));
  // This test does not use the fixture, so it has to empty the shared table itself.
  UnloadSusiePlugins();
}

// A plug-in is code run in the program: only from a folder named in full, and
// only a file nobody but its owner (this user or root) may have written.
TEST(SusiePluginFolder, RelativeFoldersAndFilesOthersMayWriteLoadNothing) {
  namespace fs = std::filesystem;
  const std::string dir = test::FreshFolder("susie_trust");
  const std::string plugin = dir + "plugins/test_picture.spi";
  fs::create_directory(dir + "plugins");
  // Work on a copy, since the mode and perhaps the owner of the file are changed below.
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", plugin);
  ASSERT_EQ(chmod(plugin.c_str(), 0755), 0);
  // A load that succeeds first proves that the plug-in itself is good, so each 0 further down
  // comes from the folder name, the mode or the owner.
  ASSERT_EQ(LoadSusiePlugins(dir + "plugins/"), 1);
  EXPECT_EQ(susiePlugins().susieFormatPatterns, std::vector<std::string>{"*.tpi"});
  EXPECT_EQ(susiePlugins().susieFormatTypeNames, std::vector<std::string>{"Test picture"});

  // Started in the folder or above it: an empty or relative setting loads nothing.
  const fs::path before = fs::current_path();
  // From the first start "", "." and "./" would lead to the plug-in, from the second "plugins" and
  // "plugins/" would, so the refusals are not just folders that happen to be missing.
  for (const std::string& start : {dir + "plugins", dir}) {
    fs::current_path(start);
    for (const char* folder : {"", ".", "./", "plugins/", "plugins"}) {
      EXPECT_EQ(LoadSusiePlugins(folder), 0) << "'" << folder << "' from " << start;
      // A refused folder also empties the table: the plug-in loaded above must no longer be
      // listed.
      EXPECT_EQ(susiePlugins().susieFormatCount(), 0);
    }
  }
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  fs::current_path(before);

  // Each mode lets someone besides the owner write: 0775 the group, 0757 everyone else, 0666 both.
  for (mode_t mode : {0775, 0757, 0666}) {
    ASSERT_EQ(chmod(plugin.c_str(), mode), 0);
    EXPECT_EQ(LoadSusiePlugins(dir + "plugins/"), 0) << std::oct << mode;
    EXPECT_TRUE(susiePlugins().susieFormatExtensions.empty());
  }
  // Back to an acceptable mode, so that in the next check the owner is the only reason to refuse.
  ASSERT_EQ(chmod(plugin.c_str(), 0755), 0);
  // Giving a file away needs root, so this part runs only then. The new owner is neither root nor
  // the user running the test.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(plugin.c_str(), 65534, 65534), 0);
    EXPECT_EQ(LoadSusiePlugins(dir + "plugins/"), 0) << "another user's plug-in";
  }
  UnloadSusiePlugins();
}

// The folder counts as much as the file: where others may replace the file,
// even the user's own plug-in is not taken, and a link leads only to a file
// that passes in a folder that passes.
TEST(SusiePluginFolder, AFolderOthersMayWriteAndLinksToUntrustedFilesLoadNothing) {
  namespace fs = std::filesystem;
  const std::string dir = test::FreshFolder("susie_folder");
  const std::string plugins = dir + "plugins/", open = dir + "open/";
  fs::create_directory(plugins);
  fs::create_directory(open);
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", plugins + "test_picture.spi");
  ASSERT_EQ(chmod((plugins + "test_picture.spi").c_str(), 0755), 0);
  // For each folder mode, the number of plug-ins expected to be kept. In 01777 everyone may write,
  // but the sticky bit lets only an entry's owner, the folder's owner or root rename or remove it,
  // so the plug-in cannot be replaced by others and is accepted.
  const struct {
    mode_t mode;
    int kept;
  } folders[] = {{0755, 1}, {0777, 0}, {0775, 0}, {0757, 0}, {01777, 1}};
  for (const auto& f : folders) {
    ASSERT_EQ(chmod(plugins.c_str(), f.mode), 0);
    EXPECT_EQ(LoadSusiePlugins(plugins), f.kept) << std::oct << f.mode;
  }
  // The folder is acceptable again, so the results below depend on the link's target alone.
  ASSERT_EQ(chmod(plugins.c_str(), 0755), 0);

  // Links from the trusted folder: to a trusted file, to one in a folder
  // others may write, to one others may write.
  fs::remove(plugins + "test_picture.spi");
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", dir + "good.spi");
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", open + "elsewhere.spi");
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", dir + "writable.spi");
  ASSERT_EQ(chmod((dir + "good.spi").c_str(), 0755), 0);
  ASSERT_EQ(chmod((open + "elsewhere.spi").c_str(), 0755), 0);
  // The file inside keeps mode 0755, so only its folder can be the reason to refuse it.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir + "writable.spi").c_str(), 0775), 0);
  for (const char* target : {"open/elsewhere.spi", "writable.spi", "good.spi"}) {
    // Creating a link fails if the name is taken, so the previous one goes first. On the first
    // pass there is none, and remove then just returns false.
    fs::remove(plugins + "link.spi");
    fs::create_symlink(dir + target, plugins + "link.spi");
    // The good target shows that links as such are accepted, so the two refusals come from where
    // they lead.
    EXPECT_EQ(LoadSusiePlugins(plugins), std::string(target) == "good.spi" ? 1 : 0) << target;
  }
  UnloadSusiePlugins();
}

// A second user's file swapped in and out under the plug-in's name while the
// folder is scanned: a load takes the file it checked or nothing, never the
// other one. Root makes the other user's file; without root there is none.
TEST(SusiePluginFolder, AFileSwappedInAfterTheCheckIsNeverLoaded) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string dir = test::FreshFolder("susie_race");
  const std::string plugins = dir + "plugins/";
  fs::create_directory(plugins);
  // Ours has one format, the other user's a hundred: the count tells them apart.
  fs::copy_file(std::string(LENTIVA_TEST_PLUGIN_DIR) + "test_picture.spi", dir + "ours.spi");
  fs::copy_file(LENTIVA_MANY_FORMATS_PLUGIN, dir + "theirs.spi");
  ASSERT_EQ(chmod((dir + "ours.spi").c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir + "theirs.spi").c_str(), 0755), 0);
  ASSERT_EQ(chown((dir + "theirs.spi").c_str(), 12345, 12345), 0);
  // The staging name lies in the same folder, so the rename stays within one file system and
  // replaces the plug-in's name in a single step.
  const std::string name = plugins + "swapped.spi", staging = plugins + "staging.tmp";

  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    // Even rounds put our file in place and odd rounds the other user's. The upper bound ends the
    // thread even if stop is never set.
    for (int k = 0; k < 2000000 && !stop; ++k) {
      const std::string from = dir + (k % 2 ? "theirs.spi" : "ours.spi");
      // A hard link keeps the owner and mode of the file, where a copy would belong to root. The
      // sources stay where they are and can be linked again.
      if (link(from.c_str(), staging.c_str()) == 0) rename(staging.c_str(), name.c_str());
    }
  });
  int ours = 0, theirs = 0;
  // The loop ends after 2000 loads or 8 seconds, whichever comes first, so a slow machine does not
  // hold up the run.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (int k = 0; k < 2000 && std::chrono::steady_clock::now() < until; ++k) {
    // The conditional picks which counter to increment: one format means our file, more means the
    // other. Loads that return 0 count for neither.
    if (LoadSusiePlugins(plugins) == 1) ++(susiePlugins().susieFormatCount() == 1 ? ours : theirs);
  }
  stop = true;
  // The thread must be joined before its object is destroyed, or the program is terminated. For
  // this reason no ASSERT, which would return early, stands between its start and this line.
  swapper.join();
  UnloadSusiePlugins();
  EXPECT_EQ(theirs, 0) << "loads of the other user's file; " << ours << " of ours";
}

TEST(TempPage, WritesEscapedFileUrlsAndOpensThePage) {
  const std::string dir = test::FreshFolder("temp_page");
  std::vector<std::string> opened;
  // The replacement only records the page names, so no browser is started. It refers to a local
  // vector, so the previous opener is put back before the test ends.
  PageOpener previous = SetPageOpener([&](const std::string& page) {
    opened.push_back(page);
    return true;
  });
  std::string page = dir + "lva.htm";
  // Slashes stay as they are, while characters with a meaning in HTML or URLs are escaped: the
  // space becomes %20, the quote %22 and the hash %23, which would otherwise begin a fragment.
  ASSERT_EQ(ShowPairInBrowser(page, "/p/a b\".jpg", "/p/<x>&y#.jpg"), 1);
  EXPECT_EQ(test::ReadFileBytes(dir + "lva.htm"),
            "<HTML><BODY><NOBR><IMG src=\"file:///p/a%20b%22.jpg\"> <IMG src=\"file:///p/%3Cx%3E%26y%23.jpg\">"
            "</NOBR></BODY></HTML>\n");
  // Text outside ASCII is escaped byte by byte: the two UTF-8 bytes C3 A9 become %C3%A9. The page
  // is written anew and does not keep the pair from before.
  ASSERT_EQ(ShowImageInBrowser(page, "/p/\xC3\xA9t\xC3\xA9.jpg"), 1);
  EXPECT_EQ(test::ReadFileBytes(dir + "lva.htm"),
            "<HTML><BODY><IMG src=\"file:///p/%C3%A9t%C3%A9.jpg\"></BODY></HTML>\n");
  EXPECT_EQ(opened.size(), 2u);
  // The folder does not exist, so writing fails, and the opener must not be called: the number of
  // recorded pages stays at 2.
  page = dir + "missing/lva.htm";
  EXPECT_EQ(ShowImageInBrowser(page, "/p/a.jpg"), 0) << "nothing shown when the page cannot be written";
  EXPECT_EQ(ShowImageInBrowser("", "/p/a.jpg"), 0) << "nor without a page";
  EXPECT_EQ(opened.size(), 2u);
  SetPageOpener(std::move(previous));
}

}  // namespace
}  // namespace lentiva
