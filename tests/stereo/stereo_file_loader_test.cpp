/*
 * Writes small image files into fresh folders, loads them with LoadStereoPairIntoSlots and checks
 * the return value (1 or 0) together with what ends up in the two slots. For the plain images the
 * layout argument decides how the picture is shared out, while a two-frame GIF or an MPO decides
 * that by its own content. AlignmentValues runs both ways: the crop test hands offsets in, and the
 * DAS tests read the stored offsets back out. The test pictures have one colour per quadrant, so
 * the corner colours of a slot tell which part of the file it received.
 */
#include "stereo/stereo_file_loader.h"

#include <gtest/gtest.h>

#include "core/bmp_file.h"
#include "core/temp_folder.h"
#include "formats/das_file.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "tests/formats/bad_input_fixtures.h"
#include "tests/formats/stereo_fixtures.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::Corners;

// The pair points at the two slots of this same object, so a Pair has to stay where it was built.
// The slots are declared first because the initialiser of pair takes their addresses.
struct Pair {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
};

// Writes BMP data whatever extension the path has, which is why a .jps made here is reported as a
// Bmp source. The default yellowFrom lies far beyond the widths used, so no yellow appears unless
// a test asks for it. A failed save is recorded with EXPECT because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string SaveQuadrants(const std::string& path, int w, int h, int yellowFrom = 1 << 30) {
  DibPtr image = test::MakeQuadrants(w, h, yellowFrom);
  EXPECT_TRUE(SaveDibAsBmp(path, image.get(), NoProgress()).ok());
  return path;
}

TEST(StereoFileLoader, SideBySideFileGivesTitledHalves) {
  const std::string dir = test::FreshFolder("stereo_loader_sbs");
  // Only column 20 is yellow. The halves are 21 / 2 = 10 columns wide, covering 0 to 9 and 10 to
  // 19, so the odd column belongs to neither.
  const std::string path = SaveQuadrants(dir + "x.jps", 21, 6, 20);
  Pair p;
  AlignmentValues a;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  EXPECT_EQ(p.left.title, "x.jps - Gauche");
  EXPECT_EQ(p.right.title, "x.jps - Droite");
  EXPECT_EQ(p.left.path, path);
  EXPECT_EQ(p.left.sourceType, ImageSourceType::Bmp);
  // The source size describes the whole file, not the half that was put into the slot.
  EXPECT_EQ(p.right.sourceWidth, 21);
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 10);
  EXPECT_EQ(GetDibWidth(p.right.image.get()), 10);
  // The corners are given top row first: the left half is red over blue, the right half green over
  // white.
  EXPECT_EQ(Corners(p.left.image.get()), "rrbb");
  EXPECT_EQ(Corners(p.right.image.get()), "ggww") << "the last (yellow) column is dropped";
  EXPECT_EQ(p.left.loaded + p.right.loaded, 2);
}

TEST(StereoFileLoader, StjIsWidenedBeforeTheSplit) {
  const std::string dir = test::FreshFolder("stereo_loader_stj");
  Pair p;
  AlignmentValues a;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), SaveQuadrants(dir + "x.stj", 8, 6), p.pair, StereoFileLayout::SideBySide,
                                    0, a, ComposeParams{}, test::TestDecodeOptions()),
            1);
  // The 8 columns are widened to 16 before the split, so an eye is as wide as the file, and the
  // height of 6 is unchanged.
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 8);
  EXPECT_EQ(GetDibHeight(p.right.image.get()), 6);
  // The widening blends the columns next to the middle; the outer ones keep their colour.
  EXPECT_EQ(test::ColourAtTop(p.left.image.get(), 0, 0), test::Red);
  EXPECT_EQ(test::ColourAtTop(p.right.image.get(), 7, 5), test::White);
}

TEST(StereoFileLoader, LeftOnlyAndSingleImageFillTheLeftSlot) {
  const std::string dir = test::FreshFolder("stereo_loader_left");
  const std::string path = SaveQuadrants(dir + "y.bmp", 10, 6);
  // A new Pair for each layout keeps the first load's results from satisfying the checks of the
  // second.
  for (StereoFileLayout layout : {StereoFileLayout::LeftOnly, StereoFileLayout::SingleImage}) {
    Pair p;
    AlignmentValues a;
    ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, layout, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
    EXPECT_EQ(p.left.title, "y.bmp");
    EXPECT_EQ(p.right.title, "y.bmp");
    EXPECT_EQ(GetDibWidth(p.left.image.get()), 10);
    // The right slot gets a title and counts as loaded although it holds no image, so the loaded
    // state alone does not prove that there are pixels to use.
    EXPECT_FALSE(p.right.image);
    EXPECT_EQ(p.left.loaded + p.right.loaded, 2);
  }
}

