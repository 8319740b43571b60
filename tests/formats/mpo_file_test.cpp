// MPO files: our own written in both camera styles and read back (by us and
// by exiftool), the camera files of the corpus, splitting, and bad files.
#include "formats/mpo_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/orientation.h"
#include "core/settings.h"
#include "formats/exif_copy.h"
#include "formats/exif_templates.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segment_list.h"
#include "formats/side_by_side.h"
#include "tests/formats/container_fixtures.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Noise, which a JPEG cannot make small: a file much larger than a gradient's.
DibPtr MakeNoiseDib(int width, int height) {
  DibPtr dib = CreateDib(width, height, 24);
  // The fixed seed gives the same noise on each run, so the JPEG size that a test builds on does
  // not vary. The unsigned arithmetic wraps by design, and bits 16 to 23 are taken because the low
  // bits of such a generator repeat quickly.
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < 3 * width; ++x) DibRow(dib.get(), y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  return dib;
}

// Holds two 120 x 80 eyes both as pixels and as JPEG files, plus the settings a test may change.
// Params() and Templates() are built anew at each call, so a test sets templates or recompress
// first and the next write picks them up.
class MpoFile : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can count on both eye
  // files. The two gradients differ in their last argument, which lets the pixel comparisons tell
  // the eyes apart.
  void SetUp() override {
    folder = test::FreshFolder("mpo");
    test::UseTempFolder();
    left = test::MakeGradientDib(120, 80, 1);
    right = test::MakeGradientDib(120, 80, 4);
    ASSERT_TRUE(test::WriteJpegFile(folder + "left.jpg", left.get()));
    ASSERT_TRUE(test::WriteJpegFile(folder + "right.jpg", right.get()));
  }
  // What the writers read of their caller: a sampling variable of its own,
  // NoghostRGB as set, the template values below and their messages shown
  // at once without an owner.
  JpegEncodeParams JpegParams() { return {&sampling, ReadSettingInt("NoghostRGB") != 0}; }
  // Works on a copy, so the sampling and the message owner are filled in for each call while the
  // test's own template values stay as they were set.
  ExifTemplateParams Templates() {
    ExifTemplateParams t = templates;
    t.sampling = sampling;
    t.unowned = &test::TestBoxes();
    return t;
  }
  MpoWriteParams Params() { return {recompress, JpegParams(), Templates()}; }
  std::string folder;
  DibPtr left, right;
  ExifTemplateParams templates;
  // JpegParams() hands out the address of sampling, while Templates() copies its value. A value
  // written through that pointer therefore reaches only the templates built afterwards, and the
  // fixture must outlive the parameters.
  int sampling = 0, recompress = 0;
};

// Goes through both template styles and checks each file three ways: the layout in the raw bytes,
// the tags and second image as exiftool sees them, and the pair as our own reader joins it.
TEST_F(MpoFile, WrittenPairReadsBackInExiftoolAndAsTheSameSideBySideImage) {
  for (int type : {1, 0}) {
    SCOPED_TRACE(type);
    templates.nMpotype = type;
    const std::string mpo = folder + "pair" + std::to_string(type) + ".mpo";
    ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
    const std::string bytes = test::ReadFileBytes(mpo);

    auto tags = test::ExiftoolTags(mpo, {"MPImageStart", "MPImageLength", "NumberOfImages", "Model"});
    const std::string start = test::TagValue(tags, "MPImage2:MPImageStart");
    ASSERT_FALSE(start.empty());
    // Used below as an offset from the start of the file, so it can index the raw bytes directly.
    const size_t secondAt = std::stoul(start);
    EXPECT_EQ(secondAt % 16, 0u);
    // The second image runs to the last byte of the file; padding written after it would break
    // this equality.
    EXPECT_EQ(test::TagValue(tags, "MPImage2:MPImageLength"), std::to_string(bytes.size() - secondAt));
    EXPECT_EQ(test::TagValue(tags, "MPF0:NumberOfImages"), "2");
    EXPECT_EQ(bytes.substr(secondAt, 2), "\xFF\xD8");
    EXPECT_EQ(test::TagValue(tags, "IFD0:Model"), type == 1 ? "Nintendo 3DS" : "FinePix REAL 3D W1");
    // 16 to 31 zero bytes between the images.
    const size_t firstEnd = bytes.rfind("\xFF\xD9", secondAt) + 2;
    // At least 16 zeros, then on to the next multiple of 16: a first image ending at 5008 puts the
    // second at 5024, a gap of 16, while one ending at 5009 needs 5025 and so goes to 5040, a gap
    // of 31.
    EXPECT_GE(secondAt - firstEnd, 16u);
    EXPECT_LE(secondAt - firstEnd, 31u);
    EXPECT_EQ(bytes.find_first_not_of('\0', firstEnd), secondAt);

    // Exiftool finds this image through the multi-picture index, so a wrong offset or length there
    // shows up as a decode that differs from the right eye.
    const std::string image2 = test::ExiftoolBinary(mpo, "MPImage2");
    DibPtr decoded2 = LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(image2.data()), image2.size(), nullptr,
                                          nullptr, 0, NoProgress());
    EXPECT_LT(test::MeanPixelDifference(decoded2.get(), right.get()), 2.0);

    StoredParallax parallax;
    DibPtr joined = OpenMpoAsSideBySide(NoStatusSink(), mpo, &parallax, NoProgress());
    // Joined from the pixels that were never encoded, so the tolerance of 2.0 covers the JPEG
    // loss. Swapped eyes would be compared with the wrong halves.
    DibPtr expected = JoinDibsSideBySide(left.get(), right.get());
    EXPECT_LT(test::MeanPixelDifference(joined.get(), expected.get()), 2.0);
    EXPECT_TRUE(parallax.found);
    EXPECT_EQ(parallax.offsetX, 0);  // the left template's parallax is 0.0, the FUJI one 0/3648
    EXPECT_EQ(parallax.offsetY, 0);
  }
}

