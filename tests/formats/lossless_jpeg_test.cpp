// The lossless operations run the real jpegtran; every result is checked on
// its DCT coefficients against the source's.
#include "formats/lossless_jpeg.h"

#include <gtest/gtest.h>

#include "platform/file_door.h"
#include "platform/process.h"
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "formats/exif_reader.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_error.h"
#include "tests/formats/container_fixtures.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/fifo.h"
#include "tests/support/scoped_path.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The luma factors set the MCU, the unit in which lossless cuts are made: 8 * h by 8 * v pixels.
// {2, 2} gives 16 x 16, {1, 2} gives 8 x 16 and {4, 1} gives 32 x 8.
struct Sampling {
  int h, v;  // of the luma; chroma is 1 x 1
};

// An Exif APP1 payload holding only an orientation.
std::string OrientationExif(int orientation) {
  // The TIFF header takes 8 bytes, so the directory starts at offset 8: one entry, tag 0x112 of
  // type 3 (a 16-bit value) and count 1, then a next-directory offset of 0. The zero byte is
  // appended apart because a C string literal would end at it.
  std::string tiff = "II*";
  tiff += '\0';
  tiff += test::Exif32(true, 8);
  tiff += test::Exif16(true, 1);
  tiff += test::Exif16(true, 0x112) + test::Exif16(true, 3) + test::Exif32(true, 1);
  // The value field is 4 bytes wide whatever the type; a 16-bit value fills the first two and
  // zeros fill the rest.
  tiff += test::Exif16(true, orientation) + test::Exif16(true, 0);
  tiff += test::Exif32(true, 0);
  return std::string("Exif\0\0", 6) + tiff;
}

// A colour JPEG with busy content, so that most coefficients are not 0.
void WriteTestJpeg(const std::string& path, int width, int height, Sampling luma, bool progressive = false,
                   int orientation = 0, int seed = 1) {
  // ASSERT_NE returns from this helper alone, which must be void for it; the calling test goes on
  // and fails at its next use of the file.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct codec{};
  jpeg_error_mgr error;
  codec.err = jpeg_std_error(&error);
  jpeg_create_compress(&codec);
  jpeg_stdio_dest(&codec, file);
  codec.image_width = width;
  codec.image_height = height;
  codec.input_components = 3;
  codec.in_color_space = JCS_RGB;
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, 90, TRUE);
  // jpeg_set_defaults chooses sampling factors of its own, so these assignments have to come after
  // it, and before jpeg_start_compress, which fixes the block layout from them.
  codec.comp_info[0].h_samp_factor = luma.h;
  codec.comp_info[0].v_samp_factor = luma.v;
  codec.comp_info[1].h_samp_factor = codec.comp_info[1].v_samp_factor = 1;
  codec.comp_info[2].h_samp_factor = codec.comp_info[2].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&codec);
  jpeg_start_compress(&codec, TRUE);
  // libjpeg accepts extra markers between jpeg_start_compress and the first scanline. An
  // orientation of 0 writes no Exif block at all, which is how most tests get a picture without
  // one.
  if (orientation) {
    std::string exif = OrientationExif(orientation);
    jpeg_write_marker(&codec, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()), exif.size());
  }
  std::vector<JSAMPLE> row(width * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The seed shifts the pattern, so two pictures of one size can be told apart: at x = y = 0
      // red is 31 for seed 1 and 62 for seed 2. The mask wraps the sum into 0..255.
      row[x * 3] = static_cast<JSAMPLE>((x * 7 + y * 3 + seed * 31) & 255);
      row[x * 3 + 1] = static_cast<JSAMPLE>(((x ^ y) * 5 + seed) & 255);
      // The product of sine and cosine lies in -1..1, so the sample stays within 28..228 and the
      // cast cannot overflow.
      row[x * 3 + 2] = static_cast<JSAMPLE>(128 + 100 * std::sin((x + seed) * 0.3) * std::cos(y * 0.2));
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&codec, rows, 1);
  }
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::fclose(file);
}

// One colour component copied out of libjpeg, so that it outlives the decoder. Sizes are in 8 x 8
// blocks of this component, which for subsampled chroma cover more pixels than luma blocks do.
struct Component {
  int h = 0, v = 0, widthInBlocks = 0, heightInBlocks = 0;
  std::vector<int16_t> blocks;  // 64 coefficients a block, row by row
  std::vector<uint16_t> quant;
  // Uses widthInBlocks as the row stride: with 4 blocks a row, Block(1, 2) starts at (2 * 4 + 1) *
  // 64 = 576. Block(widthInBlocks, by) is the end of row by, which the join test uses as an end
  // pointer. The cast makes the product size_t before it can overflow an int.
  const int16_t* Block(int bx, int by) const { return blocks.data() + (static_cast<size_t>(by) * widthInBlocks + bx) * 64; }
};

