/*
 * Builds small JPEGs byte by byte, runs the Exif reader on them from a fresh folder, and compares
 * its return code, the bytes it leaves on disk and the state it keeps between calls. That state
 * matters to every call order here: exifOrientation() is the result of a read but the input of a
 * WriteOrientation call, and imageComment() outlives the call that filled it. Tests therefore set
 * a marker value or clear the state before a call whose result they check. The second path
 * argument also changes role, being the output file when a thumbnail is extracted and the source
 * file when one is replaced.
 */
#include "formats/exif_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "formats/image_comment.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::ExifApp1;

// 19 bytes: a JPEG start marker, 15 letters and an end marker. The content is never decoded, so it
// only has to be recognisable and, for the replacement test, of known length.
const std::string kThumb = "\xFF\xD8thumbnail-bytes\xFF\xD9";

// The Exif segment goes ahead of the frame header, because the reader stops looking once it meets
// the frame. The other segments only make the file complete enough to scan.
std::string FileWith(const std::string& app1, int width = 40, int height = 30) {
  return test::Soi() + app1 + test::Segment(0xDB, std::string(65, '\1')) + test::Sof0(width, height) +
         test::ScanAndEoi();
}

class ExifReader : public ::testing::Test {
 protected:
  // Must stay declared before the two paths, which are initialised from it in declaration order.
  std::string folder = test::FreshFolder("exif");
  std::string path = folder + "photo.jpg";
  std::string thumbPath = folder + "thumb.jpg";
};

// Also with a short APP1 of another kind (an XMP packet) after the Exif
// block: its length is not the Exif block's.
TEST_F(ExifReader, ReadsOrientationAndThumbnailInBothByteOrders) {
  for (bool little : {true, false})
  for (const std::string& after : {std::string(), test::Segment(0xE1, "xmp")}) {
    SCOPED_TRACE(std::string(little ? "II" : "MM") + (after.empty() ? "" : " + other APP1"));
    test::WriteFileBytes(path, FileWith(ExifApp1(little, 6, kThumb) + after, 321, 123));
    // 100 lies outside the valid orientations 1 to 8, so a 6 afterwards can only come from this
    // read.
    exifOrientation() = 100;
    EXPECT_EQ(ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read), ExifPresent);
    EXPECT_EQ(exifOrientation(), 6);

    exifOrientation() = 100;
    // 321 is 0x0141, so a width read with its bytes swapped or its high byte dropped would show
    // below.
    int w = -1, h = -1;
    ASSERT_EQ(ReadJpegExif(path, thumbPath, &w, &h, ExifAccessMode::ExtractThumbnail), ExifThumbnailWritten);
    EXPECT_EQ(exifOrientation(), 6);
    EXPECT_EQ(test::ReadFileBytes(thumbPath), kThumb);
    EXPECT_EQ(w, 321);
    EXPECT_EQ(h, 123);

    std::vector<uint8_t> bytes;
    // The in-memory variant must deliver the same bytes without a thumbnail file.
    ASSERT_EQ(ReadJpegExifThumbnail(path, bytes, &w, &h), ExifThumbnailWritten);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kThumb);
  }
}

// A pool thread starts each job as a fresh thread would: nothing of the
// previous job's last read is left.
TEST_F(ExifReader, ResetLeavesNothingOfTheLastRead) {
  test::WriteFileBytes(path, FileWith(ExifApp1(true, 6, kThumb)));
  exifOrientation() = 100;
  ASSERT_EQ(ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read), ExifPresent);
  ASSERT_EQ(exifOrientation(), 6);
  // These two checks keep the test from passing on state that was zero all along.
  ASSERT_GT(jpegSegmentBufferFill(), 0);
  ASSERT_GT(exifThumbnailLength(), 0);
  ResetExifState();
  EXPECT_EQ(exifOrientation(), 100);
  EXPECT_EQ(jpegSegmentBufferFill(), 0);
  EXPECT_EQ(exifSegmentLength(), 0u);
  EXPECT_EQ(exifThumbnailOffset(), 0);
  EXPECT_EQ(exifThumbnailLength(), 0);
}

// A block without a thumbnail is still a success for the orientation, but the size outputs stay
// untouched and no empty thumbnail file is created. The null height pointer shows that either
// output may be left out.
TEST_F(ExifReader, OrientationWithoutThumbnail) {
  test::WriteFileBytes(path, FileWith(ExifApp1(true, 3, "")));
  exifOrientation() = 100;
  int w = -1;
  EXPECT_EQ(ReadJpegExif(path, thumbPath, &w, nullptr, ExifAccessMode::ExtractThumbnail), ExifPresent);
  EXPECT_EQ(exifOrientation(), 3);
  EXPECT_EQ(w, -1);
  EXPECT_FALSE(std::filesystem::exists(thumbPath));
}