// An eye whose XMP packet comes before its Exif block keeps that Exif in the
// MPO, as its one APP1, followed by the multi-picture segment.
TEST_F(MpoFile, AnEyesExifAfterItsXmpPacketStaysItsExif) {
  // Builds one APP1 segment. The big-endian length counts its own two bytes but not the marker:
  // the 41 bytes of the XMP payload give 43, stored as 00 2B.
  auto segment = [](const std::string& payload) {
    const size_t length = payload.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
  };
  // Little-endian TIFF, one IFD with Model = "TestCam".
  const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                           std::string("\x10\x01\x02\0\x08\0\0\0\x1A\0\0\0", 12) + std::string(4, '\0') +
                           std::string("TestCam\0", 8);
  // The explicit 41 is needed because the text holds a zero byte, where a plain C string would
  // end.
  const std::string xmp = segment(std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41));
  const std::string exif = segment(std::string("Exif\0\0", 6) + tiff);
  std::string eye = test::ReadFileBytes(folder + "left.jpg");
  // Offset 2 is just after the start marker, so the XMP packet becomes the first APP1 and the Exif
  // block the second.
  eye.insert(2, xmp + exif);
  test::WriteFileBytes(folder + "xmp_first.jpg", eye);
  const std::string mpo = folder + "xmp_first.mpo";
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "xmp_first.jpg", folder + "right.jpg", Params(), NoProgress(),
                                               test::TestBoxes(), test::TestBoxes())),
            1);
  EXPECT_EQ(test::TagValue(test::ExiftoolTags(mpo, {"Model"}), "IFD0:Model"), "TestCam");
  const std::string bytes = test::ReadFileBytes(mpo);
  // These 10 bytes are the marker, the length and "Exif" with its two zeros. Since the length is
  // part of the search, the block is found only if its size is unchanged.
  const size_t exifAt = bytes.find(exif.substr(0, 10));
  ASSERT_NE(exifAt, std::string::npos);
  EXPECT_EQ(bytes.find("\xFF\xE1"), exifAt) << "the Exif block is the first APP1";
  // The casts to uint8_t keep bytes of 0x80 and above from turning negative. The next marker lies
  // at exifAt + 2 + length, as the length leaves out the marker; 4 bytes further on, the next
  // segment's payload begins.
  const size_t length = (size_t(uint8_t(bytes[exifAt + 2])) << 8) | uint8_t(bytes[exifAt + 3]);
  EXPECT_EQ(bytes.substr(exifAt + 2 + length, 2), "\xFF\xE2");
  EXPECT_EQ(bytes.substr(exifAt + 2 + length + 4, 4), std::string("MPF\0", 4));
}

