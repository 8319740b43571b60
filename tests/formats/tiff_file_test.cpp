// TIFF readers and writer, checked against libtiff's own rendering.
#include "formats/tiff_file.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <random>
#include <string>
#include <vector>

#include "core/save_failure.h"
#include "platform/file_door.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The loader's order: strip reader first, RGBA reader second.
DibPtr LoadEither(const std::string& path) {
  // The RGBA reader runs only when the strip reader returns null, so a file that both can read
  // comes back from the strip reader, at the depth that reader gives. A file that neither takes
  // yields null.
  DibPtr dib = LoadTiffAsDib(path, test::TestDecodeOptions());
  return dib ? std::move(dib) : LoadTiffRgbaAsDib(path, test::TestDecodeOptions());
}

// libtiff's rendering of a file, one packed 32-bit word per pixel, to be taken apart with
// TIFFGetR, TIFFGetG and TIFFGetB.
struct TiffRaster {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // bottom row first
};

// Lets libtiff decode and convert the image, so the readers are compared with a second path to the
// same pixels. TIFFOpen starts at the first directory, so for multipage.tiff this is the first
// page. On false the raster in `out` is not to be used.
bool OracleRgba(const std::string& path, TiffRaster& out) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  if (!tif) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  out.width = int(w), out.height = int(h);
  // libtiff writes into the caller's raster and does not size it, so it must hold width times
  // height words before the call. The cast comes before the product so that it is computed in
  // size_t and not in 32 bits.
  out.pixels.assign(size_t(w) * h, 0);
  // The last argument is libtiff's stop-on-error flag; at 0 it carries on past data it cannot
  // decode.
  const bool ok = TIFFReadRGBAImage(tif, w, h, out.pixels.data(), 0);
  TIFFClose(tif);
  return ok;
}

