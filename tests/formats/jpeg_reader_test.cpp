/*
 * Checks JPEG decoding into bottom-up 24-bit DIBs: full and reduced size, Exif orientation, CMYK
 * conversion, embedded thumbnails and broken files. Test pictures go from Gradient through the
 * JPEG writer to a file, come back through the reader, and are read with Pixel in top-down
 * coordinates. The number before the progress argument is 0 for a full decode and 1 for a quick
 * one of reduced size. exifOrientation() is shared state that reflects the latest oriented load,
 * so it has to be read before another such load.
 */
#include "formats/jpeg_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/orientation.h"
#include "formats/exif_reader.h"
#include "formats/jpeg_error.h"
#include "formats/jpeg_writer.h"
#include "tests/formats/jpeg_test_bytes.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Pixel (x, y) counted from the top-left corner, as R, G, B.
std::array<int, 3> Pixel(const PackedDib* dib, int x, int y) {
  // DIB rows are stored from the bottom up, so y = 0 reads row height - 1. Pixels are stored as B,
  // G, R, hence the reversed order below. The step of 3 bytes makes this valid for 24-bit images
  // only.
  const uint8_t* p = DibRow(dib, GetDibHeight(dib) - 1 - y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// A top-down RGB test picture with a distinct colour gradient in each direction.
std::vector<uint8_t> Gradient(int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      // The lower bound of 1 avoids a division by zero for pictures one pixel wide, such as the 1
      // x 1000 case below. At width 400, x = 399 gives 255.
      p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
      p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
      p[2] = uint8_t((x + y) & 0xFF);
    }
  return rgb;
}

// Saves a gradient and returns the path, so the call can stand inside a load. A failed save is
// recorded but does not stop the test; the load that follows then fails as well.
std::string WriteJpeg(const std::string& path, int w, int h, int quality = 90) {
  std::vector<uint8_t> rgb = Gradient(w, h);
  EXPECT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.data(), w, h, JpegSaveKind::Colour, quality, test::TestJpegParams(), NoProgress())), 1);
  return path;
}

// Mean absolute difference per channel sample, from 0 for equal images to 255. The loop runs over
// the size of the first image, so the second has to be at least as large.
double MeanDifference(const PackedDib* a, const PackedDib* b) {
  double sum = 0;
  int w = GetDibWidth(a), h = GetDibHeight(a);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) sum += std::abs(Pixel(a, x, y)[c] - Pixel(b, x, y)[c]);
  return sum / (double(w) * h * 3);
}

