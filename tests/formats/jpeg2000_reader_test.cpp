// JPEG 2000 reader, checked against OpenJPEG decoding the same file itself.
#include "formats/jpeg2000_reader.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <filesystem>
#include <string>

#include "tests/formats/dib_test_util.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Decodes a file directly with OpenJPEG for comparison. The image stays null when the header or
// the data cannot be read, so a caller has to check it before calling Sample. The object owns the
// decoded image until its destructor runs.
struct OpjOracle {
  opj_image_t* image = nullptr;
  explicit OpjOracle(const std::string& path, OPJ_CODEC_FORMAT format) {
    opj_codec_t* codec = opj_create_decompress(format);
    opj_dparameters_t p;
    opj_set_default_decoder_parameters(&p);
    opj_setup_decoder(codec, &p);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_TRUE);
    // The header call can allocate the image before decoding fails, so it is freed here and the
    // pointer reset; otherwise the destructor would free it a second time.
    if (!opj_read_header(stream, codec, &image) || !opj_decode(codec, stream, image)) {
      if (image) opj_image_destroy(image);
      image = nullptr;
    }
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
  }
  ~OpjOracle() {
    if (image) opj_image_destroy(image);
  }
  // Sample of component k at (x, y) from the top, scaled to 8 bits.
  int Sample(int k, int x, int y) const {
    const opj_image_comp_t& c = image->comps[k];
    int64_t v = c.data[size_t(y) * c.w + x];
    // Signed samples are centred on zero, so half the range is added: at 8 bits, -128 becomes 0
    // and 127 becomes 255.
    if (c.sgnd) v += int64_t(1) << (c.prec - 1);
    // Keeps the high bits: a 9-bit 511 shifts by 1 to 255, a 16-bit 65,535 by 8 to 255. Samples of
    // fewer than 8 bits are not scaled up.
    if (c.prec > 8) v >>= (c.prec - 8);
    return int(std::clamp<int64_t>(v, 0, 255));
  }
};

TEST(Jpeg2000Reader, CorpusFilesMatchOpenJpeg) {
  struct Case {
    const char* file;
    OPJ_CODEC_FORMAT format;
    int bits;
  };
  // The last number is the expected DIB depth and also picks the comparison below: at 24 bits
  // components 0 to 2 must match red, green and blue, at 8 bits the red channel stands for the
  // grey value.
  const std::vector<Case> cases = {{"16bit.cropped.j2k", OPJ_CODEC_J2K, 8},
                                   {"9bit.j2k", OPJ_CODEC_J2K, 8},
                                   {"comment.jp2", OPJ_CODEC_JP2, 8},
                                   {"test-card-lossless.jp2", OPJ_CODEC_JP2, 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::Corpus(std::string("jpeg2000/") + c.file);
    DibPtr dib = LoadJpeg2000AsDib(path, NoProgress());
    ASSERT_NE(dib, nullptr);
    OpjOracle oracle(path, c.format);
    ASSERT_NE(oracle.image, nullptr);
    const int width = int(oracle.image->comps[0].w), height = int(oracle.image->comps[0].h);
    ASSERT_EQ(GetDibWidth(dib.get()), width);
    ASSERT_EQ(GetDibHeight(dib.get()), height);
    ASSERT_EQ(GetDibBitCount(dib.get()), c.bits);
    EXPECT_EQ(dib->Header()->biXPelsPerMeter, 7834);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const test::Rgb got = test::ColourAt(dib.get(), x, y);
        if (c.bits == 24)
          ASSERT_EQ(got, (test::Rgb{oracle.Sample(0, x, y), oracle.Sample(1, x, y), oracle.Sample(2, x, y)}));
        else
          ASSERT_EQ(got.r, oracle.Sample(0, x, y)) << x << "," << y;
      }
  }
}

TEST(Jpeg2000Reader, DeepSamplesKeepTheirHighBits) {
  // The low 8 bits of 9-bit samples (0..511) would wrap around: the scaled
  // picture spans the whole range and stays smooth.
  DibPtr dib = LoadJpeg2000AsDib(test::Corpus("jpeg2000/9bit.j2k"), NoProgress());
  ASSERT_NE(dib, nullptr);
  int lo = 255, hi = 0;
  long changes = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const int v = test::ColourAt(dib.get(), x, y).r;
      lo = std::min(lo, v), hi = std::max(hi, v);
      if (x > 0) changes += std::abs(v - test::ColourAt(dib.get(), x - 1, y).r);
    }
  EXPECT_GT(hi - lo, 200);
  // Each row of 128 pixels has 127 neighbour pairs, hence the divisor. Wrapping would turn a step
  // from 255 to 256 into a jump from 255 to 0, which raises this mean.
  EXPECT_LT(changes / (128 * 127), 16) << "neighbouring pixels should be alike";
}

TEST(Jpeg2000Reader, EndingChoosesTheCodecAndBadFilesGiveNoImage) {
  const std::string dir = test::FreshFolder("j2k_endings");
  const std::string source = test::Corpus("jpeg2000/comment.jp2");
  // copy_file throws when the target exists, so the folder has to start without these names. The
  // three copies hold the same bytes, so a differing result comes from the ending alone.
  std::filesystem::copy_file(source, dir + "UPPER.JP2");
  std::filesystem::copy_file(source, dir + "photo.jpg");
  std::filesystem::copy_file(source, dir + "stream.jpt");
  EXPECT_NE(LoadJpeg2000AsDib(dir + "UPPER.JP2", NoProgress()), nullptr);
  EXPECT_EQ(LoadJpeg2000AsDib(dir + "photo.jpg", NoProgress()), nullptr);
  EXPECT_EQ(LoadJpeg2000AsDib(dir + "stream.jpt", NoProgress()), nullptr);
  EXPECT_EQ(LoadJpeg2000AsDib(test::Corpus("jpeg2000/not_enough_data.jp2"), NoProgress()), nullptr);
  EXPECT_EQ(LoadJpeg2000AsDib(dir + "missing.j2k", NoProgress()), nullptr);
  // A JP2 named as a raw codestream does not decode.
  std::filesystem::copy_file(source, dir + "wrong.j2k");
  EXPECT_EQ(LoadJpeg2000AsDib(dir + "wrong.j2k", NoProgress()), nullptr);
  const std::string bytes = test::ReadFileBytes(test::Corpus("jpeg2000/9bit.j2k"));
  // The first cut is an empty file, and each later one is 997 bytes longer. The result is ignored:
  // the reader just has to return from a file broken off at these places.
  for (size_t cut = 0; cut < bytes.size(); cut += 997) {
    test::WriteFileBytes(dir + "cut.j2k", bytes.substr(0, cut));
    LoadJpeg2000AsDib(dir + "cut.j2k", NoProgress());
  }
}

}  // namespace
}  // namespace lentiva