// maxH is kept because a pixel column becomes a block column through the ratio of a component's
// own h to the largest one.
struct Coefficients {
  int width = 0, height = 0, maxH = 0, progressive = 0;
  std::vector<Component> components;
};

// Reads the quantised coefficients without an inverse DCT, so comparisons are exact and free of
// rounding. Returns false when the file cannot be opened or libjpeg reports a fatal error; `out`
// is first written once the coefficients have been read, so until then it keeps its old content.
bool ReadCoefficients(const std::string& path, Coefficients& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  jpeg_decompress_struct codec{};
  JpegErrorExit error;
  codec.err = InstallJpegErrorExit(error);
  // The jump target must be set before the first libjpeg call that can fail. The codec was zeroed
  // at its declaration, so destroying it is harmless even if creation itself failed.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&codec);
    std::fclose(file);
    return false;
  }
  jpeg_create_decompress(&codec);
  jpeg_stdio_src(&codec, file);
  jpeg_read_header(&codec, TRUE);
  // Returns one virtual array per component, owned by the codec's memory manager. They are gone
  // after jpeg_destroy_decompress, hence the copy into vectors below.
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&codec);
  out = Coefficients{};
  out.width = codec.image_width;
  out.height = codec.image_height;
  out.progressive = codec.progressive_mode;
  out.maxH = codec.max_h_samp_factor;
  for (int c = 0; c < codec.num_components; ++c) {
    const jpeg_component_info& info = codec.comp_info[c];
    Component comp;
    comp.h = info.h_samp_factor;
    comp.v = info.v_samp_factor;
    // These counts are rounded up to whole blocks but leave out the padding that completes an MCU.
    // A 40-pixel-wide picture at {2, 2} has 5 luma blocks and 3 chroma blocks a row.
    comp.widthInBlocks = info.width_in_blocks;
    comp.heightInBlocks = info.height_in_blocks;
    // libjpeg attaches a component's table when its first scan starts, so this has to follow
    // jpeg_read_coefficients.
    for (int k = 0; k < 64; ++k) comp.quant.push_back(info.quant_table->quantval[k]);
    for (JDIMENSION by = 0; by < info.height_in_blocks; ++by) {
      // Asks for a single block row, read-only (FALSE). The pointer is good until the next access
      // to the array, so the blocks are copied at once.
      JBLOCKARRAY row = (*codec.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&codec), arrays[c], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < info.width_in_blocks; ++bx)
        comp.blocks.insert(comp.blocks.end(), row[0][bx], row[0][bx] + 64);
    }
    out.components.push_back(std::move(comp));
  }
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  std::fclose(file);
  return true;
}

// Number of blocks of `part` that differ from the blocks of `source` at the
// pixel column x; the quantisation tables must be equal too.
int CountChangedBlocks(const Coefficients& source, const Coefficients& part, int x, int columns = -1) {
  // Block (bx, by) of the part is held against block (bx + bx0, by) of the source, component by
  // component. A `columns` of 0 or more limits the check to that many pixels from the part's left
  // edge; a negative one takes its whole width.
  int changed = 0;
  for (size_t c = 0; c < part.components.size(); ++c) {
    const Component& s = source.components[c];
    const Component& p = part.components[c];
    EXPECT_EQ(s.quant, p.quant);
    // x should be a multiple of the MCU width, or the division falls inside a block. For x = 1008
    // at {2, 2}, luma starts at 1008 * 2 / 16 = 126 and chroma at 1008 / 16 = 63.
    const int bx0 = x * s.h / (8 * source.maxH);
    const int blockColumns = columns < 0 ? p.widthInBlocks : columns * p.h / (8 * part.maxH);
    // Rows are compared as far as both pictures have them, so a joined picture can be checked
    // against a taller input. A missing row is therefore not counted; the tests check heights
    // apart.
    for (int by = 0; by < p.heightInBlocks && by < s.heightInBlocks; ++by)
      for (int bx = 0; bx < blockColumns; ++bx) {
        // A block beyond the source's right edge has nothing to match and counts as changed, which
        // also keeps the read inside the source's row.
        if (bx + bx0 >= s.widthInBlocks) {
          ++changed;
          continue;
        }
        if (!std::equal(p.Block(bx, by), p.Block(bx, by) + 64, s.Block(bx + bx0, by))) ++changed;
      }
  }
  return changed;
}