// The MPO made from eyes in memory is the one written from their files but
// for the thumbnails' source: given the reduction of the decoded eyes, the
// bytes are the same; from the eyes' own pixels only the thumbnails differ.
TEST_F(MpoFile, EyesInMemoryMakeTheFileTheEyeFilesMake) {
  templates.nMpotype = 1, templates.n3Dtime = 1;  // dated by the setting, not the clock
  // Two files written in different seconds would otherwise carry different dates and could not be
  // compared byte for byte.
  templates.mpoExifDateTime = {2024, 5, 6, 7, 8, 9};
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(folder + "files.mpo", folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  MpoEye eyes[2];
  const DibPtr* pictures[2] = {&left, &right};
  for (int i = 0; i < 2; ++i) {
    // The quality of 95 has to give the very bytes that SetUp wrote to the eye files, as the
    // comparison below demands; the file comparisons after the loop rest on that.
    ASSERT_TRUE(EncodeMpoEye(pictures[i]->get(), 95, eyes[i], JpegParams(), NoProgress()));
    const std::string file = folder + (i ? "right.jpg" : "left.jpg");
    ASSERT_EQ(test::ReadFileBytes(file), std::string(eyes[i].jpeg.begin(), eyes[i].jpeg.end()));
    EXPECT_EQ(eyes[i].width, 120);
    EXPECT_EQ(eyes[i].height, 80);
    // Replaces the reduction with one taken from the decoded file, which is what the writer
    // working from files has at hand. With that the thumbnails agree too.
    eyes[i].reduced = LoadJpegAsDib(file, nullptr, nullptr, 1, NoProgress());
  }
  ASSERT_TRUE(WriteMpoFromEyes(folder + "memory.mpo", eyes[0], eyes[1], Templates(), test::TestBoxes(), test::TestBoxes()).ok());
  EXPECT_EQ(test::ReadFileBytes(folder + "memory.mpo"), test::ReadFileBytes(folder + "files.mpo"));

  // Encoding again puts back the reductions made from the eyes' own pixels, which the loop above
  // had replaced.
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(EncodeMpoEye(pictures[i]->get(), 95, eyes[i], JpegParams(), NoProgress()));
  ASSERT_TRUE(WriteMpoFromEyes(folder + "own.mpo", eyes[0], eyes[1], Templates(), test::TestBoxes(), test::TestBoxes()).ok());
  const std::string own = test::ReadFileBytes(folder + "own.mpo"), files = test::ReadFileBytes(folder + "files.mpo");
  // Shows that the thumbnails' source does reach the file; were the two equal, the match with
  // files.mpo above would prove nothing about it.
  EXPECT_NE(own, files);
  // Encoded straight into the file, the eyes make the same bytes.
  std::vector<int> asked;
  ASSERT_TRUE(WriteMpoFromPictures(folder + "streamed.mpo", 95, JpegParams(), Templates(), NoProgress(), test::TestBoxes(), test::TestBoxes(), [&](int i) {
              asked.push_back(i);
              return pictures[i]->get();
            }).ok());
  // Each picture is asked for once, the left one first.
  EXPECT_EQ(asked, (std::vector<int>{0, 1}));
  EXPECT_EQ(test::ReadFileBytes(folder + "streamed.mpo"), own);
  // With both eyes held, the second encoded beside the first: the same bytes.
  ASSERT_TRUE(WriteMpoFromPictures(folder + "beside.mpo", 95, JpegParams(), Templates(), NoProgress(), test::TestBoxes(), test::TestBoxes(), [&](int i) { return pictures[i]->get(); }, true).ok());
  EXPECT_EQ(test::ReadFileBytes(folder + "beside.mpo"), own);
  auto tags = test::ExiftoolTags(folder + "own.mpo", {"MPImageStart", "NumberOfImages", "Model"});
  EXPECT_EQ(test::TagValue(tags, "MPF0:NumberOfImages"), "2");
  EXPECT_EQ(test::TagValue(tags, "IFD0:Model"), "Nintendo 3DS");
  DibPtr joined = OpenMpoAsSideBySide(NoStatusSink(), folder + "own.mpo", nullptr, NoProgress());
  DibPtr fromFiles = OpenMpoAsSideBySide(NoStatusSink(), folder + "files.mpo", nullptr, NoProgress());
  ASSERT_TRUE(joined && fromFiles);
  // The files differ in their thumbnails, but the full images come from the same JPEG data, so the
  // pixels must match exactly: rows of 240 x 3 = 720 bytes, 80 of them.
  EXPECT_EQ(std::memcmp(GetDibBits(joined.get()), GetDibBits(fromFiles.get()),
                        size_t(GetDibRowBytes(240, 24)) * 80), 0);
  // Neither eye encodes without pixels.
  MpoEye none;
  EXPECT_FALSE(EncodeMpoEye(nullptr, 92, none, JpegParams(), NoProgress()));
  EXPECT_FALSE(WriteMpoFromEyes(folder + "none.mpo", none, eyes[1], Templates(), test::TestBoxes(), test::TestBoxes()).ok());
  // Here the left eye is there and the right one is missing, so the failure can come after work on
  // the first has begun. Even then no file may remain, as the check after the loop confirms.
  for (bool bothHeld : {false, true})
    EXPECT_FALSE(WriteMpoFromPictures(folder + "none.mpo", 92, JpegParams(), Templates(), NoProgress(),
                                   test::TestBoxes(), test::TestBoxes(),
                                   [&](int i) { return i ? static_cast<const PackedDib*>(nullptr) : left.get(); },
                                   bothHeld).ok());
  EXPECT_FALSE(std::filesystem::exists(folder + "none.mpo"));
}

// Writes a FUJIFILM-style pair, then patches the parallax value in its bytes, so that values the
// template never gives can be read back.
TEST_F(MpoFile, FujifilmParallaxComesFromTheSecondMakerNoteAndZeroDenominatorsCountAsZero) {
  templates.nMpotype = 0;
  const std::string mpo = folder + "fuji.mpo";
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  std::string bytes = test::ReadFileBytes(mpo);
  // The inner search finds the first image's note and the outer one starts a byte after it, so
  // this is the note of the second image, the one the parallax is read from.
  const size_t note = bytes.find("FUJIFILM\x0C\0", bytes.find("FUJIFILM\x0C\0", 0) + 1);
  ASSERT_NE(note, std::string::npos);
  const size_t entry = bytes.find("\x11\xB2\x0A\x00", note);
  ASSERT_NE(entry, std::string::npos);
  // A TIFF entry holds 2 bytes of tag, 2 of type, 4 of count and then 4 of value. A rational needs
  // 8 bytes, so the value field at +8 holds an offset instead, here counted from the start of the
  // note.
  uint32_t valueAt;
  std::memcpy(&valueAt, &bytes[entry + 8], 4);
  struct Case {
    int32_t num, den;
    int offsetX;
  };
  // -500/100 is -5.0, and 120 x -5.0 x -0.01 gives 6; 250/100 is 2.5 and gives -3. 7/0 must give 0
  // without a division.
  for (Case c : {Case{-500, 100, 6}, Case{250, 100, -3}, Case{7, 0, 0}}) {
    std::memcpy(&bytes[note + valueAt], &c.num, 4);
    std::memcpy(&bytes[note + valueAt + 4], &c.den, 4);
    test::WriteFileBytes(mpo, bytes);
    StoredParallax parallax;
    ASSERT_TRUE(OpenMpoAsSideBySide(NoStatusSink(), mpo, &parallax, NoProgress()));
    EXPECT_EQ(parallax.offsetX, c.offsetX) << c.num << "/" << c.den;  // 120 x value x -0.01
  }
  // An offset pointing outside the file counts as no value.
  const uint32_t far = 0x7FFFFFF0;
  std::memcpy(&bytes[entry + 8], &far, 4);
  test::WriteFileBytes(mpo, bytes);
  StoredParallax parallax;
  ASSERT_TRUE(OpenMpoAsSideBySide(NoStatusSink(), mpo, &parallax, NoProgress()));
  EXPECT_EQ(parallax.offsetX, 0);
}

TEST_F(MpoFile, EyesStoredSidewaysKeepTheirOrientationAndBothOpenUpright) {
  // Portrait eyes as a camera stores them: pixels on their side, Orientation 6.
  for (const char* eye : {"left.jpg", "right.jpg"}) {
    ASSERT_EQ(test::ShowStatusBoxes(AddMinimalExif(Templates(), folder + eye)), 1);
    // The 1 is not the tag's value: the copied eyes are expected to carry Orientation 6
    // afterwards. The Exif block has to be added first, as the gradient files are written without
    // asking for one.
    ASSERT_EQ(SetExifOrientation(folder + eye, 1), 1);
  }
  // Orientation 6 is a quarter turn, so each 120 x 80 eye becomes 80 x 120 and the pair 160 x 120.
  DibPtr expected = JoinDibsSideBySide(ApplyExifOrientation(left.get(), 6).get(),
                                       ApplyExifOrientation(right.get(), 6).get());
  // Copied eyes keep the stored pixels and so Orientation 6; re-encoded
  // ones are upright and say so.
  for (int recompressed : {0, 1}) {
    SCOPED_TRACE(recompressed);
    recompress = recompressed;
    const std::string mpo = folder + "portrait" + std::to_string(recompressed) + ".mpo";
    ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
    const std::string stored = recompressed ? "1" : "6";
    auto tags = test::ExiftoolTags(mpo, {"Orientation"});
    EXPECT_EQ(test::TagValue(tags, "IFD0:Orientation"), stored);
    // The second image is taken out into its own file so that its own IFD0 is read, not the one of
    // the first image.
    test::WriteFileBytes(folder + "image2.jpg", test::ExiftoolBinary(mpo, "MPImage2"));
    tags = test::ExiftoolTags(folder + "image2.jpg", {"Orientation"});
    EXPECT_EQ(test::TagValue(tags, "IFD0:Orientation"), stored);

    DibPtr joined = OpenMpoAsSideBySide(NoStatusSink(), mpo, nullptr, NoProgress());
    ASSERT_TRUE(joined);
    EXPECT_EQ(GetDibWidth(joined.get()), 160);
    EXPECT_EQ(GetDibHeight(joined.get()), 120);
    // Recompressed eyes have been through JPEG twice, hence a wider tolerance than the 2.0 used
    // for eyes encoded once.
    EXPECT_LT(test::MeanPixelDifference(joined.get(), expected.get()), 3.0);
  }
}

// The right eye is narrower but taller than the left, so width and height must each be taken from
// a different eye: max(120, 100) = 120 for each half and max(80, 90) = 90 rows.
TEST_F(MpoFile, EyesOfDifferentSizesArePaddedToTheLargerOne) {
  // Both eyes used to be read with the first one's row length.
  templates.nMpotype = 1;
  ASSERT_TRUE(test::WriteJpegFile(folder + "small.jpg", test::MakeGradientDib(100, 90, 2).get()));
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(folder + "mixed.mpo", folder + "left.jpg", folder + "small.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  DibPtr joined = OpenMpoAsSideBySide(NoStatusSink(), folder + "mixed.mpo", nullptr, NoProgress());
  ASSERT_TRUE(joined);
  EXPECT_EQ(GetDibWidth(joined.get()), 240);
  EXPECT_EQ(GetDibHeight(joined.get()), 90);
  // Column 235 of the pair is column 115 of the right half, past the 100 columns of the smaller
  // eye. Row 45 is the middle one, so the check does not depend on whether rows count from the top
  // or the bottom.
  EXPECT_LT(DibRow(joined.get(), 45)[3 * 235 + 1], 8);  // black right of the smaller eye
}

// Eyes decoded straight into the pair are the eyes decoded alone and joined:
// the same image, header, row padding and all, for even and odd widths and
// the camera files.
TEST_F(MpoFile, OpeningGivesTheJoinOfTheEyesDecodedAlone) {
  // A width of 37 gives 111 bytes of pixels in a row padded to 112, and the pair has 222 padded to
  // 224. The right eye then starts at byte 111, off any 4-byte boundary, and the padding has to
  // match too.
  ASSERT_TRUE(test::WriteJpegFile(folder + "oddl.jpg", test::MakeGradientDib(37, 21, 3).get()));
  ASSERT_TRUE(test::WriteJpegFile(folder + "oddr.jpg", test::MakeGradientDib(37, 21, 5).get()));
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(folder + "odd.mpo", folder + "oddl.jpg", folder + "oddr.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(folder + "even.mpo", folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  for (const std::string& mpo : {folder + "odd.mpo", folder + "even.mpo", test::Corpus("mpo/frozenpond.mpo")}) {
    SCOPED_TRACE(mpo);
    // Splitting gives each eye as a file of its own, the source for decoding them alone. Both ways
    // decode the same compressed data, so no tolerance is allowed below.
    ASSERT_EQ(SplitMpoFile(mpo, folder + "a.jpg", folder + "b.jpg"), 1);
    DibPtr expected = JoinDibsSideBySide(LoadJpegAsDib(folder + "a.jpg", nullptr, nullptr, 0, NoProgress()).get(),
                                         LoadJpegAsDib(folder + "b.jpg", nullptr, nullptr, 0, NoProgress()).get());
    DibPtr joined = OpenMpoAsSideBySide(NoStatusSink(), mpo, nullptr, NoProgress());
    ASSERT_TRUE(joined && expected);
    // Must hold before the comparison, which reads expected->BlockSize() bytes from both blocks.
    ASSERT_EQ(joined->BlockSize(), expected->BlockSize());
    EXPECT_EQ(std::memcmp(joined->Header(), expected->Header(), expected->BlockSize()), 0);
  }
}

TEST(MpoCorpus, CameraFilesOpenAsPairsWithTheirParallax) {
  struct Case {
    const char* file;
    int offsetX;
  };
  for (Case c : {Case{"mpo/frozenpond.mpo", 86}, Case{"mpo/sugarshack.mpo", 89}}) {
    SCOPED_TRACE(c.file);
    StoredParallax parallax;
    DibPtr pair = OpenMpoAsSideBySide(NoStatusSink(), test::Corpus(c.file), &parallax, NoProgress());
    ASSERT_TRUE(pair);
    // Read as a plain JPEG, an MPO gives its first image, which serves as the measure for one half
    // of the pair.
    DibPtr first = LoadOrientedJpegAsDib(test::Corpus(c.file), nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(first);
    EXPECT_EQ(GetDibWidth(pair.get()), 2 * GetDibWidth(first.get()));
    EXPECT_EQ(GetDibHeight(pair.get()), GetDibHeight(first.get()));
    EXPECT_TRUE(parallax.found);
    EXPECT_EQ(parallax.offsetX, c.offsetX);
    EXPECT_EQ(parallax.offsetY, 0);
  }
}

// The sign is reversed and the result stops at 150 in either direction.
TEST(MpoCorpus, NintendoParallaxIsLimitedAndBadValuesCountAsZero) {
  EXPECT_EQ(NintendoParallaxToOffset(-100.0f), 150);
  EXPECT_EQ(NintendoParallaxToOffset(100.0f), -150);
  EXPECT_EQ(NintendoParallaxToOffset(-40.97832f), 81);
  // NaN compares false with any bound, so limiting the range alone would let it through to an
  // undefined conversion to int.
  EXPECT_EQ(NintendoParallaxToOffset(std::numeric_limits<float>::quiet_NaN()), 0);
  // Infinity gives 0 and not the limit of 150, so it has to be sorted out before the range is
  // limited.
  EXPECT_EQ(NintendoParallaxToOffset(std::numeric_limits<float>::infinity()), 0);
}

TEST_F(MpoFile, PlainTruncatedAndDamagedFilesGiveNoImage) {
  EXPECT_FALSE(OpenMpoAsSideBySide(NoStatusSink(), folder + "left.jpg", nullptr, NoProgress()));
  EXPECT_FALSE(OpenMpoAsSideBySide(NoStatusSink(), folder + "missing.mpo", nullptr, NoProgress()));
  const std::string corpus = test::ReadFileBytes(test::Corpus("mpo/frozenpond.mpo"));
  // Cut inside the first image, just after the second one's MP header, and
  // before the second image's end.
  for (size_t cut : {size_t(10), size_t(600), size_t(82500), corpus.size() - 2}) {
    test::WriteFileBytes(folder + "cut.mpo", corpus.substr(0, cut));
    // For the two longer cuts nothing is asked of opening. Splitting is held to more: it must
    // refuse all four, even the file that lacks just its last two bytes.
    if (cut < 82500) {
      EXPECT_FALSE(OpenMpoAsSideBySide(NoStatusSink(), folder + "cut.mpo", nullptr, NoProgress())) << cut;
    }
    EXPECT_EQ(SplitMpoFile(folder + "cut.mpo", folder + "a.jpg", folder + "b.jpg"), 0) << cut;
  }
}

TEST_F(MpoFile, SplitWritesPlainJpegsAndNumbersFurtherImages) {
  templates.nMpotype = 1;
  const std::string mpo = folder + "pair.mpo";
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  ASSERT_EQ(SplitMpoFile(mpo, folder + "out_l.jpg", folder + "out_r.jpg"), 1);
  for (const char* name : {"out_l.jpg", "out_r.jpg"}) {
    const std::string bytes = test::ReadFileBytes(folder + name);
    // The multi-picture segment describes offsets in the combined file, which mean nothing once
    // the image stands alone.
    EXPECT_EQ(bytes.find("MPF"), std::string::npos) << name;
  }
  EXPECT_LT(test::MeanPixelDifference(LoadJpegAsDib(folder + "out_r.jpg", nullptr, nullptr, 0, NoProgress()).get(), right.get()), 2.0);

  // A third image (here a copy of the second) goes to the second path
  // without its extension, followed by "s01.jpg".
  std::string bytes = test::ReadFileBytes(mpo);
  const std::string second = test::ReadFileBytes(folder + "out_r.jpg");
  // The index in the first image still counts two images, so the third is found from the bytes
  // that follow and not from the index.
  test::WriteFileBytes(folder + "three.mpo", bytes + second);
  ASSERT_EQ(SplitMpoFile(folder + "three.mpo", folder + "t_l.jpg", folder + "t_r.jpg"), 1);
  // "t_r.jpg" becomes "t_rs01.jpg". Comparing inside EXPECT_TRUE keeps a failure from printing
  // whole JPEGs.
  EXPECT_TRUE(test::ReadFileBytes(folder + "t_rs01.jpg") == second);
}

// Follows one pair through a write that fails midway and then through a file with trailing bytes
// that are no picture, checking what is on disk after each.
TEST_F(MpoFile, SplitReplacesTheOldFilesOnlyWhenEveryImageIsWritten) {
  templates.nMpotype = 1;
  ASSERT_TRUE(test::WriteJpegFile(folder + "noise.jpg", MakeNoiseDib(120, 80).get()));
  const std::string mpo = folder + "noisy.mpo";
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "noise.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  ASSERT_EQ(SplitMpoFile(mpo, folder + "n_l.jpg", folder + "n_r.jpg"), 1);
  const std::string newLeft = test::ReadFileBytes(folder + "n_l.jpg");
  const size_t rightSize = test::ReadFileBytes(folder + "n_r.jpg").size();
  // The gap puts the limit used below at least 1000 bytes above the first image and as far below
  // the second: with sizes 3000 and 9000 it would be 6000.
  ASSERT_LT(newLeft.size() + 2000, rightSize);
  // A disk with room for the first image only: both old files stay.
  for (const char* name : {"n_l.jpg", "n_r.jpg"}) test::WriteFileBytes(folder + name, std::string("old ") + name);
  {
    // Lives in its own block so that the limit is gone before the later writes of this test.
    test::FileSizeLimit diskFull((newLeft.size() + rightSize) / 2);
    ASSERT_TRUE(diskFull.active());
    EXPECT_EQ(SplitMpoFile(mpo, folder + "n_l.jpg", folder + "n_r.jpg"), 0);
  }
  // The first image would have fitted, so it must not take its final name until the second has
  // been written too.
  EXPECT_EQ(test::ReadFileBytes(folder + "n_l.jpg"), "old n_l.jpg");
  EXPECT_EQ(test::ReadFileBytes(folder + "n_r.jpg"), "old n_r.jpg");
  // More than 1000 bytes after the eyes that are no picture: the eyes are
  // written all the same, and the report says what was not.
  const std::string bytes = test::ReadFileBytes(mpo);
  // The tail opens like a JPEG, but the two x's after the APP1 marker read as a length of 0x7878,
  // or 30840, far beyond the 1200 bytes there. The tail is 4 + 1200 = 1204 bytes long, the span
  // named in the report.
  test::WriteFileBytes(folder + "three.mpo", bytes + "\xFF\xD8\xFF\xE1" + std::string(1200, 'x'));
  MpoSplitReport report;
  // The result is 0 although both eyes are written, so a caller that needs to know what is on disk
  // must read the report.
  EXPECT_EQ(SplitMpoFile(folder + "three.mpo", folder + "n_l.jpg", folder + "n_r.jpg", {}, &report), 0);
  EXPECT_EQ(test::ReadFileBytes(folder + "n_l.jpg"), newLeft);
  EXPECT_EQ(report.written, (std::vector<std::string>{folder + "n_l.jpg", folder + "n_r.jpg"}));
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0], "octets " + std::to_string(bytes.size()) + " à " + std::to_string(bytes.size() + 1204) + " (pas une image)");
  EXPECT_FALSE(std::filesystem::exists(folder + "n_rs01.jpg"));
  size_t files = 0;
  // Counts names starting with a dot, which also covers leftovers of the failed split further up.
  for (auto& e : std::filesystem::directory_iterator(folder)) files += e.path().filename().string()[0] == '.';
  EXPECT_EQ(files, 0u);  // no temporary file left behind
}

// Two outputs of one name, however spelled, are refused before anything is
// written; a further picture's existing file is replaced only when agreed.
TEST_F(MpoFile, SplitNeverWritesTwoPicturesOnOneName) {
  templates.nMpotype = 1;
  const std::string mpo = folder + "pair.mpo";
  ASSERT_EQ(test::ShowStatusBoxes(WriteMpoFile(mpo, folder + "left.jpg", folder + "right.jpg", Params(), NoProgress(), test::TestBoxes(), test::TestBoxes())), 1);
  // The folder must exist for "sub/../one.jpg" to lead to the same place as "one.jpg".
  std::filesystem::create_directories(folder + "sub");
  for (const std::string& second : {folder + "one.jpg", folder + "sub/../one.jpg", folder + "./one.jpg"}) {
    SCOPED_TRACE(second);
    MpoSplitReport report;
    EXPECT_EQ(SplitMpoFile(mpo, folder + "one.jpg", second, {}, &report), 0);
    EXPECT_TRUE(report.written.empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "one.jpg"));
  }

  const std::string pairBytes = test::ReadFileBytes(mpo);
  ASSERT_EQ(SplitMpoFile(mpo, folder + "t_l.jpg", folder + "t_r.jpg"), 1);
  const std::string second = test::ReadFileBytes(folder + "t_r.jpg");
  // Two more pictures after the pair, so both s01 and s02 are wanted, and both names are already
  // taken by the files written next.
  test::WriteFileBytes(folder + "four.mpo", pairBytes + second + second);
  test::WriteFileBytes(folder + "t_rs01.jpg", "user's s01");
  test::WriteFileBytes(folder + "t_rs02.jpg", "user's s02");
  std::vector<std::string> asked;
  auto answer = [&](const std::string& target) {
    asked.push_back(target);
    return target == folder + "t_rs02.jpg";
  };
  MpoSplitReport report;
  EXPECT_EQ(SplitMpoFile(folder + "four.mpo", folder + "t_l.jpg", folder + "t_r.jpg", answer, &report), 0);
  // t_l.jpg and t_r.jpg exist as well from the split above, yet no question is asked for them: the
  // two named outputs are replaced without one.
  EXPECT_EQ(asked, (std::vector<std::string>{folder + "t_rs01.jpg", folder + "t_rs02.jpg"}));
  EXPECT_EQ(test::ReadFileBytes(folder + "t_rs01.jpg"), "user's s01");
  EXPECT_EQ(test::ReadFileBytes(folder + "t_rs02.jpg"), second);
  // A refusal is listed under kept and not under failed, though the result is still 0 because one
  // picture was not written.
  EXPECT_EQ(report.kept, std::vector<std::string>{folder + "t_rs01.jpg"});
  EXPECT_TRUE(report.failed.empty());
  // Without a question nothing that exists is replaced.
  test::WriteFileBytes(folder + "t_rs02.jpg", "user's s02");
  EXPECT_EQ(SplitMpoFile(folder + "four.mpo", folder + "t_l.jpg", folder + "t_r.jpg"), 0);
  EXPECT_EQ(test::ReadFileBytes(folder + "t_rs02.jpg"), "user's s02");
  // A FIFO or a folder in a further picture's place is never replaced, and said.
  std::filesystem::remove(folder + "t_rs01.jpg");
  // Opening a FIFO for writing normally waits until a reader comes, so a splitter that opened it
  // before looking at its type would hang here.
  ASSERT_EQ(mkfifo((folder + "t_rs01.jpg").c_str(), 0644), 0);
  std::filesystem::remove(folder + "t_rs02.jpg");
  std::filesystem::create_directory(folder + "t_rs02.jpg");
  MpoSplitReport odd;
  // The answer is yes to everything, which shows that agreement does not extend to things that are
  // not regular files.
  EXPECT_EQ(SplitMpoFile(folder + "four.mpo", folder + "t_l.jpg", folder + "t_r.jpg",
                         [](const std::string&) { return true; }, &odd), 0);
  EXPECT_EQ(odd.failed, (std::vector<std::string>{"« " + folder + "t_rs01.jpg » n'est pas un fichier ordinaire.",
                                                  "« " + folder + "t_rs02.jpg » n'est pas un fichier ordinaire."}));
  EXPECT_TRUE(odd.kept.empty());
  EXPECT_TRUE(std::filesystem::is_fifo(folder + "t_rs01.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "t_rs02.jpg"));
}

TEST(JpegSegmentList, ParseStopsAtLengthsPastTheDataAndSerialisesWithoutTheMpSegment) {
  // The MP segment goes; another APP2 (an ICC profile) is the image's own and stays.
  const std::string jpeg =
      std::string("\xFF\xD8\xFF\xE2\x00\x06MPF\0\xFF\xE2\x00\x04IC\xFF\xE1\x00\x04XY\xFF\xDA\x00\x02\x12\xFF\x00\x34\xFF\xD9", 33);
  auto list = ParseJpegSegmentList(0, reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size());
  // The literal has 32 bytes and the length of 33 takes in its closing zero, so one byte follows
  // the end marker. The end offset is 32, just past that marker.
  EXPECT_EQ(list.endOffset, jpeg.size() - 1);
  // Start, two APP2, APP1, scan and end. The FF 00 inside the scan data is an escaped FF and must
  // not be read as a marker.
  ASSERT_EQ(list.nodes.size(), 6u);
  auto out = SerializeJpegSegmentList(list);
  // 24 is 32 less the 8 bytes of the MP segment: marker, length and "MPF" with its zero. The byte
  // after the end marker is not written either.
  EXPECT_EQ(std::string(out.begin(), out.end()),
            std::string("\xFF\xD8\xFF\xE2\x00\x04IC\xFF\xE1\x00\x04XY\xFF\xDA\x00\x02\x12\xFF\x00\x34\xFF\xD9", 24));
  std::string bad = jpeg.substr(0, 10);
  // The length becomes 00 40, or 64, while 6 bytes are left from the length field on.
  bad[5] = '\x40';  // length beyond the data
  auto cut = ParseJpegSegmentList(0, reinterpret_cast<const uint8_t*>(bad.data()), bad.size());
  // An end offset of 0 stands for no complete image; the one node left is what was read before the
  // bad segment.
  EXPECT_EQ(cut.endOffset, 0u);
  EXPECT_EQ(cut.nodes.size(), 1u);
}

}  // namespace
}  // namespace lentiva
