// Files whose headers claim far more than their bytes hold, files far larger
// than any picture, and libtiff's messages: the readers give no image, read
// only what they can use and allocate nothing the file could not fill.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "formats/gif_reader.h"
#include "formats/image_comment.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/png_file.h"
#include "formats/slot_loader.h"
#include "formats/tiff_file.h"
#include "tests/formats/bad_input_fixtures.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// PNG stores its integers big-endian, so Be32(0x7FFFFFFF) gives the bytes 7F FF FF FF. The Le
// helpers below serve the TIFF fixture, whose II header announces little-endian values.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

// CRC-32 as PNG chunks carry it, one bit at a time, starting from all ones and complemented at the
// end. 0u - (crc & 1) is all ones for a set low bit and zero otherwise, so the polynomial is
// folded in only for a set bit.
uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// The length counts the data alone, while the CRC covers type and data. An empty IEND thus takes
// 12 bytes: 4 of length, 4 of type and 4 of CRC.
std::string PngChunk(const std::string& type, const std::string& data) {
  return Be32(uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

TEST(OversizedInput, JpegFrameLargerThanItsBytesCouldFillGivesNoImage) {
  // hopper.jpg with a 16,384 x 16,384 frame and nothing after the scan header.
  std::string claim = test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg"));
  const size_t sof = claim.find("\xFF\xC0");
  const size_t sos = claim.find("\xFF\xDA");
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  // Marker (2 bytes), length (2) and precision (1) come before the height and width of two bytes
  // each, so both sides start at sof + 5. The explicit length 4 keeps the zero bytes, at which a
  // plain literal would end.
  claim.replace(sof + 5, 4, std::string("\x40\x00\x40\x00", 4));
  // The segment length includes its own two bytes, so counting it from sos + 2 ends the file right
  // after the scan header, before any coded pixels.
  claim.resize(sos + 2 + (uint8_t(claim[sos + 2]) << 8 | uint8_t(claim[sos + 3])));
  ASSERT_LT(claim.size(), 1024u);
  const std::string dir = test::FreshFolder("oversized_jpeg");
  test::WriteFileBytes(dir + "claim.jpg", claim);
  EXPECT_EQ(LoadJpegAsDib(dir + "claim.jpg", nullptr, nullptr, 0, NoProgress()), nullptr);
  EXPECT_EQ(LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(claim.data()), claim.size(), nullptr, nullptr, 0, NoProgress()),
            nullptr);
  ImageSlot slot;
  EXPECT_EQ(LoadImageIntoSlot(dir + "claim.jpg", slot, test::TestDecodeOptions()), 0);

  // A blank picture packs tightly, yet far below the bound.
  const int side = 2048;
  // These 12,582,912 bytes of pure white shrink to very little, yet the picture is genuine: a size
  // check strict enough to refuse it would be wrong.
  std::vector<uint8_t> white(size_t(side) * side * 3, 255), blank;
  ASSERT_TRUE(EncodeRgbAsJpeg(blank, white.data(), side, side, JpegSaveKind::Colour, 90, test::TestJpegParams(), NoProgress()));
  DibPtr decoded = LoadJpegMemoryAsDib(blank.data(), blank.size(), nullptr, nullptr, 0, NoProgress());
  ASSERT_NE(decoded, nullptr) << blank.size() << " bytes";
  EXPECT_EQ(GetDibWidth(decoded.get()), side);
}

TEST(OversizedInput, PngChunkClaimingGigabytesGivesNoImageWithoutAllocatingThem) {
  const std::string ihdr = PngChunk("IHDR", Be32(1) + Be32(1) + std::string("\x08\x02\x00\x00\x00", 5));
  const std::string dir = test::FreshFolder("oversized_png");
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT"}) {
    SCOPED_TRACE(type);
    // An 81-byte file: the chunk's length says 2 GB.
    const std::string file = std::string("\x89PNG\r\n\x1A\n", 8) + ihdr + Be32(0x7FFFFFFF) + type +
                             std::string("Comment\0hello there, this is text...", 36) + Be32(0);
    // 8 bytes of signature, 25 of IHDR chunk, 4 of length, 4 of type, 36 of text and 4 in place of
    // a CRC.
    ASSERT_EQ(file.size(), 81u);
    test::WriteFileBytes(dir + "claim.png", file);
    EXPECT_EQ(LoadPngAsDib(dir + "claim.png", test::TestDecodeOptions()), nullptr);
  }
  // A text chunk that fits its file still gives the comment.
  const std::string idat = PngChunk("IDAT", std::string("\x78\x01\x01\x04\x00\xFB\xFF\x00\x10\x20\x30\x00\xA4\x00\x61", 15));
  test::WriteFileBytes(dir + "ok.png", std::string("\x89PNG\r\n\x1A\n", 8) + ihdr +
                                            PngChunk("tEXt", std::string("Comment\0fits", 12)) + idat +
                                            PngChunk("IEND", ""));
  DibPtr ok = LoadPngAsDib(dir + "ok.png", test::TestDecodeOptions());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(imageComment(), "fits");
}