class LosslessJpegTest : public ::testing::Test {
 protected:
  // dir_ is put in front of file names by plain concatenation. The tests that count the files left
  // behind need this folder to start empty.
  void SetUp() override {
    test::UseTempFolder();
    dir_ = test::FreshFolder("lossless");
  }
  std::string dir_;
  LosslessParams params;  // "copy all markers" unchecked
};

TEST_F(LosslessJpegTest, ReadsTheHeaderInfo) {
  WriteTestJpeg(dir_ + "a.jpg", 40, 24, {2, 2}, true);
  // The jpegHeader accessors take no argument: they give what the latest ReadJpegHeaderInfo left,
  // so checks must follow their own call. A failed read is expected to clear the width rather than
  // leave 40 from the file before.
  ASSERT_EQ(ReadJpegHeaderInfo(dir_ + "a.jpg"), 1);
  EXPECT_EQ(jpegHeaderWidth(), 40);
  EXPECT_EQ(jpegHeaderHeight(), 24);
  EXPECT_EQ(jpegHeaderMaxHSampling(), 2);
  EXPECT_EQ(jpegHeaderMaxVSampling(), 2);
  EXPECT_EQ(jpegHeaderProgressive(), 1);
  EXPECT_EQ(ReadJpegHeaderInfo(dir_ + "missing.jpg"), 0);
  EXPECT_EQ(jpegHeaderWidth(), 0);
  test::WriteFileBytes(dir_ + "junk.jpg", "not a jpeg at all");
  EXPECT_EQ(ReadJpegHeaderInfo(dir_ + "junk.jpg"), 0);
}

TEST_F(LosslessJpegTest, SplitKeepsEveryBlockOfBothHalves) {
  // The expected split is the middle rounded up to the cut unit, and a half is what remains to its
  // right. Width 2000: 1000 rounds up to 1008, leaving 992. Width 200: 100 rounds up to 112,
  // leaving 88, so the left half holds columns 0 to 87 and columns 88 to 111 are dropped.
  struct Case {
    int width;
    Sampling sampling;
    bool progressive;
    int split, half;
    // 16 rows make one MCU row at {2, 2}. The taller cases end in a partial one: 301 = 18 * 16 +
    // 13, 250 = 15 * 16 + 10 and, with 8-pixel MCU rows, 203 = 25 * 8 + 3.
    int height = 16;
  };
  const Case cases[] = {
      {2000, {2, 2}, false, 1008, 992},  // the middle 16 columns are dropped
      {1024, {2, 2}, false, 512, 512},   // nothing lost
      {200, {1, 1}, true, 112, 88},      // 8-pixel MCU still cut at multiples of 16
      {96, {4, 1}, false, 64, 32},       // 32-pixel MCU: cut at its edge
      // Many more block rows than are decoded ahead of the coders, the last
      // MCU row cut short.
      {400, {2, 2}, false, 208, 192, 301},
      {200, {1, 2}, false, 112, 88, 250},
      {96, {4, 1}, false, 64, 32, 203},
      {400, {2, 2}, true, 208, 192, 301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.progressive ? " progressive" : ""));
    const std::string source = dir_ + "sbs.jpg";
    WriteTestJpeg(source, c.width, c.height, c.sampling, c.progressive);
    ASSERT_EQ(SplitSideBySideJpegLossless(source, dir_ + "l.jpg", dir_ + "r.jpg", 0, params), 1);
    Coefficients src, left, right;
    ASSERT_TRUE(ReadCoefficients(source, src));
    ASSERT_TRUE(ReadCoefficients(dir_ + "l.jpg", left));
    ASSERT_TRUE(ReadCoefficients(dir_ + "r.jpg", right));
    EXPECT_EQ(left.width, c.half);
    EXPECT_EQ(right.width, c.half);
    EXPECT_EQ(left.height, c.height);
    EXPECT_EQ(right.height, c.height);
    // The halves come out sequential even when the source is progressive.
    EXPECT_EQ(left.progressive, 0);
    EXPECT_EQ(CountChangedBlocks(src, left, 0), 0);
    EXPECT_EQ(CountChangedBlocks(src, right, c.split), 0);
    // Another decoder reads both halves to the end without a warning.
    for (const char* half : {"l.jpg", "r.jpg"}) {
      // djpeg exits with a status other than 0 for warnings as well as errors, so 0 also rules out
      // truncated or surplus data that it would merely warn about. The poll callback turns false
      // once its count reaches 200.
      platform::RunOptions options;
      options.stdoutPath = options.stderrPath = "/dev/null";
      options.poll = [](int polls) { return polls < 200; };
      EXPECT_EQ(platform::RunProgram({"djpeg", "-outfile", "/dev/null", dir_ + half}, options), 0) << half;
    }
  }
  // swap: the left half goes to the second output.
  ASSERT_EQ(SplitSideBySideJpegLossless(dir_ + "sbs.jpg", dir_ + "a.jpg", dir_ + "b.jpg", 1, params), 1);
  Coefficients src, b;
  // sbs.jpg still holds the last case of the loop, 400 x 301 and progressive. Offset 0 in b.jpg
  // shows that the second output got the left half.
  ASSERT_TRUE(ReadCoefficients(dir_ + "sbs.jpg", src));
  ASSERT_TRUE(ReadCoefficients(dir_ + "b.jpg", b));
  EXPECT_EQ(CountChangedBlocks(src, b, 0), 0);
}

