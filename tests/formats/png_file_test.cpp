// PNG reader and writer, checked against libpng's own decoding.
#include "formats/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/codec_state.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// What libpng decodes, expanded to 8-bit RGBA (gamma applied as the reader does).
struct Decoded {
  // transCount stays 0 when the file has no tRNS chunk.
  int width = 0, height = 0, interlace = 0, transCount = 0;
  std::vector<uint8_t> rgba;
  // Each entry is "keyword=text", in file order.
  std::vector<std::string> texts;
  bool bkgd = false;
};

// Returns false when the file can't be opened or libpng reports an error; out may then be partly
// filled. With gamma false the samples keep the file's own values.
bool OracleRead(const std::string& path, Decoded& out, bool gamma = true) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Declared ahead of the setjmp so that an error raised while the rows are read doesn't jump over
  // its destructor; the error branch returns normally and frees it.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out.width = int(png_get_image_width(png, info));
  out.height = int(png_get_image_height(png, info));
  out.interlace = png_get_interlace_type(png, info);
  png_bytep ta = nullptr;
  png_color_16p tc = nullptr;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &ta, &out.transCount, &tc);
  out.bkgd = png_get_valid(png, info, PNG_INFO_bKGD) != 0;
  png_textp text = nullptr;
  int n = 0;
  // Only png_read_info has run by now, and it stops at the image data, so text chunks stored after
  // the pixels don't appear in texts. The interlace, tRNS and bKGD facts are also taken here,
  // before png_read_update_info makes info describe the converted rows.
  png_get_text(png, info, &text, &n);
  for (int i = 0; i < n; ++i) out.texts.push_back(std::string(text[i].key) + "=" + text[i].text);
  double fileGamma = 0;
  if (gamma && png_get_gAMA(png, info, &fileGamma)) png_set_gamma(png, 2.2, fileGamma);
  // Together these conversions give four bytes per pixel for any input: palettes, small grey
  // depths and tRNS are expanded, 16-bit samples cut to 8, grey copied to three channels, and 0xFF
  // added where there is no alpha. The buffer size and row pointers below rely on it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.rgba.resize(size_t(out.width) * out.height * 4);
  // The row pointers lead into rgba, which must not be resized until png_read_image is done.
  for (int y = 0; y < out.height; ++y) rows.push_back(out.rgba.data() + size_t(y) * out.width * 4);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

// The colour the reader should show for a pixel laid over key, which is in red, green, blue order.
// Clear pixels give the key itself, whatever colour they store.
test::Rgb OracleColour(const Decoded& d, int x, int y, std::array<int, 3> key) {
  const uint8_t* p = d.rgba.data() + (size_t(y) * d.width + x) * 4;
  const int a = p[3];
  if (a == 255) return {p[0], p[1], p[2]};
  if (a == 0) return {key[0], key[1], key[2]};
  auto blend = [&](int c, int k) {
    // A rounded division by 255 in integers. With a = 128, c = 200 and k = 0, v is 25,728, v >> 8
    // is 100, and 25,828 >> 8 gives 100 (exactly 100.39).
    const int v = a * c + (255 - a) * k + 128;
    return (v + (v >> 8)) >> 8;
  };
  return {blend(p[0], key[0]), blend(p[1], key[1]), blend(p[2], key[2])};
}

// Writes a PNG with libpng for the cases the corpus lacks.
struct PngFixture {
  // data must hold height rows of the packed size that width, depth and colour type give, since
  // WritePng reads that many bytes without checking. An empty palette, trans or texts leaves its
  // chunk out.
  int width = 4, height = 3, depth = 8, colorType = PNG_COLOR_TYPE_RGB;
  std::vector<png_color> palette;
  std::vector<png_byte> trans;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<uint8_t> data;  // packed rows, top first
};

// Returns void because ASSERT_NE needs it. A failed open ends only this helper, and the calling
// test goes on.
void WritePng(const std::string& path, const PngFixture& s) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, s.depth, s.colorType, PNG_INTERLACE_NONE, 0, 0);
  if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), int(s.palette.size()));
  if (!s.trans.empty()) png_set_tRNS(png, info, s.trans.data(), int(s.trans.size()), nullptr);
  std::vector<png_text> texts;
  // Bound by reference so that the c_str() pointers stay valid until png_set_text, after the loop,
  // has copied the strings.
  for (const auto& [k, v] : s.texts) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>(k.c_str());
    t.text = const_cast<char*>(v.c_str());
    texts.push_back(t);
  }
  if (!texts.empty()) png_set_text(png, info, texts.data(), int(texts.size()));
  png_write_info(png, info);
  // Asked of libpng because small depths pack several pixels to a byte: five 2-bit pixels take 2
  // bytes.
  const size_t rowBytes = png_get_rowbytes(png, info);
  for (int y = 0; y < s.height; ++y) png_write_row(png, s.data.data() + rowBytes * y);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