// A 175-byte TIFF: 8,000 x 8,000 grey pixels of 279 samples each in one
// PackBits strip, which would unpack to 17.9 GB.
std::string ManySamplesTiff() {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const Entry entries[] = {{256, 4, 8000}, {257, 4, 8000}, {258, 3, 8},   {259, 3, 32773}, {262, 3, 1},
                           {273, 4, 122},  {277, 3, 279},  {278, 4, 8000}, {279, 4, 53}};
  // The strip offset 122 in the table follows from this layout: 8 bytes of header, 2 of entry
  // count, 9 entries of 12 bytes and 4 for the next directory's offset. The 53 strip bytes bring
  // the file to 175. Another entry would move the strip by 12, so the count, the value of tag 273
  // and the size check in the test must change with it.
  std::string file = std::string("II*\0", 4) + Le32(8) + Le16(9);
  // The value field is four bytes wide. A type 3 value has 16 bits and sits in the first two,
  // padded with zeros; a type 4 value fills all four.
  for (const Entry& e : entries)
    file += Le16(e.tag) + Le16(e.type) + Le32(1) + (e.type == 3 ? Le16(uint16_t(e.value)) + Le16(0) : Le32(e.value));
  file += Le32(0);
  file += std::string(53, '\x7F');
  return file;
}

TEST(OversizedInput, TiffLayoutNoPictureCanHoldGivesNoImage) {
  const std::string file = ManySamplesTiff();
  ASSERT_EQ(file.size(), 175u);
  const std::string dir = test::FreshFolder("oversized_tiff");
  test::WriteFileBytes(dir + "samples.tif", file);
  EXPECT_EQ(LoadTiffAsDib(dir + "samples.tif", test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(LoadTiffRgbaAsDib(dir + "samples.tif", test::TestDecodeOptions()), nullptr);
}

TEST(OversizedInput, TiffReadersSayNothingOnStandardError) {
  // A PNG (the decoder order tries TIFF first), a TIFF cut short and the layout above.
  const std::string dir = test::FreshFolder("quiet_tiff");
  const std::string tiff = test::ReadFileBytes(test::Corpus("tiff/hopper.tif"));
  test::WriteFileBytes(dir + "cut.tif", tiff.substr(0, 200));
  test::WriteFileBytes(dir + "samples.tif", ManySamplesTiff());
  for (const std::string& path : {test::Corpus("png/hopper.png"), dir + "cut.tif", dir + "samples.tif"}) {
    SCOPED_TRACE(path);
    // GoogleTest allows one open capture of stderr at a time. The checks before GetCapturedStderr
    // are EXPECTs because a failed ASSERT would return with the capture still open.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadTiffAsDib(path, test::TestDecodeOptions()), nullptr);
    EXPECT_EQ(LoadTiffRgbaAsDib(path, test::TestDecodeOptions()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  testing::internal::CaptureStderr();
  ImageSourceType type;
  EXPECT_NE(DecodeImageFile(test::Corpus("png/hopper.png"), type, test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(type, ImageSourceType::Png);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(LoadTiffAsDib(test::Corpus("tiff/hopper.tif"), test::TestDecodeOptions()), nullptr) << "a good file still reads";
}

TEST(OversizedInput, HugeFilesAreRefusedFromTheirFirstBytes) {
  // Sparse files of 3 GB: a video, and pictures whose signature leads on to nothing.
  const std::string dir = test::FreshFolder("huge_files");
  // The MP4 literal is split after \x18 because a hex escape takes in every hex digit that
  // follows, and the f of ftyp is one.
  const std::string files[] = {
      test::WriteSparseFile(dir + "movie.mp4", std::string("\0\0\0\x18" "ftypmp42", 12), test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.gif", "GIF89a\x10\x00\x10\x00\x00\x00\x00", test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.jp2", std::string("\0\0\0\x0CjP  \r\n\x87\n", 12), test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.png", "\x89PNG\r\n\x1A\n", test::kThreeGigabytes),
      test::WriteSparseFile(dir + "big.tif", std::string("II*\0\x08\0\0\0", 8), test::kThreeGigabytes),
  };
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    // The difference from this count covers both loads below, so together they must stay under 1
    // MiB of the 3 GB.
    const uint64_t before = test::BytesReadSoFar();
    ImageSlot slot;
    EXPECT_EQ(LoadImageIntoSlot(path, slot, test::TestDecodeOptions()), 0);
    EXPECT_EQ(slot.sourceType, ImageSourceType::None);
    std::array<DibPtr, 2> frames;
    EXPECT_EQ(LoadGifFramePair(path, frames, test::TestDecodeOptions()), 0);
    EXPECT_LT(test::BytesReadSoFar() - before, uint64_t(1) << 20) << "only the first bytes are read";
  }
}

TEST(OversizedInput, RunningOutOfMemoryInADecoderIsAFileThatDidNotLoad) {
  const std::string dir = test::FreshFolder("no_memory");
  test::WriteFileBytes(dir + "odd.bin", "nothing any reader knows");
  const ExtraDecoder exhausted{[]() -> DibPtr { throw std::bad_alloc(); }, ImageSourceType::Das};
  // Starts as Jpeg so that None afterwards proves the failed call reset it.
  ImageSourceType type = ImageSourceType::Jpeg;
  EXPECT_EQ(DecodeImageFile(dir + "odd.bin", type, test::TestDecodeOptions(), nullptr, &exhausted), nullptr);
  EXPECT_EQ(type, ImageSourceType::None);
}

}  // namespace
}  // namespace lentiva