// A sequential source is decoded row by row as the halves are coded, a
// progressive one read whole first: the same coefficients give the same files.
TEST_F(LosslessJpegTest, SplitWritesTheSameHalvesFromEitherKindOfSource) {
  // Both files encode the same pixels at the same quality, so their quantised coefficients are
  // equal and only the scan layout differs. 290 rows leave 2 in the last MCU row, so the cut-short
  // end is covered too.
  WriteTestJpeg(dir_ + "seq.jpg", 480, 290, {2, 2}, false);
  WriteTestJpeg(dir_ + "prog.jpg", 480, 290, {2, 2}, true);
  ASSERT_EQ(SplitSideBySideJpegLossless(dir_ + "seq.jpg", dir_ + "sl.jpg", dir_ + "sr.jpg", 0, params), 1);
  ASSERT_EQ(SplitSideBySideJpegLossless(dir_ + "prog.jpg", dir_ + "pl.jpg", dir_ + "pr.jpg", 0, params), 1);
  EXPECT_EQ(test::ReadFileBytes(dir_ + "sl.jpg"), test::ReadFileBytes(dir_ + "pl.jpg"));
  EXPECT_EQ(test::ReadFileBytes(dir_ + "sr.jpg"), test::ReadFileBytes(dir_ + "pr.jpg"));
}

// The reader fails after the halves have coded most rows: after a cut in the
// data (a warning), or at a bad scan header past the image data (an error).
TEST_F(LosslessJpegTest, SplitOfASourceThatFailsLateWritesNothing) {
  WriteTestJpeg(dir_ + "tall.jpg", 320, 400, {2, 2});
  const std::string bytes = test::ReadFileBytes(dir_ + "tall.jpg");
  // The second source is built by replacing the final two bytes, so the file must really end with
  // the end-of-image marker.
  ASSERT_EQ(bytes.substr(bytes.size() - 2), "\xFF\xD9");
  // The length is given because the bytes include zeros, at which a plain literal would end.
  const std::string badScan("\xFF\xDA\x00\x08\x01\x09\x00\x00\x3F\x00\xFF\xD9", 12);
  const std::string sources[] = {bytes.substr(0, bytes.size() * 9 / 10), bytes.substr(0, bytes.size() - 2) + badScan};
  for (const std::string& source : sources) {
    test::WriteFileBytes(dir_ + "bad.jpg", source);
    // One target exists and the other does not, so the test sees both an overwritten file and a
    // newly created one.
    test::WriteFileBytes(dir_ + "l.jpg", "old left");
    EXPECT_EQ(SplitSideBySideJpegLossless(dir_ + "bad.jpg", dir_ + "l.jpg", dir_ + "r.jpg", 0, params), 0);
    EXPECT_TRUE(test::ReadFileBytes(dir_ + "l.jpg") == "old left");
    EXPECT_FALSE(std::filesystem::exists(dir_ + "r.jpg"));
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 3);  // tall, bad, l
}