TEST(PngReader, CorpusFilesMatchLibpng) {
  struct Case {
    const char* file;
    int bits;
    int transparent;  // gifPngTransparent afterwards
  };
  const std::vector<Case> cases = {{"1_trns.png", 1, 0},   {"exif_text.png", 24, 0}, {"hopper.png", 24, 0},
                                   {"p_trns_single.png", 8, 1}, {"rgb_trns.png", 24, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = test::Corpus(std::string("png/") + c.file);
    DibPtr dib = LoadPngAsDib(path, test::TestDecodeOptions());
    ASSERT_NE(dib, nullptr);
    Decoded d;
    ASSERT_TRUE(OracleRead(path, d));
    EXPECT_EQ(GetDibBitCount(dib.get()), c.bits);
    // Every load shares codecState, so these values must be checked before the next file is read.
    EXPECT_EQ(codecState().gifPngTransparent, c.transparent);
    ASSERT_EQ(GetDibWidth(dib.get()), d.width);
    ASSERT_EQ(GetDibHeight(dib.get()), d.height);
    // Grey tRNS is not honoured by the reader: compare opaque there.
    const bool greyTrns = std::string(c.file) == "1_trns.png";
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x) {
        test::Rgb expected = OracleColour(d, x, y, {0, 0, 0});
        if (greyTrns) {
          const uint8_t* p = d.rgba.data() + (size_t(y) * d.width + x) * 4;
          expected = {p[0], p[1], p[2]};
        }
        ASSERT_EQ(test::ColourAt(dib.get(), x, y), expected) << x << "," << y;
      }
    if (!d.texts.empty()) {
      const std::string& first = d.texts[0];
      // The reader keeps the first text's value without its keyword, at most 255 characters. A
      // file without text must give an empty comment, not the one an earlier file left.
      EXPECT_EQ(codecState().imageComment, first.substr(first.find('=') + 1).substr(0, 255));
    } else {
      EXPECT_EQ(codecState().imageComment, "");
    }
  }
}