// Loads each file twice: through the strip reader alone, to pin down which reader takes it, then
// through LoadEither, whose depth, size and pixels are compared with libtiff's. A file that moves
// from one reader to the other fails here even when its colours are still right.
TEST(TiffReader, CorpusFilesMatchLibtiff) {
  struct Case {
    const char* file;
    bool strip;  // read by the strip reader (else by the RGBA reader)
    int bits;
  };
  const std::vector<Case> cases = {
      {"16bit.cropped.tif", true, 8},          {"copyleft.tiff", true, 24},
      {"hopper.tif", true, 24},                {"hopper_g4.tif", false, 24},
      {"hopper_lzw.tif", true, 24},            {"multipage.tiff", true, 1},
      {"tiff_strip_planar_lzw.tiff", false, 24}, {"tiff_tiled_planar_lzw.tiff", false, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::Corpus(std::string("tiff/") + c.file);
    DibPtr strip = LoadTiffAsDib(path, test::TestDecodeOptions());
    EXPECT_EQ(strip != nullptr, c.strip);
    DibPtr dib = LoadEither(path);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(GetDibBitCount(dib.get()), c.bits);
    TiffRaster oracle;
    ASSERT_TRUE(OracleRgba(path, oracle));
    ASSERT_EQ(GetDibWidth(dib.get()), oracle.width);
    ASSERT_EQ(GetDibHeight(dib.get()), oracle.height);
    for (int y = 0; y < oracle.height; ++y)
      for (int x = 0; x < oracle.width; ++x) {
        // The raster begins with the bottom row while y counts from the top, so rows are flipped.
        // In a picture 4 wide and 3 high, x=1, y=0 reads index (3-1-0)*4+1 = 9, in the raster's
        // last row.
        const uint32_t p = oracle.pixels[size_t(oracle.height - 1 - y) * oracle.width + x];
        const test::Rgb got = test::ColourAt(dib.get(), x, y);
        // libtiff renders 16-bit grey through its own rounding; allow one step.
        ASSERT_NEAR(got.r, int(TIFFGetR(p)), 1) << x << "," << y;
        ASSERT_NEAR(got.g, int(TIFFGetG(p)), 1) << x << "," << y;
        ASSERT_NEAR(got.b, int(TIFFGetB(p)), 1) << x << "," << y;
      }
  }
}

TEST(TiffReader, DamagedAndSwitchedOffFilesGiveNoImage) {
  const std::string crash = test::Corpus("tiff/crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif");
  EXPECT_EQ(LoadTiffAsDib(crash, test::TestDecodeOptions()), nullptr);
  LoadTiffRgbaAsDib(crash, test::TestDecodeOptions());  // whatever libtiff makes of it, without a crash
  EXPECT_EQ(LoadEither(test::Corpus("tiff/missing.tif")), nullptr);
  const std::string dir = test::FreshFolder("tiff_damaged");
  const std::string bytes = test::ReadFileBytes(test::Corpus("tiff/hopper_lzw.tif"));
  // Cuts the file at 0, 4099, 8198 bytes and so on, so the first try is an empty file. No result
  // is checked, because a cut file may or may not give a picture; the loop asks only that both
  // readers return.
  for (size_t cut = 0; cut < bytes.size(); cut += 4099) {
    test::WriteFileBytes(dir + "cut.tif", bytes.substr(0, cut));
    LoadTiffAsDib(dir + "cut.tif", test::TestDecodeOptions());
    LoadTiffRgbaAsDib(dir + "cut.tif", test::TestDecodeOptions());
  }
  // CorpusFilesMatchLibtiff loads the same file with the usual options, so a null here comes from
  // the switch. Both readers must obey it: if only the strip reader did, the fallback in
  // LoadEither would still give a picture.
  DecodeOptions noLzw = test::TestDecodeOptions();
  noLzw.lzwReadSwitch = 0;
  EXPECT_EQ(LoadTiffAsDib(test::Corpus("tiff/hopper_lzw.tif"), noLzw), nullptr);
  EXPECT_EQ(LoadTiffRgbaAsDib(test::Corpus("tiff/hopper_lzw.tif"), noLzw), nullptr);
}

// Writes a small palette or grey TIFF with libtiff.
void WriteFixture(const std::string& path, int bits, int photometric, const std::vector<uint16_t>& map,
                  const std::vector<uint8_t>& row, uint16_t compression = COMPRESSION_NONE) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // In a helper, ASSERT returns from the helper and not from the test, which is why the function
  // must return void; the calling test carries on with its next line.
  ASSERT_NE(tif, nullptr);
  // The width follows from the bytes given: 2 bytes at 4 bits make 4 pixels, 1 byte at 1 bit makes
  // 8, and 4 bytes at 16 bits make 2. The picture is one row high, so strip 0 holds it whole.
  const uint32_t width = uint32_t(row.size() * 8 / bits);
  // TIFFSetField is variadic, so the compiler converts nothing to the tag's type: the 32-bit tags
  // need a uint32_t or an unsigned literal here.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(photometric));
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1u);
  if (!map.empty()) {
    // `map` holds the reds, then the greens, then the blues, n of each; 48 values give n = 16.
    // libtiff reads 2 to the power of BITSPERSAMPLE entries from each pointer, so that tag has to
    // be set first and the map has to be that long.
    const size_t n = map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(row.data()), tmsize_t(row.size()));
  TIFFClose(tif);
}