TEST_F(LosslessJpegTest, JoinPutsBothImagesSideBySideUnchanged) {
  // Sizes, kinds and seeds all differ: the joined picture must take the smaller width for both
  // halves (2 * 1024) and the smaller height (16), and swapped halves would show as changed
  // blocks.
  WriteTestJpeg(dir_ + "a.jpg", 1024, 16, {2, 2}, false, 0, 1);
  WriteTestJpeg(dir_ + "b.jpg", 1030, 24, {2, 2}, true, 0, 2);
  for (int order : {0, 1}) {
    SCOPED_TRACE(order);
    ASSERT_EQ(JoinSideBySideJpegLossless(dir_ + "j.jpg", dir_ + "a.jpg", dir_ + "b.jpg", order, params), 1);
    Coefficients a, b, joined;
    ASSERT_TRUE(ReadCoefficients(dir_ + "a.jpg", a));
    ASSERT_TRUE(ReadCoefficients(dir_ + "b.jpg", b));
    ASSERT_TRUE(ReadCoefficients(dir_ + "j.jpg", joined));
    EXPECT_EQ(joined.width, 2048);
    EXPECT_EQ(joined.height, 16);
    const Coefficients& left = order == 0 ? a : b;
    const Coefficients& right = order == 0 ? b : a;
    // Limits the check to the left 1024 pixels, 128 luma and 64 chroma blocks a row; the joined
    // rows go on into the other picture.
    EXPECT_EQ(CountChangedBlocks(left, joined, 0, 1024), 0);
    // The right half, read back from the joined file at its offset.
    Coefficients rightHalf = joined;
    // Cuts the right half out as a picture of its own, so that CountChangedBlocks can compare it
    // from column 0. For luma the offset is 1024 * 2 / 16 = 128 of 256 blocks.
    for (Component& comp : rightHalf.components) {
      const int offset = 1024 * comp.h / (8 * joined.maxH);
      std::vector<int16_t> blocks;
      for (int by = 0; by < comp.heightInBlocks; ++by)
        blocks.insert(blocks.end(), comp.Block(offset, by), comp.Block(comp.widthInBlocks, by));
      // Block() takes its stride from widthInBlocks, so the width may shrink only after the rows
      // have been copied.
      comp.widthInBlocks -= offset;
      comp.blocks = std::move(blocks);
    }
    EXPECT_EQ(CountChangedBlocks(right, rightHalf, 0, 1024), 0);
  }
  // Own widths: 1024 + 1024 (1030 rounded down).
  ASSERT_EQ(JoinSideBySideJpegLosslessOwnWidths(dir_ + "o.jpg", dir_ + "a.jpg", dir_ + "b.jpg", params), 1);
  ASSERT_EQ(ReadJpegHeaderInfo(dir_ + "o.jpg"), 1);
  EXPECT_EQ(jpegHeaderWidth(), 2048);
  EXPECT_EQ(jpegHeaderHeight(), 16);
}

TEST_F(LosslessJpegTest, JoinRefusesMixedSamplingAndWritesNothing) {
  // The two pictures have the same size, so the sampling factors are what the join has to refuse.
  WriteTestJpeg(dir_ + "a.jpg", 64, 16, {2, 2});
  WriteTestJpeg(dir_ + "b.jpg", 64, 16, {1, 1});
  EXPECT_EQ(JoinSideBySideJpegLossless(dir_ + "j.jpg", dir_ + "a.jpg", dir_ + "b.jpg", 0, params), 0);
  EXPECT_EQ(JoinSideBySideJpegLosslessOwnWidths(dir_ + "j.jpg", dir_ + "a.jpg", dir_ + "b.jpg", params), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "j.jpg"));
}

// dst(bx, by) for a turn by 90 degrees clockwise comes from the source block
// (by, rows - 1 - bx), transposed, with odd horizontal frequencies negated;
// for 270 from (columns - 1 - by, bx) with odd vertical ones negated.
int CountWrongTurnedBlocks(const Coefficients& source, const Coefficients& turned, int degrees) {
  // A clockwise quarter turn is a transposition followed by a left-right mirror, and 270 degrees a
  // transposition followed by a top-bottom one. Mirroring a block negates its odd frequencies
  // along that axis and changes no magnitude, so the match must be exact.
  int wrong = 0;
  for (size_t c = 0; c < turned.components.size(); ++c) {
    const Component& s = source.components[c];
    const Component& t = turned.components[c];
    EXPECT_EQ(t.widthInBlocks, s.heightInBlocks);
    EXPECT_EQ(t.heightInBlocks, s.widthInBlocks);
    for (int by = 0; by < t.heightInBlocks; ++by)
      for (int bx = 0; bx < t.widthInBlocks; ++bx) {
        // With a 6 x 4 block source, the turned picture's block (0, 0) comes from (0, 3), the
        // bottom left, for 90 degrees and from (5, 0), the top right, for 270.
        const int16_t* from = degrees == 90 ? s.Block(by, s.heightInBlocks - 1 - bx) : s.Block(s.widthInBlocks - 1 - by, bx);
        const int16_t* to = t.Block(bx, by);
        for (int r = 0; r < 8; ++r)
          for (int k = 0; k < 8; ++k) {
            const int odd = degrees == 90 ? (k & 1) : (r & 1);
            if (to[r * 8 + k] != (odd ? -from[k * 8 + r] : from[k * 8 + r])) {
              ++wrong;
              // Ends both coefficient loops, so a wrong block counts once however many of its
              // values differ.
              r = k = 8;
            }
          }
      }
  }
  return wrong;
}