TEST_F(ExifReader, WriteOrientationInBigEndianBlockKeepsTimes) {
  std::string original = FileWith(ExifApp1(false, 1, kThumb));
  test::WriteFileBytes(path, original);
  // utimensat takes the access time first and the modification time second.
  struct timespec times[2] = {{1000000, 0}, {2000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  exifOrientation() = 6;
  ASSERT_EQ(ReadJpegExif(path, thumbPath, nullptr, nullptr, ExifAccessMode::WriteOrientation), ExifThumbnailWritten);
  struct stat st {};
  // The times are taken before the file is read back, since reading it could move the access time.
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 2000000);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000);

  std::string changed = test::ReadFileBytes(path);
  ASSERT_EQ(changed.size(), original.size());
  // Only the second byte of the value field differs.
  size_t value = 2 + 4 + 6 + 8 + 2 + 8;
  // The sum is 30: start marker 2, segment marker and length 4, Exif signature 6, TIFF header 8,
  // entry count 2, then tag, type and count 8. A big-endian 16-bit 1 is stored as 00 01, so the
  // byte that changes is at 31.
  EXPECT_EQ(original[value + 1], '\1');
  EXPECT_EQ(changed[value + 1], '\6');
  // With that one byte put back, comparing whole files proves that nothing else was touched.
  changed[value + 1] = '\1';
  EXPECT_EQ(changed, original);
  // WriteOrientation also extracts the thumbnail when it is given a path.
  EXPECT_EQ(test::ReadFileBytes(thumbPath), kThumb);

  exifOrientation() = 100;
  EXPECT_EQ(ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read), ExifPresent);
  EXPECT_EQ(exifOrientation(), 6);
}

// There is no field to overwrite in place and none is inserted, so the file must stay identical
// even though it does hold Exif data and a thumbnail.
TEST_F(ExifReader, WritingWithoutOrientationTagWritesNothing) {
  std::string original = FileWith(ExifApp1(true, 0, kThumb));
  test::WriteFileBytes(path, original);
  exifOrientation() = 8;
  EXPECT_EQ(ReadJpegExif(path, thumbPath, nullptr, nullptr, ExifAccessMode::WriteOrientation), ExifNothingWritten);
  EXPECT_EQ(test::ReadFileBytes(path), original);
}

TEST_F(ExifReader, ReplaceThumbnailOnlyWhenItFits) {
  std::string original = FileWith(ExifApp1(true, 1, kThumb));
  test::WriteFileBytes(path, original);
  std::string replacement = folder + "new.jpg";
  exifOrientation() = 1;

  test::WriteFileBytes(replacement, kThumb + "X");  // one byte too long
  EXPECT_EQ(ReadJpegExif(path, replacement, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail), ExifNothingWritten);
  EXPECT_EQ(test::ReadFileBytes(path), original);
  EXPECT_EQ(ReadJpegExif(path, folder + "absent.jpg", nullptr, nullptr, ExifAccessMode::ReplaceThumbnail),
            ExifCannotOpen);
  // A FIFO as the replacement is refused at once, where opening it would wait.
  const std::string fifo = test::MakeFifo(folder + "fifo.jpg");
  int fromFifo = -1;
  EXPECT_TRUE(test::ReturnsWithoutWaiting(
      fifo, [&] { fromFifo = ReadJpegExif(path, fifo, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail); }));
  EXPECT_EQ(fromFifo, ExifCannotOpen);
  EXPECT_EQ(test::ReadFileBytes(path), original);

  test::WriteFileBytes(replacement, "short");
  EXPECT_EQ(ReadJpegExif(path, replacement, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail), ExifPresent);
  std::string changed = test::ReadFileBytes(path);
  // The shorter replacement overwrites the first 5 of the 19 bytes. The tail of the old thumbnail
  // stays behind it and the file keeps its length, so nothing after the block moves.
  size_t at = original.find(kThumb);
  EXPECT_EQ(changed.substr(at, 5), "short");
  EXPECT_EQ(changed.substr(at + 5), original.substr(at + 5));

  // Without an old thumbnail there is no room to write into, so even a short replacement is turned
  // down.
  test::WriteFileBytes(path, FileWith(ExifApp1(true, 1, "")));
  EXPECT_EQ(ReadJpegExif(path, replacement, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail), ExifNothingWritten);
}