TEST(TiffReader, ColorMapScaleGreyOrderAndRejectedLayouts) {
  const std::string dir = test::FreshFolder("tiff_maps");
  std::vector<uint16_t> narrow(3 * 16, 0), wide(3 * 16, 0);
  // Entry 1 has its red at index 1, its green at 16+1 and its blue at 32+1. No value passes 255,
  // so the reader must take the map as 8-bit and keep 200, 100, 50 as they are.
  narrow[1] = 200, narrow[16 + 1] = 100, narrow[32 + 1] = 50;
  // These pass 255, so the map must be taken as 16-bit and brought down: 65535 to 255, 32896
  // (128*257) to 128, and 257 to 1.
  wide[1] = 65535, wide[16 + 1] = 32896, wide[32 + 1] = 257;
  // The two bytes hold the 4-bit pixels 0, 1, 1, 0, so x=1 is the first pixel that shows entry 1.
  WriteFixture(dir + "narrow.tif", 4, PHOTOMETRIC_PALETTE, narrow, {0x01, 0x10});
  WriteFixture(dir + "wide.tif", 4, PHOTOMETRIC_PALETTE, wide, {0x01, 0x10});
  DibPtr n = LoadTiffAsDib(dir + "narrow.tif", test::TestDecodeOptions());
  DibPtr w = LoadTiffAsDib(dir + "wide.tif", test::TestDecodeOptions());
  ASSERT_NE(n, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(test::ColourAt(n.get(), 1, 0), (test::Rgb{200, 100, 50}));
  EXPECT_EQ(test::ColourAt(w.get(), 1, 0), (test::Rgb{255, 128, 1}));

  // 0x80 sets the first pixel's bit and clears the other seven. With MINISWHITE a set bit is black
  // and a clear one white; with MINISBLACK the same byte must come out the other way round.
  WriteFixture(dir + "white0.tif", 1, PHOTOMETRIC_MINISWHITE, {}, {0x80});
  WriteFixture(dir + "black0.tif", 1, PHOTOMETRIC_MINISBLACK, {}, {0x80});
  DibPtr white0 = LoadTiffAsDib(dir + "white0.tif", test::TestDecodeOptions()), black0 = LoadTiffAsDib(dir + "black0.tif", test::TestDecodeOptions());
  ASSERT_NE(white0, nullptr);
  ASSERT_NE(black0, nullptr);
  EXPECT_EQ(test::ColourAt(white0.get(), 0, 0), (test::Rgb{0, 0, 0}));
  EXPECT_EQ(test::ColourAt(white0.get(), 1, 0), (test::Rgb{255, 255, 255}));
  EXPECT_EQ(test::ColourAt(black0.get(), 0, 0), (test::Rgb{255, 255, 255}));

  // A 16-bit palette would need 65,536 table entries: left to the RGBA reader.
  std::vector<uint16_t> big(3 * 65536, 1000);
  WriteFixture(dir + "pal16.tif", 16, PHOTOMETRIC_PALETTE, big, {0, 1, 0, 2});
  EXPECT_EQ(LoadTiffAsDib(dir + "pal16.tif", test::TestDecodeOptions()), nullptr);
  // The result is not checked; the call only has to return.
  LoadTiffRgbaAsDib(dir + "pal16.tif", test::TestDecodeOptions());
}

// Fits only tags that libtiff hands out as 16 bits, since TIFFGetField writes through the pointer
// it is given. A file that does not open and a tag that is not there both give 0, with `*present`
// false, so a caller that must tell absent from zero passes `present`.
uint16_t Tag16(const std::string& path, ttag_t tag, bool* present = nullptr) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  uint16_t v = 0;
  const bool has = tif && TIFFGetField(tif, tag, &v);
  if (present) *present = has;
  if (tif) TIFFClose(tif);
  return v;
}

// Separate from Tag16 because libtiff hands this tag out as 32 bits.
uint32_t RowsPerStrip(const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  uint32_t v = 0;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &v);
  TIFFClose(tif);
  return v;
}

TEST(TiffWriter, RoundTripsEveryDepthAndCompression) {
  const std::string dir = test::FreshFolder("tiff_round_trip");
  for (int compression = 0; compression < 4; ++compression)
    for (int bits : {1, 4, 8, 24}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, compression " + std::to_string(compression));
      // Ten pixels leave each depth with a row that does not fill its 4-byte DIB stride: 2 bytes
      // of 4 at 1 bit, 5 of 8 at 4 bits, 10 of 12 at 8 bits and 30 of 32 at 24 bits. A writer that
      // took the padding for pixels would shift the second row.
      DibPtr dib = bits == 24 ? test::PhotoLikeDib(10, 2, 3) : test::RandomPaletteDib(10, 2, bits, 5);
      // Black and white only here; a 1-bit table in other colours is tried in
      // OneBitPhotometricFollowsTheTableOrder.
      if (bits == 1) {
        GetDibColorTable(dib.get())[0] = RgbQuad{0, 0, 0, 0};
        GetDibColorTable(dib.get())[1] = RgbQuad{255, 255, 255, 0};
      }
      const std::string path = dir + "t.tif";
      ASSERT_TRUE(SaveDibAsTiff(path, dib.get(), compression, NoProgress()).ok());
      // Read back by the strip reader alone, so a file that only the RGBA reader could take would
      // fail.
      DibPtr back = LoadTiffAsDib(path, test::TestDecodeOptions());
      ASSERT_NE(back, nullptr);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(test::ColourAt(back.get(), x, y), test::ColourAt(dib.get(), x, y));
    }
}