TEST_F(LosslessJpegTest, RotateTurnsEveryBlock) {
  // 48 x 32 is 3 x 2 whole MCUs at {2, 2}. There is no partial MCU at an edge, which a lossless
  // turn cannot move like the others, so the block grid swaps its sides exactly.
  WriteTestJpeg(dir_ + "s.jpg", 48, 32, {2, 2});
  ASSERT_EQ(RotateJpegLossless(dir_ + "s.jpg", dir_ + "t.jpg", 0, params), 1);
  Coefficients s, t;
  ASSERT_TRUE(ReadCoefficients(dir_ + "s.jpg", s));
  ASSERT_TRUE(ReadCoefficients(dir_ + "t.jpg", t));
  EXPECT_EQ(t.width, 32);
  EXPECT_EQ(t.height, 48);
  EXPECT_EQ(CountWrongTurnedBlocks(s, t, 90), 0);

  // By the Exif orientation: 1 copies unturned, 8 turns by 270 degrees.
  WriteTestJpeg(dir_ + "o1.jpg", 48, 32, {2, 2}, false, 1);
  ASSERT_EQ(RotateJpegLossless(dir_ + "o1.jpg", dir_ + "c1.jpg", 3, params), 1);
  Coefficients o1, c1;
  ASSERT_TRUE(ReadCoefficients(dir_ + "o1.jpg", o1));
  ASSERT_TRUE(ReadCoefficients(dir_ + "c1.jpg", c1));
  EXPECT_EQ(c1.width, 48);
  EXPECT_EQ(CountChangedBlocks(o1, c1, 0), 0);
  WriteTestJpeg(dir_ + "o8.jpg", 48, 32, {2, 2}, false, 8);
  ASSERT_EQ(RotateJpegLossless(dir_ + "o8.jpg", dir_ + "c8.jpg", 3, params), 1);
  Coefficients o8, c8;
  ASSERT_TRUE(ReadCoefficients(dir_ + "o8.jpg", o8));
  ASSERT_TRUE(ReadCoefficients(dir_ + "c8.jpg", c8));
  EXPECT_EQ(c8.width, 32);
  EXPECT_EQ(CountWrongTurnedBlocks(o8, c8, 270), 0);
}

TEST_F(LosslessJpegTest, AFailedRunLeavesTheTargetAsItWas) {
  WriteTestJpeg(dir_ + "whole.jpg", 64, 32, {2, 2});
  std::string bytes = test::ReadFileBytes(dir_ + "whole.jpg");
  // Half of the bytes keeps a readable start but loses image data, so a command may begin its work
  // before it meets the damage. All three commands are then aimed at the same existing target.
  test::WriteFileBytes(dir_ + "cut.jpg", bytes.substr(0, bytes.size() / 2));
  test::WriteFileBytes(dir_ + "target.jpg", "old content");
  EXPECT_EQ(RotateJpegLossless(dir_ + "cut.jpg", dir_ + "target.jpg", 1, params), 0);
  EXPECT_EQ(SplitSideBySideJpegLossless(dir_ + "cut.jpg", dir_ + "target.jpg", dir_ + "r.jpg", 0, params), 0);
  EXPECT_EQ(JoinSideBySideJpegLossless(dir_ + "target.jpg", dir_ + "cut.jpg", dir_ + "whole.jpg", 0, params), 0);
  EXPECT_EQ(test::ReadFileBytes(dir_ + "target.jpg"), "old content");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "r.jpg"));
  // Nothing is left behind in the target folder.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) files += entry.is_regular_file();
  // whole.jpg, cut.jpg and target.jpg; a temporary file left over would raise the count.
  EXPECT_EQ(files, 3);
}