TEST(JpegReader, EveryCorpusFileDecodesUpright) {
  DibPtr reference = LoadJpegAsDib(test::Corpus("jpeg/hopper.jpg"), nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(reference);
  for (int n = 2; n <= 8; ++n) {
    std::string file = test::Corpus("jpeg/hopper_orientation_" + std::to_string(n) + ".jpg");
    DibPtr raw = LoadJpegAsDib(file, nullptr, nullptr, 0, NoProgress());
    DibPtr upright = LoadOrientedJpegAsDib(file, nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(upright) << n;
    // Has to follow the oriented load directly, since the value belongs to the file loaded last.
    EXPECT_EQ(exifOrientation(), n);
    ASSERT_EQ(GetDibWidth(upright.get()), 128);
    // The files are lossy encodings, so a small difference from the reference is allowed.
    EXPECT_LT(MeanDifference(upright.get(), reference.get()), 8.0) << n;
    // The decode without turning has to be far off. This shows that the stored pixels really are
    // turned, so the match above comes from applying the orientation.
    EXPECT_GT(MeanDifference(raw.get(), reference.get()), 20.0) << n;
  }
  struct Expected {
    const char* name;
    int width, height;
  };
  for (const Expected& e : {Expected{"jpeg/exif_gps.jpg", 8, 8}, {"jpeg/flower.jpg", 480, 360},
                            {"jpeg/hopper_gray.jpg", 128, 128}, {"jpeg/invalid-exif.jpg", 200, 200},
                            {"jpeg/photoshop-200dpi.jpg", 200, 200}, {"jpeg/rgb.jpg", 100, 100},
                            {"jpeg/truncated_jpeg.jpg", 100, 100}, {"mpo/frozenpond.mpo", 640, 480},
                            {"mpo/sugarshack.mpo", 640, 480}}) {
    DibPtr dib = LoadOrientedJpegAsDib(test::Corpus(e.name), nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(dib) << e.name;
    EXPECT_EQ(GetDibWidth(dib.get()), e.width) << e.name;
    EXPECT_EQ(GetDibHeight(dib.get()), e.height) << e.name;
    EXPECT_EQ(GetDibBitCount(dib.get()), 24) << e.name;
  }
}

TEST(JpegReader, GreyDecodesToEqualChannels) {
  DibPtr dib = LoadJpegAsDib(test::Corpus("jpeg/hopper_gray.jpg"), nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(dib);
  for (int y = 0; y < 128; y += 7)
    for (int x = 0; x < 128; x += 5) {
      auto p = Pixel(dib.get(), x, y);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
    }
}

TEST(JpegReader, BadFilesGiveNoImage) {
  std::string folder = test::FreshFolder("jpeg-bad");
  std::string good = test::ReadFileBytes(test::Corpus("jpeg/hopper.jpg"));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string hugeFrame = good;
  // Finds the baseline frame header. After the marker come 2 length bytes and 1 precision byte, so
  // height and width take the 4 bytes from offset 5.
  size_t sof = hugeFrame.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // This is the largest side libjpeg accepts by default, so its own size limit does not reject the
  // frame. At 3 bytes a pixel the picture would need about 12.9 GB.
  hugeFrame.replace(sof + 5, 4, "\xFF\xDC\xFF\xDC");  // 65,500 x 65,500
  for (const Case& c : {Case{"empty", ""}, Case{"text", "not a jpeg at all"}, Case{"header only", good.substr(0, 300)},
                        Case{"huge frame", hugeFrame}}) {
    test::WriteFileBytes(folder + "bad.jpg", c.bytes);
    EXPECT_FALSE(LoadJpegAsDib(folder + "bad.jpg", nullptr, nullptr, 0, NoProgress())) << c.name;
    EXPECT_FALSE(LoadOrientedJpegAsDib(folder + "bad.jpg", nullptr, nullptr, 1, NoProgress())) << c.name;
  }
  EXPECT_FALSE(LoadJpegAsDib(folder + "absent.jpg", nullptr, nullptr, 0, NoProgress()));
}

TEST(JpegReader, ReducedSizes) {
  std::string folder = test::FreshFolder("jpeg-reduce");
  struct Case {
    int w, h, tw, th;
  };
  // The longer side is brought down to 160 and the other follows in proportion: 400 x 300 divides
  // by 2.5 to give 160 x 120. A side never drops below 1, so 1000 x 3, where 3 would become 0.48,
  // gives 160 x 1. A picture that already fits, such as 100 x 80, keeps its size.
  for (const Case& c : {Case{400, 300, 160, 120}, Case{300, 400, 120, 160}, Case{100, 80, 100, 80},
                        Case{1, 1000, 1, 160}, Case{1000, 3, 160, 1}}) {
    std::string path = WriteJpeg(folder + "r.jpg", c.w, c.h);
    int fw = 0, fh = 0;
    DibPtr reduced = LoadJpegAsDib(path, &fw, &fh, 1, NoProgress());
    ASSERT_TRUE(reduced);
    EXPECT_EQ(GetDibWidth(reduced.get()), c.tw);
    EXPECT_EQ(GetDibHeight(reduced.get()), c.th);
    // The size outputs report the stored picture, not the reduced one.
    EXPECT_EQ(fw, c.w);
    EXPECT_EQ(fh, c.h);
    DibPtr full = LoadJpegAsDib(path, nullptr, nullptr, 0, NoProgress());
    // The first pixel has no column to its left to average with, so it is copied from the source
    // unchanged.
    EXPECT_EQ(Pixel(reduced.get(), 0, 0), Pixel(full.get(), 0, 0));
    // Reducing the decoded image in memory gives the reduced decode, byte for byte.
    DibPtr fromMemory = ReduceDibAsJpegThumbnail(full.get());
    ASSERT_TRUE(fromMemory);
    // Equal sizes have to be settled first, or the comparison below could read past the shorter
    // block. That comparison starts at the header and so covers the row padding too.
    ASSERT_EQ(fromMemory->BlockSize(), reduced->BlockSize());
    EXPECT_EQ(std::memcmp(fromMemory->Header(), reduced->Header(), reduced->BlockSize()), 0);
    if (c.w == c.tw && c.h == c.th) {
      EXPECT_EQ(std::memcmp(GetDibBits(reduced.get()), GetDibBits(full.get()), size_t(GetDibRowBytes(c.w, 24)) * c.h),
                0);
    }
  }
  // 320 wide halves: pixel j averages source columns 2j-1 and 2j of source row 2k.
  std::string path = WriteJpeg(folder + "half.jpg", 320, 20);
  DibPtr full = LoadJpegAsDib(path, nullptr, nullptr, 0, NoProgress());
  DibPtr reduced = LoadJpegAsDib(path, nullptr, nullptr, 1, NoProgress());
  ASSERT_EQ(GetDibHeight(reduced.get()), 10);
  // For j = 50 and k = 3 the expected value is the mean of columns 99 and 100 in source row 6,
  // rounded down. Odd source rows play no part. The values 0 and 9 for k and 159 for j reach the
  // edges of the 160 x 10 result.
  for (int k : {0, 3, 9})
    for (int j : {1, 50, 159})
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(Pixel(reduced.get(), j, k)[c],
                  (Pixel(full.get(), 2 * j - 1, 2 * k)[c] + Pixel(full.get(), 2 * j, 2 * k)[c]) / 2);
  // An 8-bit DIB is refused, as the reduction takes 24-bit pixels.
  EXPECT_FALSE(ReduceDibAsJpegThumbnail(CreateDib(8, 8, 8).get()));
}

TEST(JpegReader, RowPaddingIsZero) {
  std::string folder = test::FreshFolder("jpeg-pad");
  DibPtr dib = LoadJpegAsDib(WriteJpeg(folder + "p.jpg", 5, 3), nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(dib);
  // Five pixels take 15 bytes, and DIB rows are padded to a multiple of 4, so each of the 3 rows
  // takes 16 after the 40-byte header. Byte 15 is the padding byte checked below.
  EXPECT_EQ(dib->BlockSize(), 40u + 16 * 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(DibRow(dib.get(), y)[15], 0);
}

// Writes a flat CMYK JPEG through libjpeg, with the samples stored as given.
std::string CmykJpeg(const std::string& path, uint8_t c, uint8_t m, uint8_t y, uint8_t k) {
  jpeg_compress_struct codec{};
  JpegErrorExit error{};
  // libjpeg reports errors through this pointer even while creating the codec, so it is set first.
  codec.err = InstallJpegErrorExit(error);
  jpeg_create_compress(&codec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&codec, f);
  codec.image_width = 16;
  codec.image_height = 16;
  codec.input_components = 4;
  codec.in_color_space = JCS_CMYK;
  // Derives the stored colour space from in_color_space, which therefore has to be set before this
  // call. CMYK input stays CMYK, so the samples are not converted.
  jpeg_set_defaults(&codec);
  jpeg_set_quality(&codec, 100, TRUE);
  jpeg_start_compress(&codec, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), {c, m, y, k});
  while (codec.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&codec, &r, 1);
  }
  // Finishing still writes buffered data to the file, so the file is closed last.
  jpeg_finish_compress(&codec);
  jpeg_destroy_compress(&codec);
  std::fclose(f);
  return path;
}

TEST(JpegReader, CmykConversion) {
  std::string folder = test::FreshFolder("jpeg-cmyk");
  struct Case {
    uint8_t c, m, y, k;
    std::array<int, 3> rgb;
  };
  // Samples are inverted here: 255 means no ink, so four times 255 is white. K at 0 over white
  // gives 170, two thirds of 255, and not black, while C, M and Y at 0 give black even with K at
  // 255.
  for (const Case& e : {Case{255, 255, 255, 255, {255, 255, 255}}, Case{0, 0, 0, 255, {0, 0, 0}},
                        Case{255, 255, 255, 0, {170, 170, 170}}, Case{255, 0, 255, 255, {255, 0, 255}}}) {
    DibPtr dib = LoadJpegAsDib(CmykJpeg(folder + "cmyk.jpg", e.c, e.m, e.y, e.k), nullptr, nullptr, 0, NoProgress());
    ASSERT_TRUE(dib);
    auto p = Pixel(dib.get(), 8, 8);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], e.rgb[i], 2);
  }
}

TEST(JpegReader, ExifThumbnail) {
  EXPECT_FALSE(LoadExifThumbnailAsDib(test::Corpus("tiff/flower.tif"), NoProgress()));
  EXPECT_FALSE(LoadExifThumbnailAsDib(test::Corpus("jpeg/hopper.jpg"), NoProgress()));  // no Exif thumbnail
  DibPtr thumb = LoadExifThumbnailAsDib(test::Corpus("jpeg/flower.jpg"), NoProgress());
  ASSERT_TRUE(thumb);
  // The embedded thumbnail has its own size, 160 x 120, against 480 x 360 for the main image.
  EXPECT_EQ(GetDibWidth(thumb.get()), 160);
  EXPECT_EQ(GetDibHeight(thumb.get()), 120);

  // Extensions are compared on their last three characters, without case.
  std::string folder = test::FreshFolder("jpeg-thumb");
  test::WriteFileBytes(folder + "copy.JPEG", test::ReadFileBytes(test::Corpus("jpeg/flower.jpg")));
  EXPECT_TRUE(LoadExifThumbnailAsDib(folder + "copy.JPEG", NoProgress()));

  int w = 0, h = 0;
  DibPtr quick = LoadOrientedJpegAsDib(test::Corpus("jpeg/flower.jpg"), &w, &h, 1, NoProgress());
  ASSERT_TRUE(quick);
  EXPECT_EQ(GetDibWidth(quick.get()), 160);
  // Although the pixels are a 160-wide version, the outputs give the size of the main image.
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 360);
}

TEST(JpegReader, QuickLoadWithoutExifReducesTheMainImage) {
  std::string folder = test::FreshFolder("jpeg-quick");
  std::string path = WriteJpeg(folder + "plain.jpg", 400, 200);
  int w = 0, h = 0;
  DibPtr dib = LoadOrientedJpegAsDib(path, &w, &h, 1, NoProgress());
  ASSERT_TRUE(dib);
  EXPECT_EQ(GetDibWidth(dib.get()), 160);
  EXPECT_EQ(GetDibHeight(dib.get()), 80);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 200);
  // The value 100 lies outside the Exif range of 1 to 8 and is what a load without Exif leaves
  // behind.
  EXPECT_EQ(exifOrientation(), 100);
}