TEST_F(ExifReader, NoExifAndComments) {
  // The explicit length keeps the zero bytes; without it the string would end after "JFIF".
  std::string jfif = test::Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
  std::string com = test::Segment(0xFE, "a comment");
  test::WriteFileBytes(path, FileWith(jfif + com));
  for (ExifAccessMode mode : {ExifAccessMode::Read, ExifAccessMode::ExtractThumbnail,
                              ExifAccessMode::WriteOrientation, ExifAccessMode::ReplaceThumbnail}) {
    // Cleared for each mode, so that each has to collect the comment itself. thumbPath does not
    // exist here, yet ReplaceThumbnail reports the missing Exif block rather than a file it cannot
    // open.
    imageComment().clear();
    EXPECT_EQ(ReadJpegExif(path, thumbPath, nullptr, nullptr, mode), ExifNotFound);
    EXPECT_EQ(imageComment(), "a comment");
  }
  EXPECT_EQ(ReadJpegExif(folder + "absent.jpg", "", nullptr, nullptr, ExifAccessMode::Read), ExifCannotOpen);

  // A long comment is cut at 255 characters.
  test::WriteFileBytes(path, FileWith(test::Segment(0xFE, std::string(400, 'c'))));
  ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read);
  // The earlier comment was not cleared, so this also shows that a new comment replaces the old
  // one instead of being appended.
  EXPECT_EQ(imageComment(), std::string(255, 'c'));
}

// The same segments in both orders: Exif ahead of the frame header is found, Exif behind it is
// not.
TEST_F(ExifReader, GreyFrameEndsTheScan) {
  std::string grey = test::Segment(0xC0, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9));
  std::string app1 = ExifApp1(true, 5, "");
  test::WriteFileBytes(path, test::Soi() + app1 + grey + test::ScanAndEoi());
  EXPECT_EQ(ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read), ExifPresent);
  test::WriteFileBytes(path, test::Soi() + grey + app1 + test::ScanAndEoi());
  EXPECT_EQ(ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read), ExifNotFound);
}

TEST_F(ExifReader, OffsetsOutsideTheDataAreNotFound) {
  auto patch = [](std::string app1, size_t tiffOffset, const std::string& bytes) {
    // Offsets in the cases count from the TIFF header, which follows 4 bytes of marker and length
    // and 6 of signature. Replacing equal numbers of bytes keeps the segment length valid, so only
    // the patched field is wrong.
    app1.replace(10 + tiffOffset, bytes.size(), bytes);
    return app1;
  };
  const std::string good = ExifApp1(true, 6, kThumb);
  struct Case {
    const char* name;
    std::string app1;
  };
  // The first directory is at 8 and has one entry, so the second is at 8 + 2 + 12 + 4 = 26. Its
  // first entry starts at 28 with the value field 8 bytes in, at 36; the second entry's value
  // field is at 48. The loop case sets the entry count to 0, which makes the bytes at 28 the
  // next-directory field, pointing back to 26.
  const std::vector<Case> cases = {
      {"thumbnail offset far away", patch(good, 26 + 2 + 8, test::Exif32(true, 0xFFFF0))},
      {"thumbnail length past the end", patch(good, 26 + 2 + 12 + 8, test::Exif32(true, 60000))},
      {"ifd1 loops onto itself", patch(patch(good, 26, test::Exif16(true, 0)), 26 + 2, test::Exif32(true, 26))},
      {"first ifd far away", patch(good, 4, test::Exif32(true, 0x7FFFFFF0))},
      {"huge entry count", patch(good, 8, test::Exif16(true, 0xFFFF))},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(path, FileWith(c.app1));
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadJpegExifThumbnail(path, bytes, nullptr, nullptr), ExifPresent) << c.name;
    // A rejected thumbnail must leave no length behind that later code could use.
    EXPECT_EQ(exifThumbnailLength(), 0) << c.name;
  }
}

TEST(ExifCorpus, OrientationsOfCameraFiles) {
  for (int n = 2; n <= 8; ++n) {
    // Reset for each file, so the previous file's orientation cannot pass for this one's.
    exifOrientation() = 100;
    std::string file = test::Corpus("jpeg/hopper_orientation_" + std::to_string(n) + ".jpg");
    EXPECT_EQ(ReadJpegExif(file, "", nullptr, nullptr, ExifAccessMode::Read), ExifPresent) << n;
    EXPECT_EQ(exifOrientation(), n);
  }
  // No particular outcome is fixed for these files; the reader has to come back with one of its
  // regular results, whatever the data holds.
  for (const char* name : {"jpeg/invalid-exif.jpg", "jpeg/exif_gps.jpg", "jpeg/truncated_jpeg.jpg",
                           "mpo/frozenpond.mpo", "jpeg/photoshop-200dpi.jpg"}) {
    std::vector<uint8_t> bytes;
    int result = ReadJpegExifThumbnail(test::Corpus(name), bytes, nullptr, nullptr);
    EXPECT_TRUE(result == ExifThumbnailWritten || result == ExifPresent || result == ExifNotFound) << name;
  }
}

}  // namespace
}  // namespace lentiva