TEST(StereoFileLoader, FailuresLeaveBothSlotsEmpty) {
  const std::string dir = test::FreshFolder("stereo_loader_fail");
  const std::string path = SaveQuadrants(dir + "z.bmp", 10, 6);
  Pair p;
  AlignmentValues a;
  // The file itself is readable here; the load fails because SeparateFiles is not a layout that
  // one path can satisfy. The value 42 below stands for a layout outside the handled ones.
  EXPECT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout::SeparateFiles, 0, a, ComposeParams{}, test::TestDecodeOptions()), 0);
  EXPECT_FALSE(p.left.image);
  EXPECT_FALSE(p.right.image);
  EXPECT_EQ(p.left.loaded + p.right.loaded, 0);
  EXPECT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout(42), 0, a, ComposeParams{}, test::TestDecodeOptions()), 0);

  test::WriteFileBytes(dir + "bad.mpo", "not a stereo file");
  test::WriteFileBytes(dir + "bad.jps", "not a stereo file");
  // The first two names exist with text as their content and the third was never written. The same
  // pair is used for all of them, so a trace left by one failed load would show up in the next
  // check.
  for (const char* name : {"bad.mpo", "bad.jps", "missing.jps"}) {
    EXPECT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), dir + name, p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()), 0) << name;
    EXPECT_EQ(p.left.sourceType, ImageSourceType::None);
    EXPECT_EQ(p.right.sourceType, ImageSourceType::None);
    EXPECT_EQ(p.left.loaded, 0);
  }
}

TEST(StereoFileLoader, CropToAlignmentCutsTheCommonArea) {
  const std::string dir = test::FreshFolder("stereo_loader_crop");
  const std::string path = SaveQuadrants(dir + "c.jps", 40, 20);
  Pair p;
  AlignmentValues a;
  // Side by side, the 40 x 20 file gives two 20 x 20 eyes. An offset of 4 leaves 20 - 4 = 16
  // common columns and one of -2 leaves 20 - 2 = 18 rows; the sign does not affect the size.
  a.alignOffsetX = 4;
  a.alignOffsetY = -2;
  // The 1 after the layout asks for the cut; the other tests pass 0 and get uncut eyes.
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout::SideBySide, 1, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 16);
  EXPECT_EQ(GetDibHeight(p.left.image.get()), 18);
  EXPECT_EQ(GetDibWidth(p.right.image.get()), 16);
  // Other layouts are not cut.
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout::OverUnder, 1, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  // Over-under halves the 20 rows to 10 and keeps the 40 columns. Cutting by the same offsets
  // would have given 36 x 8.
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 40);
  EXPECT_EQ(GetDibHeight(p.left.image.get()), 10);
}

TEST(StereoFileLoader, TwoFrameGifGivesTheFramesWhateverTheLayout) {
  const std::string dir = test::FreshFolder("stereo_loader_gif");
  DibPtr first = CreateDib(6, 4, 8), second = CreateDib(6, 4, 8);
  GetDibColorTable(first.get())[0] = RgbQuad{0, 0, 255, 0};    // red
  // Both colour tables hold red at index 0 and green at index 1, so the frames differ only in
  // their pixel indices. RgbQuad lists blue first, hence 255 in third place for red.
  GetDibColorTable(second.get())[0] = RgbQuad{0, 0, 255, 0};
  GetDibColorTable(second.get())[1] = RgbQuad{0, 255, 0, 0};   // green
  // Fills whole rows including their padding: 6 pixels at 8 bits take 8 bytes, so 32 bytes are set
  // to index 1.
  std::fill(GetDibBits(second.get()), GetDibBits(second.get()) + 4 * GetDibRowBytes(6, 8), uint8_t(1));
  GetDibColorTable(first.get())[1] = RgbQuad{0, 255, 0, 0};
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibPairAsAnimatedGif(dir + "pair.gif", first.get(), second.get(), test::TestGifParams(), NoProgress())), 1);
  Pair p;
  AlignmentValues a;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), dir + "pair.gif", p.pair, StereoFileLayout::OverUnder, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  EXPECT_EQ(p.left.sourceType, ImageSourceType::Gif);
  EXPECT_EQ(p.left.sourceBitCount, 8);
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 6);
  // The full frame height of 4 shows that the OverUnder request was not applied; it would have
  // halved it to 2.
  EXPECT_EQ(GetDibHeight(p.right.image.get()), 4);
  EXPECT_EQ(Corners(p.left.image.get()), "rrrr");
  EXPECT_EQ(Corners(p.right.image.get()), "gggg");
}

TEST(StereoFileLoader, CorpusMposAreSideBySideWhateverTheLayout) {
  for (const char* name : {"mpo/frozenpond.mpo", "mpo/sugarshack.mpo"}) {
    SCOPED_TRACE(name);
    Pair p;
    AlignmentValues a;
    ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), test::Corpus(name), p.pair, StereoFileLayout::OverUnder, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
    EXPECT_EQ(p.left.sourceType, ImageSourceType::Jpeg);
    ASSERT_TRUE(p.left.image && p.right.image);
    // The source width spans both eyes next to each other, so one eye is half of it, while the
    // height is that of one eye. Over-under would have halved the height instead.
    EXPECT_EQ(GetDibWidth(p.left.image.get()) * 2, p.left.sourceWidth);
    EXPECT_EQ(GetDibHeight(p.left.image.get()), p.left.sourceHeight);
    EXPECT_EQ(GetDibWidth(p.left.image.get()), GetDibWidth(p.right.image.get()));
  }
}