// A failure that is no fault of the picture is said with its cause, and a
// split that cannot write one half leaves the other target as it was.
TEST_F(LosslessJpegTest, FailuresOutsideThePictureSayTheirCause) {
  WriteTestJpeg(dir_ + "sbs.jpg", 64, 16, {2, 2});
  WriteTestJpeg(dir_ + "half.jpg", 32, 16, {2, 2});
  test::WriteFileBytes(dir_ + "junk.jpg", "not a jpeg at all");
  ASSERT_EQ(test::MakeFifo(dir_ + "fifo.jpg"), dir_ + "fifo.jpg");
  // A folder that bears the name of an output, so the split has a target it cannot replace with a
  // file. The folder "empty" serves as a search path on which jpegtran is not found.
  std::filesystem::create_directories(dir_ + "taken.jpg");
  std::filesystem::create_directories(dir_ + "empty");
  const std::string missingJpegtran = "Programme introuvable : jpegtran";
  const std::string notAFile = " n'est pas un fichier ordinaire.";
  struct Case {
    const char* name;
    std::function<int(std::string*)> run;
    // The text must match in full, including the path as it was passed in. With an empty one the
    // call must still return 0 but give no reason.
    std::string failure;  // empty: the picture's own failure
    bool noJpegtran = false;
  } cases[] = {
      {"rotation without jpegtran",
       [&](std::string* why) { return RotateJpegLossless(dir_ + "half.jpg", dir_ + "t.jpg", 0, params, why); },
       missingJpegtran, true},
      {"join without jpegtran",
       [&](std::string* why) {
         return JoinSideBySideJpegLossless(dir_ + "j.jpg", dir_ + "half.jpg", dir_ + "half.jpg", 0, params, why);
       },
       missingJpegtran, true},
      {"rotation of a FIFO",
       [&](std::string* why) { return RotateJpegLossless(dir_ + "fifo.jpg", dir_ + "t.jpg", 1, params, why); },
       "« " + dir_ + "fifo.jpg »" + notAFile},
      {"split onto a folder",
       [&](std::string* why) {
         return SplitSideBySideJpegLossless(dir_ + "sbs.jpg", dir_ + "l.jpg", dir_ + "taken.jpg", 0, params, why);
       },
       "« " + dir_ + "taken.jpg »" + notAFile},
      {"split onto a FIFO, the halves exchanged",
       [&](std::string* why) {
         return SplitSideBySideJpegLossless(dir_ + "sbs.jpg", dir_ + "fifo.jpg", dir_ + "l.jpg", 1, params, why);
       },
       "« " + dir_ + "fifo.jpg »" + notAFile},
      {"split into a folder that is gone",
       [&](std::string* why) {
         return SplitSideBySideJpegLossless(dir_ + "sbs.jpg", dir_ + "l.jpg", dir_ + "gone/r.jpg", 0, params, why);
       },
       "« " + dir_ + "gone/r.jpg » : fichier ou dossier introuvable."},
      // jpegtran's own word for it, after its exit status.
      {"rotation of no JPEG",
       [&](std::string* why) { return RotateJpegLossless(dir_ + "junk.jpg", dir_ + "t.jpg", 1, params, why); },
       "jpegtran a échoué (code de sortie 1) : Not a JPEG file: starts with 0x6e 0x6f"},
      {"split of no JPEG",
       [&](std::string* why) {
         return SplitSideBySideJpegLossless(dir_ + "junk.jpg", dir_ + "l.jpg", dir_ + "r.jpg", 0, params, why);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string failure;
    // Starts at a value no case expects, so a run that did not happen cannot pass for a failure
    // reported as 0.
    int result = -1;
    {
      // The changed search path lasts until the end of this block, before the results are checked.
      std::unique_ptr<test::ScopedPath> path;
      if (c.noJpegtran) path = std::make_unique<test::ScopedPath>(dir_ + "empty");
      // Opening a FIFO that has no partner can block for good, so the commands must refuse it
      // without waiting. Cases that do not touch the FIFO run through the same check.
      EXPECT_TRUE(test::ReturnsWithoutWaiting(dir_ + "fifo.jpg", [&] { result = c.run(&failure); }));
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(failure, c.failure);
    for (const char* output : {"t.jpg", "j.jpg", "l.jpg", "r.jpg"})
      EXPECT_FALSE(std::filesystem::exists(dir_ + output)) << output;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ + "taken.jpg"));
}

// A full disk is told as such, whether the split writes the halves itself
// or jpegtran writes the turned picture.
TEST_F(LosslessJpegTest, AFullDiskIsSaidAsSuch) {
  WriteTestJpeg(dir_ + "sbs.jpg", 256, 64, {2, 2});
  ASSERT_TRUE(platform::WriteWholeFile(dir_ + "t.jpg", std::string("old content"), platform::Existing::Agreed));  // an earlier output of this run
  std::string split, turned;
  {
    // The limit holds inside this block; the files are read back after it has ended.
    test::FileSizeLimit diskFull(400);  // less than a JPEG's tables
    ASSERT_TRUE(diskFull.active());
    EXPECT_EQ(SplitSideBySideJpegLossless(dir_ + "sbs.jpg", dir_ + "l.jpg", dir_ + "r.jpg", 0, params, &split), 0);
    EXPECT_EQ(RotateJpegLossless(dir_ + "sbs.jpg", dir_ + "t.jpg", 0, params, &turned), 0);
  }
  // Either half may be the first to reach the limit, so both names are accepted.
  EXPECT_TRUE(split == "« " + dir_ + "l.jpg » : le fichier est trop grand." ||
              split == "« " + dir_ + "r.jpg » : le fichier est trop grand.")
      << split;
  // The exit status and jpegtran's wording are left open; the test asks for the fixed start of the
  // sentence and for a cause after the status.
  EXPECT_EQ(turned.rfind("jpegtran a échoué (code de sortie ", 0), 0u) << turned;
  EXPECT_NE(turned.find(") : "), std::string::npos) << turned;
  EXPECT_EQ(test::ReadFileBytes(dir_ + "t.jpg"), "old content");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "l.jpg"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "r.jpg"));
}