TEST(TiffWriter, CompressionAndPredictorTags) {
  const std::string dir = test::FreshFolder("tiff_tags");
  DibPtr rgb = test::PhotoLikeDib(12, 5, 1);
  ASSERT_TRUE(SaveDibAsTiff(dir + "lzw.tif", rgb.get(), TiffLzw, NoProgress()).ok());
  EXPECT_EQ(Tag16(dir + "lzw.tif", TIFFTAG_COMPRESSION), COMPRESSION_LZW);
  // Predictor 2 is TIFF's horizontal differencing: a sample is stored as its difference from the
  // one to its left.
  EXPECT_EQ(Tag16(dir + "lzw.tif", TIFFTAG_PREDICTOR), 2);
  ASSERT_TRUE(SaveDibAsTiff(dir + "pb.tif", rgb.get(), TiffPackBits, NoProgress()).ok());
  EXPECT_EQ(Tag16(dir + "pb.tif", TIFFTAG_COMPRESSION), COMPRESSION_PACKBITS);
  // Starts as true so that the check passes only if Tag16 really found no such tag.
  bool predictor = true;
  Tag16(dir + "pb.tif", TIFFTAG_PREDICTOR, &predictor);
  EXPECT_FALSE(predictor);
  ASSERT_TRUE(SaveDibAsTiff(dir + "df.tif", rgb.get(), TiffDeflate, NoProgress()).ok());
  EXPECT_EQ(Tag16(dir + "df.tif", TIFFTAG_COMPRESSION), 32946);
}

TEST(TiffWriter, OneBitPhotometricFollowsTheTableOrder) {
  const std::string dir = test::FreshFolder("tiff_bilevel");
  struct Case {
    RgbQuad zero, one;
    int photometric;
  };
  // Index 0 black with 1 white needs no colour map, nor does the reverse; the third pair is
  // neither, so only a palette can hold it.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0}, {255, 255, 255, 0}, PHOTOMETRIC_MINISBLACK},
      {{255, 255, 255, 0}, {0, 0, 0, 0}, PHOTOMETRIC_MINISWHITE},
      {{200, 30, 10, 0}, {20, 240, 250, 0}, PHOTOMETRIC_PALETTE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.photometric);
    DibPtr dib = test::RandomPaletteDib(13, 4, 1, 2);
    GetDibColorTable(dib.get())[0] = c.zero;
    GetDibColorTable(dib.get())[1] = c.one;
    ASSERT_TRUE(SaveDibAsTiff(dir + "b.tif", dib.get(), TiffNone, NoProgress()).ok());
    EXPECT_EQ(Tag16(dir + "b.tif", TIFFTAG_PHOTOMETRIC), c.photometric);
    DibPtr back = LoadTiffAsDib(dir + "b.tif", test::TestDecodeOptions());
    ASSERT_NE(back, nullptr);
    // Compares colours and not indices: a file tagged white-first whose bits were written
    // black-first would come back inverted and fail here.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(test::ColourAt(back.get(), x, y), test::ColourAt(dib.get(), x, y));
  }
}

TEST(TiffWriter, EachFileHasItsOwnStripsAndTablesArePadded) {
  const std::string dir = test::FreshFolder("tiff_strips");
  DibPtr narrow = test::PhotoLikeDib(40, 300, 1), wide = test::PhotoLikeDib(90, 300, 2);
  ASSERT_TRUE(SaveDibAsTiff(dir + "a.tif", narrow.get(), TiffLzw, NoProgress()).ok());
  ASSERT_TRUE(SaveDibAsTiff(dir + "b.tif", wide.get(), TiffLzw, NoProgress()).ok());
  // Strips of about 8 KB each, whatever was saved before: a second save is the first one's bytes.
  EXPECT_EQ(RowsPerStrip(dir + "a.tif"), 8192u / (40 * 3));
  // The division drops the remainder: 8192/120 gives 68 rows (8160 bytes) for the narrow picture,
  // and 8192/270 gives 30 rows (8100 bytes) for the wide one.
  EXPECT_EQ(RowsPerStrip(dir + "b.tif"), 8192u / (90 * 3));
  ASSERT_TRUE(SaveDibAsTiff(dir + "a2.tif", narrow.get(), TiffLzw, NoProgress()).ok());
  EXPECT_EQ(test::ReadFileBytes(dir + "a2.tif"), test::ReadFileBytes(dir + "a.tif"));
  DibPtr back = LoadTiffAsDib(dir + "b.tif", test::TestDecodeOptions());
  ASSERT_NE(back, nullptr);
  // The last pixel of the last row, so it is right only if the final strip was written and read in
  // its place.
  EXPECT_EQ(test::ColourAt(back.get(), 89, 299), test::ColourAt(wide.get(), 89, 299));

  DibPtr reduced = test::RandomPaletteDib(5, 5, 8, 6);
  // Declares 7 colours in use in an 8-bit picture. A TIFF colour map at 8 bits still has 256
  // entries, so the writer has to fill entries 7 to 255 itself, with black, and not with what lies
  // in the table past the seventh.
  reduced->Header()->biClrUsed = 7;
  ASSERT_TRUE(SaveDibAsTiff(dir + "p.tif", reduced.get(), TiffNone, NoProgress()).ok());
  DibPtr p = LoadTiffAsDib(dir + "p.tif", test::TestDecodeOptions());
  ASSERT_NE(p, nullptr);
  const RgbQuad* t = GetDibColorTable(p.get());
  for (int i = 7; i < 256; ++i) ASSERT_EQ(t[i].rgbRed | t[i].rgbGreen | t[i].rgbBlue, 0) << i;
}