TEST(StereoFileLoader, DasContainerGivesItsEyesAndStoredOffsets) {
  const std::string dir = test::FreshFolder("stereo_loader_das");
  // Two small JPEG eyes of different sizes; the container keeps them byte for byte.
  auto saveJpeg = [&](const std::string& name, int w, int h) {
    DibPtr eye = test::MakeQuadrants(w, h);
    // The JPEG writer takes an RGB buffer, so the bitmap's rows are converted first.
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(eye.get()), w, h);
    EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(dir + name, rgb.get(), w, h, JpegSaveKind::Colour, 95, test::TestJpegParams(), NoProgress())), 1);
    return dir + name;
  };
  const std::string left = saveJpeg("a_l.jpg", 16, 8), right = saveJpeg("a_r.jpg", 12, 8);
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, dir + "a.das", left, right, 12, -5, JpegEncodeParams{}, NoProgress()), 1);
  AdvanceTempFolderNumber();  // the container's eyes are decoded through this run's temporary folder

  Pair p;
  AlignmentValues a;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), dir + "a.das", p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  EXPECT_EQ(p.left.sourceType, ImageSourceType::Das);
  // The stored horizontal offset 12 comes back with its sign turned, while the vertical -5 keeps
  // its sign.
  EXPECT_EQ(a.alignOffsetX, -12);
  EXPECT_EQ(a.alignOffsetY, -5);
  ASSERT_TRUE(p.left.image && p.right.image);
  EXPECT_EQ(GetDibWidth(p.left.image.get()), 16) << "the narrower eye is padded to the common size";
  EXPECT_EQ(GetDibWidth(p.right.image.get()), 16);
  // The offsets tell where the eyes lie in the container: the left one after the start of the
  // file, the right one after the left.
  EXPECT_GT(p.left.dasImageOffset, 0);
  EXPECT_GT(p.right.dasImageOffset, p.left.dasImageOffset);
}

TEST(StereoFileLoader, DasOffsetsAreLimitedToWhatAnImageCanUse) {
  const std::string dir = test::FreshFolder("stereo_loader_das_offsets");
  for (const char* name : {"l.bmp", "r.bmp"}) SaveQuadrants(dir + name, 8, 8);
  // Stored as 0x80000000 each: turned round for the left eye, unbounded, it would overflow.
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, dir + "far.das", dir + "l.bmp", dir + "r.bmp", INT32_MIN, INT32_MIN, JpegEncodeParams{}, NoProgress()), 1);
  Pair p;
  AlignmentValues a;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), dir + "far.das", p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()), 1);
  // The horizontal value changes sign, so the lowest integer ends at the upper limit; the vertical
  // one keeps its sign and ends at the lower limit. The bound is kMaxDibSide, not the 8 pixels of
  // these eyes.
  EXPECT_EQ(a.alignOffsetX, kMaxDibSide);
  EXPECT_EQ(a.alignOffsetY, -kMaxDibSide);
}

TEST(StereoFileLoader, HugeFilesAreRefusedFromTheirFirstBytes) {
  // Sparse files of 3 GB: a video, and containers whose header leads on to nothing.
  const std::string dir = test::FreshFolder("stereo_loader_huge");
  // The .mp4 start contains zero bytes, so its length of 12 is passed explicitly; otherwise the
  // string would end at the first zero. The literal is split after \x18 because the f that follows
  // is a hex digit and would be read as part of the escape.
  const std::string files[] = {
      test::WriteSparseFile(dir + "movie.mp4", std::string("\0\0\0\x18" "ftypmp42", 12), test::kThreeGigabytes),
      test::WriteSparseFile(dir + "empty_blocks.das", "DAS   " + std::string(kDasHeaderSize, '\0'),
                            test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.ios", "IOS   " + std::string(kDasHeaderSize, '\0'), test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.mpo", "\xFF\xD8\xFF\xE1", test::kThreeGigabytes),
  };
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // The counter keeps running across files, so only the difference around one load counts. The
    // limit below is 1 << 20, or 1,048,576 bytes, a tiny part of the 3 GB.
    const uint64_t before = test::BytesReadSoFar();
    Pair p;
    AlignmentValues a;
    EXPECT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), path, p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()), 0);
    EXPECT_FALSE(p.left.loaded || p.right.loaded);
    EXPECT_FALSE(p.left.image || p.right.image);
    EXPECT_LT(test::BytesReadSoFar() - before, uint64_t(1) << 20) << "only the first bytes are read";
  }
}

}  // namespace
}  // namespace lentiva