// The first line of jpegtran's error output, bounded, after its exit status.
TEST(JpegtranFailure, SaysTheExitStatusAndTheFirstErrorLine) {
  // Without an error line the sentence ends in a full stop after the status, with no empty cause
  // behind a colon.
  EXPECT_EQ(JpegtranFailureText(2, "Premature end of JPEG file"),
            "jpegtran a échoué (code de sortie 2) : Premature end of JPEG file");
  EXPECT_EQ(JpegtranFailureText(137, ""), "jpegtran a échoué (code de sortie 137).");
}

TEST_F(LosslessJpegTest, CopyingMarkersAddsCopyAllAndKeepsTheExif) {
  // Switches go before -outfile and the input comes last. Without copyMarkers no -copy option is
  // passed, and the second half of the test shows that the split's own output then carries no Exif
  // either.
  EXPECT_EQ(JpegtranArguments({"-crop", "8x8+0+0"}, "in", "out", params.copyMarkers),
            (std::vector<std::string>{"jpegtran", "-crop", "8x8+0+0", "-outfile", "out", "in"}));
  params.copyMarkers = true;
  EXPECT_EQ(JpegtranArguments({}, "in", "out", params.copyMarkers),
            (std::vector<std::string>{"jpegtran", "-copy", "all", "-outfile", "out", "in"}));
  WriteTestJpeg(dir_ + "e.jpg", 64, 16, {2, 2}, false, 1);
  ASSERT_EQ(SplitSideBySideJpegLossless(dir_ + "e.jpg", dir_ + "l.jpg", dir_ + "r.jpg", 0, params), 1);
  EXPECT_NE(test::ReadFileBytes(dir_ + "r.jpg").find("Exif"), std::string::npos);
  params.copyMarkers = false;
  ASSERT_EQ(SplitSideBySideJpegLossless(dir_ + "e.jpg", dir_ + "l.jpg", dir_ + "r.jpg", 0, params), 1);
  EXPECT_EQ(test::ReadFileBytes(dir_ + "r.jpg").find("Exif"), std::string::npos);
}

// With the markers copied, each output's Exif thumbnail is made anew from its
// picture before the file lands: the bytes are those the thumbnail's rewrite
// of the landed file gave, written once.
TEST_F(LosslessJpegTest, TheNewThumbnailLandsWithTheOutput) {
  params.copyMarkers = true;
  const std::string camera = dir_ + "camera.jpg";
  test::WriteFileBytes(camera, test::ReadFileBytes(LENTIVA_TEST_DATA_DIR "/corpus/jpeg/flower.jpg"));
  auto thumbnail = [](const std::string& path) {
    // The check is an EXPECT because the lambda returns a value, which ASSERT does not allow. A
    // picture with no readable thumbnail fails here and yields an empty vector.
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadJpegExifThumbnail(path, bytes, nullptr, nullptr), ExifThumbnailWritten) << path;
    return bytes;
  };
  ASSERT_EQ(RotateJpegLossless(camera, dir_ + "rotated.jpg", 0, params), 1);
  ASSERT_EQ(SplitSideBySideJpegLossless(camera, dir_ + "l.jpg", dir_ + "r.jpg", 0, params), 1);
  ASSERT_EQ(JoinSideBySideJpegLossless(dir_ + "joined.jpg", camera, camera, 0, params), 1);
  for (const char* name : {"rotated.jpg", "l.jpg", "r.jpg", "joined.jpg"}) {
    SCOPED_TRACE(name);
    const std::string out = dir_ + name, again = dir_ + "again.jpg";
    // Differing from the camera's thumbnail shows that the old one was not just copied along with
    // the markers.
    EXPECT_NE(thumbnail(out), thumbnail(camera));
    // Redoing the thumbnail on a copy must change nothing: equal bytes show that the output
    // already held the thumbnail made from its own picture with the same encoder settings.
    test::WriteFileBytes(again, test::ReadFileBytes(out));
    ASSERT_EQ(RegenerateExifThumbnail(again, params.jpeg, NoProgress()).code(), 0);
    EXPECT_EQ(test::ReadFileBytes(again), test::ReadFileBytes(out));
  }
}

}  // namespace
}  // namespace lentiva