TEST(TiffWriter, FailedSaveKeepsTheOldFile) {
  const std::string dir = test::FreshFolder("tiff_fail");
  test::WriteFileBytes(dir + "keep.tif", "old");
  // No picture, then a folder that does not exist: both must come back as a failed status, and the
  // first must not have touched the file at its name.
  EXPECT_FALSE(SaveDibAsTiff(dir + "keep.tif", nullptr, 0, NoProgress()).ok());
  EXPECT_FALSE(SaveDibAsTiff(dir + "none/x.tif", test::PhotoLikeDib(2, 2, 1).get(), 0, NoProgress()).ok());
  EXPECT_EQ(test::ReadFileBytes(dir + "keep.tif"), "old");
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// A file that would pass what a TIFF's offsets reach (lowered here from
// 4 GB) fails saying that limit, compressed or not, and the file at the name
// stays as it was; a picture that compresses well under the limit is written.
// The header libtiff writes as it opens the file fails as any write does,
// and says why (here the file-size limit, as on a full disk).
TEST(TiffLimit, AHeaderThatCannotBeWrittenSaysWhy) {
  const std::string path = test::FreshFolder("tiff_header") + "h.tif";
  DibPtr dib = CreateDib(40, 30, 24);
  Status status;
  {
    // A classic TIFF header takes 8 bytes, so a limit of 4 stops the very first write. The block
    // ends the limit before the message is checked.
    test::FileSizeLimit limit(4);
    status = SaveDibAsTiff(path, dib.get(), TiffLzw, NoProgress());
  }
  EXPECT_EQ(FailureText(status), "« " + path + " » : le fichier est trop grand.");
}

TEST(TiffLimit, AFilePastTheLimitSaysItCompressedOrNot) {
  // The limit is set through a free function and so outlasts the test; the destructor sets 0 on
  // any way out, including the return of a failed ASSERT.
  struct Limit {
    Limit() { SetTiffFileLimitForTests(200000); }
    ~Limit() { SetTiffFileLimitForTests(0); }
  } limit;
  const std::string folder = test::FreshFolder("tiff_limit");
  const std::string path = folder + "big.tif";
  // Random pixels that no compression makes smaller: 360,000 bytes.
  DibPtr noise = CreateDib(400, 300, 24);
  // A fixed seed gives the same noise on each run. A row is 400*3 = 1200 bytes, already a multiple
  // of 4, so the loop fills it without padding.
  std::mt19937 rng(7);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 1200; ++x) DibRow(noise.get(), y)[x] = uint8_t(rng());
  DibPtr flat = CreateDib(400, 300, 24);
  for (int compression : {TiffNone, TiffPackBits, TiffDeflate, TiffLzw}) {
    SCOPED_TRACE(compression);
    // Put back on each turn, because the flat picture saved at the end of the previous one has
    // replaced it.
    ASSERT_TRUE(platform::WriteWholeFile(path, std::string("earlier"), platform::Existing::Agreed));
    const Status status = SaveDibAsTiff(path, noise.get(), compression, NoProgress());
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(FailureText(status), "Le TIFF ne peut dépasser 4 Go (image de 400 x 300).");
    EXPECT_EQ(test::ReadFileBytes(path), "earlier");
    EXPECT_TRUE(test::DoorLeftovers(folder).empty());
    // Uncompressed, the flat picture also needs 360,000 bytes and would pass the 200,000 limit, so
    // it is tried only with compression. Its success shows that the limit looks at the bytes
    // written and not at the size of the picture.
    if (compression != TiffNone) EXPECT_TRUE(SaveDibAsTiff(path, flat.get(), compression, NoProgress()).ok());
  }
}

}  // namespace
}  // namespace lentiva