TEST(JpegOrientation, EachExifCaseMapsCornersUpright) {
  // A 4 x 2 image whose pixels are numbered 0..7 in reading order.
  DibPtr dib = CreateDib(4, 2, 24);
  // Just the first byte of each pixel carries the number. Row 1 - y puts number 0 at the top left
  // of the bottom-up image.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) DibRow(dib.get(), 1 - y)[3 * x] = uint8_t(4 * y + x);
  // Takes the height from the image it is given, because orientations 5 to 8 swap the sides to 2 x
  // 4.
  auto at = [](const DibPtr& d, int x, int y) { return DibRow(d.get(), GetDibHeight(d.get()) - 1 - y)[3 * x]; };
  struct Case {
    int orientation, w, h;
    std::array<int, 4> corners;  // top-left, top-right, bottom-left, bottom-right
  };
  // Orientation 6 is a quarter turn clockwise: the rows 0 1 2 3 and 4 5 6 7 become columns with
  // the lower row on the left, so the corners read 4, 0, 7, 3.
  for (const Case& c : {Case{2, 4, 2, {3, 0, 7, 4}}, Case{3, 4, 2, {7, 4, 3, 0}}, Case{4, 4, 2, {4, 7, 0, 3}},
                        Case{5, 2, 4, {0, 4, 3, 7}}, Case{6, 2, 4, {4, 0, 7, 3}}, Case{7, 2, 4, {7, 3, 4, 0}},
                        Case{8, 2, 4, {3, 7, 0, 4}}}) {
    DibPtr out = ApplyExifOrientation(dib.get(), c.orientation);
    ASSERT_TRUE(out);
    ASSERT_EQ(GetDibWidth(out.get()), c.w);
    ASSERT_EQ(GetDibHeight(out.get()), c.h);
    std::array<int, 4> corners = {at(out, 0, 0), at(out, c.w - 1, 0), at(out, 0, c.h - 1), at(out, c.w - 1, c.h - 1)};
    EXPECT_EQ(corners, c.corners) << c.orientation;
  }
  // Null here means that no new image was made. That holds for 1, which needs no turn, as well as
  // for a value out of range or an 8-bit source, so a caller has to go on with its own image.
  EXPECT_FALSE(ApplyExifOrientation(dib.get(), 1));
  EXPECT_FALSE(ApplyExifOrientation(dib.get(), 9));
  EXPECT_FALSE(ApplyExifOrientation(CreateDib(4, 2, 8).get(), 6));
}

}  // namespace
}  // namespace lentiva