TEST(PngReader, DamagedFilesGiveNoImage) {
  EXPECT_EQ(LoadPngAsDib(test::Corpus("png/broken.png"), test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(LoadPngAsDib(test::Corpus("png/truncated_image.png"), test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(LoadPngAsDib(test::Corpus("png/missing.png"), test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(LoadPngAsDib(test::Corpus("gif/hopper.gif"), test::TestDecodeOptions()), nullptr);
  const std::string dir = test::FreshFolder("png_damaged");
  const std::string bytes = test::ReadFileBytes(test::Corpus("png/p_trns_single.png"));
  // Starts with the 8-byte signature alone and stays shorter than the whole file, so each cut
  // lacks at least its last byte.
  for (size_t cut = 8; cut < bytes.size(); cut += 37) {
    test::WriteFileBytes(dir + "cut.png", bytes.substr(0, cut));
    EXPECT_EQ(LoadPngAsDib(dir + "cut.png", test::TestDecodeOptions()), nullptr) << cut;
  }
  // A header claiming 60,000 x 60,000 pixels over a few bytes of data is refused before allocating.
  std::string huge = test::ReadFileBytes(test::Corpus("png/hopper.png"));
  const uint8_t side[4] = {0, 0, 0xEA, 0x60};
  // The width follows 8 bytes of signature, 4 of chunk length and 4 of type; the height is at 20.
  // EA 60 is 60,000.
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  test::WriteFileBytes(dir + "huge.png", huge);
  EXPECT_EQ(LoadPngAsDib(dir + "huge.png", test::TestDecodeOptions()), nullptr);
}

TEST(PngReader, PaletteAlphaIsCompositedAndTheFirstClearEntryRecorded) {
  const std::string dir = test::FreshFolder("png_palette");
  PngFixture s;
  s.colorType = PNG_COLOR_TYPE_PALETTE;
  s.width = 8, s.height = 1;
  s.palette.assign(8, png_color{10, 20, 30});
  s.palette[1] = png_color{200, 100, 50};
  // Entry 1 is half clear and becomes (100, 50, 25) over black. Entries 5 and 7 are both fully
  // clear: the first is recorded, with its own palette colour rather than the background, and
  // pixel 7 keeps its index instead of being merged into 5.
  s.trans = {255, 128, 255, 255, 255, 0, 255, 0};
  s.data = {0, 1, 2, 3, 4, 5, 6, 7};
  WritePng(dir + "p.png", s);
  DibPtr dib = LoadPngAsDib(dir + "p.png", test::TestDecodeOptions());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(GetDibBitCount(dib.get()), 8);
  const RgbQuad e = GetDibColorTable(dib.get())[1];
  EXPECT_EQ((test::Rgb{e.rgbRed, e.rgbGreen, e.rgbBlue}), (test::Rgb{100, 50, 25}));
  EXPECT_EQ(codecState().transparentIndex, 5);
  EXPECT_EQ(codecState().gifPngTransparent, 1);
  EXPECT_EQ((codecState().transparentColour), (std::array<int, 3>{10, 20, 30}));
  EXPECT_EQ(test::IndexAt(dib.get(), 7, 0), 7);
}

TEST(PngReader, DepthsAndSampleSizes) {
  const std::string dir = test::FreshFolder("png_depths");
  {
    // 2-bit grey: indices widened to 4 bits, table 0, 85, 170, 255.
    PngFixture s;
    s.colorType = PNG_COLOR_TYPE_GRAY, s.depth = 2, s.width = 5, s.height = 1;
    // Two bits per pixel from the high end: 00 01 10 11 in the first byte, then 10 in the second,
    // whose other six bits are padding.
    s.data = {0b00011011, 0b10000000};
    WritePng(dir + "g2.png", s);
    DibPtr dib = LoadPngAsDib(dir + "g2.png", test::TestDecodeOptions());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(GetDibBitCount(dib.get()), 4);
    const RgbQuad* t = GetDibColorTable(dib.get());
    EXPECT_EQ((std::vector<int>{t[0].rgbRed, t[1].rgbRed, t[2].rgbRed, t[3].rgbRed}),
              (std::vector<int>{0, 85, 170, 255}));
    for (int x = 0; x < 5; ++x) EXPECT_EQ(test::IndexAt(dib.get(), x, 0), (std::vector<int>{0, 1, 2, 3, 2})[x]);
  }
  {
    PngFixture s;
    s.colorType = PNG_COLOR_TYPE_RGB, s.depth = 16, s.width = 1, s.height = 1;
    // PNG puts the high byte of a 16-bit sample first, so 0x1234, 0x5678 and 0x9ABC become 0x12,
    // 0x56 and 0x9A.
    s.data = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    WritePng(dir + "rgb16.png", s);
    DibPtr dib = LoadPngAsDib(dir + "rgb16.png", test::TestDecodeOptions());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(test::ColourAt(dib.get(), 0, 0), (test::Rgb{0x12, 0x56, 0x9A}));
  }
  {
    PngFixture s;
    s.colorType = PNG_COLOR_TYPE_GRAY, s.depth = 16, s.width = 2, s.height = 1;
    // 0x01FF must give 0x01: the low byte is dropped, where rounding would give 2.
    s.data = {0xAB, 0xCD, 0x01, 0xFF};
    WritePng(dir + "g16.png", s);
    DibPtr dib = LoadPngAsDib(dir + "g16.png", test::TestDecodeOptions());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(GetDibBitCount(dib.get()), 8);
    EXPECT_EQ(test::IndexAt(dib.get(), 0, 0), 0xAB);
    EXPECT_EQ(test::IndexAt(dib.get(), 1, 0), 0x01);
  }
  {
    PngFixture s;
    s.colorType = PNG_COLOR_TYPE_RGB_ALPHA, s.width = 1, s.height = 1;
    s.data = {255, 255, 255, 128};
    // The first text wins whatever its keyword, even with a Comment after it.
    s.texts = {{"Title", "first"}, {"Comment", "second"}};
    WritePng(dir + "rgba.png", s);
    DibPtr dib = LoadPngAsDib(dir + "rgba.png", test::TestDecodeOptions());
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(test::ColourAt(dib.get(), 0, 0), (test::Rgb{128, 128, 128}));
    EXPECT_EQ(codecState().imageComment, "first");
  }
}

TEST(PngWriter, RoundTripsEveryDepth) {
  const std::string dir = test::FreshFolder("png_round_trip");
  // The writer takes transparency, interlace and title from codecState, so leftovers of an earlier
  // read would end up in these files.
  codecState() = CodecState{};
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    // At a width of 37 each depth needs padding to reach the DIB's multiple of four bytes per row
    // (5 to 8, 19 to 20, 37 to 40, 111 to 112), so a mix-up of packed and padded row sizes shows
    // as wrong colours.
    DibPtr dib = bits == 24 ? test::PhotoLikeDib(37, 23, 1) : test::RandomPaletteDib(37, 23, bits, uint32_t(bits));
    ASSERT_TRUE(SaveDibAsPng(dir + "r.png", dib.get(), NoProgress()).ok());
    DibPtr back = LoadPngAsDib(dir + "r.png", test::TestDecodeOptions());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GetDibBitCount(back.get()), bits);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(test::ColourAt(back.get(), x, y), test::ColourAt(dib.get(), x, y));
    Decoded d;
    ASSERT_TRUE(OracleRead(dir + "r.png", d));
    EXPECT_EQ(d.bkgd, bits == 24);
    EXPECT_TRUE(d.texts.empty());
  }
}

TEST(PngWriter, TakesInterlaceTransparencyAndTitleFromTheLastFileRead) {
  const std::string dir = test::FreshFolder("png_state");
  codecState() = CodecState{};
  codecState().lastImageInterlaced = 1;
  codecState().gifPngTransparent = 1;
  codecState().transparentIndex = 3;
  codecState().imageComment = "pair";
  DibPtr dib = test::RandomPaletteDib(20, 9, 8, 4);
  ASSERT_TRUE(SaveDibAsPng(dir + "i.png", dib.get(), NoProgress()).ok());
  Decoded d;
  ASSERT_TRUE(OracleRead(dir + "i.png", d));
  EXPECT_EQ(d.interlace, PNG_INTERLACE_ADAM7);
  // The writer gives an alpha for each of the 256 table entries, though index 3 is the only clear
  // one.
  EXPECT_EQ(d.transCount, 256);
  EXPECT_EQ(d.texts, std::vector<std::string>{"Title=pair"});
  // Cleared so that the 3 and the 1 checked below must come from the file, not from the values set
  // above.
  codecState() = CodecState{};
  DibPtr back = LoadPngAsDib(dir + "i.png", test::TestDecodeOptions());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(codecState().transparentIndex, 3);
  EXPECT_EQ(codecState().lastImageInterlaced, 1);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(test::IndexAt(back.get(), x, y), test::IndexAt(dib.get(), x, y));
  codecState() = CodecState{};
}

TEST(PngWriter, ReducedTableIsPaddedWithBlackAndFailuresKeepTheOldFile) {
  const std::string dir = test::FreshFolder("png_table");
  codecState() = CodecState{};
  DibPtr dib = test::RandomPaletteDib(6, 6, 8, 8);
  // The random pixels may still use indices of 5 and up. Filling the written table to 256 entries
  // keeps them inside the palette.
  dib->Header()->biClrUsed = 5;
  ASSERT_TRUE(SaveDibAsPng(dir + "t.png", dib.get(), NoProgress()).ok());
  Decoded d;
  ASSERT_TRUE(OracleRead(dir + "t.png", d));
  DibPtr back = LoadPngAsDib(dir + "t.png", test::TestDecodeOptions());
  ASSERT_NE(back, nullptr);
  const RgbQuad* t = GetDibColorTable(back.get());
  for (int i = 5; i < 256; ++i) ASSERT_EQ(t[i].rgbRed | t[i].rgbGreen | t[i].rgbBlue, 0) << i;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(t[i].rgbRed, GetDibColorTable(dib.get())[i].rgbRed);

  test::WriteFileBytes(dir + "keep.png", "old");
  DibPtr bad = CreateDib(4, 4, 8);
  // A 16-bit header is a depth the writer refuses. The file already at that path must survive the
  // failed save unchanged.
  bad->Header()->biBitCount = 16;
  EXPECT_FALSE(SaveDibAsPng(dir + "keep.png", bad.get(), NoProgress()).ok());
  EXPECT_EQ(test::ReadFileBytes(dir + "keep.png"), "old");
}

}  // namespace
}  // namespace lentiva
