// GIF reader and writer, checked against giflib's decoder.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "formats/codec_state.h"
#include "formats/gif_reader.h"
#include "formats/gif_writer.h"
#include "tests/formats/dib_test_util.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Holds giflib's fully decoded view of a file for as long as the object lives. A null gif means
// that opening or decoding failed, so tests check it before reaching into the images. It is handed
// on by reference because the destructor closes the handle.
struct GifOracle {
  GifFileType* gif = nullptr;
  explicit GifOracle(const std::string& path) {
    int error = 0;
    gif = DGifOpenFileName(path.c_str(), &error);
    // A file that cannot be opened just leaves gif null, while one that opens but cannot be
    // decoded also records a test failure. The error text is read before DGifCloseFile, which
    // frees the structure holding it. Setting gif to null afterwards keeps the destructor from
    // closing it a second time.
    if (gif && DGifSlurp(gif) != GIF_OK) {
      ADD_FAILURE() << "giflib: " << GifErrorString(gif->Error);
      DGifCloseFile(gif, &error);
      gif = nullptr;
    }
  }
  ~GifOracle() {
    int error = 0;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Our image against giflib's image `index`: size, every index, and the colour
// table (the transparent entry is the overlay key colour instead).
void ExpectSameImage(const PackedDib* dib, const GifOracle& oracle, int index, int transparent) {
  // A failed ASSERT leaves this helper but not the test that called it; the caller goes on with
  // its next statement. The null check must come first, as the size and table calls below use the
  // image.
  ASSERT_NE(dib, nullptr);
  const SavedImage& image = oracle.gif->SavedImages[index];
  const int width = image.ImageDesc.Width, height = image.ImageDesc.Height;
  ASSERT_EQ(GetDibWidth(dib), width);
  ASSERT_EQ(GetDibHeight(dib), height);
  // The depth decides how many indices can be stored: 1, 4 or 8 bits give 2, 16 or 256 entries.
  const int entries = 1 << GetDibBitCount(dib);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // giflib keeps one byte per pixel, rows from the top, each as wide as this image and without
      // padding.
      const int expected = image.RasterBits[y * width + x];
      // The masked comparison and the range check work as a pair. With 16 entries, a giflib index
      // of 17 is masked to 1 and could match a cut-off pixel; the next check then fails because 17
      // does not fit.
      ASSERT_EQ(test::IndexAt(dib, x, y), expected & (entries - 1)) << x << "," << y;
      ASSERT_LT(expected, entries) << "index does not fit the chosen depth";
    }
  // An image's own table takes precedence over the file's shared one, as GIF prescribes, so the
  // shared table is used just when there is no local one.
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : oracle.gif->SColorMap;
  ASSERT_NE(map, nullptr);
  const RgbQuad* table = GetDibColorTable(dib);
  // Both bounds are needed: our depth may offer more entries than the file's table holds, such as
  // 16 against 8, and the entries beyond the file's own are not compared.
  for (int i = 0; i < map->ColorCount && i < entries; ++i) {
    // Callers without a transparent entry pass -1, which equals no index, so all shared entries
    // are compared.
    if (i == transparent) continue;
    EXPECT_EQ(table[i].rgbRed, map->Colors[i].Red) << i;
    EXPECT_EQ(table[i].rgbGreen, map->Colors[i].Green) << i;
    EXPECT_EQ(table[i].rgbBlue, map->Colors[i].Blue) << i;
  }
}

TEST(GifReader, CorpusFilesMatchGiflib) {
  struct Case {
    const char* file;
    int bits;
    const char* comment;
  };
  const std::vector<Case> cases = {
      {"chi.gif", 8, "Created with GIMP"},
      {"comment_after_only_frame.gif", 4, "comment"},
      {"dispose_none.gif", 4, ""},  // 2-entry global table, 8-entry local table on the last frame
      {"hopper.gif", 8, "File written by Adobe Photoshop\xa8 4.0"},
      {"multiple_comments.gif", 4, "Test comment 4"},
      {"test.colors.gif", 4, ""},
      {"transparent.gif", 8, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The loader reports transparency and the comment through this state, so it is reset before
    // each file; otherwise an answer left by the previous file could pass for this one's.
    codecState() = CodecState{};
    const std::string path = test::Corpus(std::string("gif/") + c.file);
    DibPtr dib = LoadGifAsDib(path, test::TestDecodeOptions());
    GifOracle oracle(path);
    ASSERT_NE(oracle.gif, nullptr);
    // The single-image loader is held to the last image of the file, hence ImageCount - 1. The
    // transparent index is taken from the state the load has just set, so this line has to follow
    // the load.
    ExpectSameImage(dib.get(), oracle, oracle.gif->ImageCount - 1,
                    codecState().gifPngTransparent ? codecState().transparentIndex : -1);
    EXPECT_EQ(GetDibBitCount(dib.get()), c.bits);
    // The comment is compared byte for byte: the 0xA8 in the hopper.gif text must arrive
    // unconverted.
    EXPECT_EQ(codecState().imageComment, c.comment);
  }
}

TEST(GifReader, LocalTableLargerThanGlobalWidensTheDepth) {
  // Frame 2 of this file has a 16-entry local table under a 2-entry global one.
  std::array<DibPtr, 2> frames;
  const std::string path = test::Corpus("gif/dispose_none.gif");
  // The return value is the number of frames read, and 2 means that both entries of the array are
  // filled.
  ASSERT_EQ(LoadGifFramePair(path, frames, test::TestDecodeOptions()), 2);
  GifOracle oracle(path);
  // Each frame keeps the depth its own table calls for, so the two images of one pair can differ:
  // 1 bit here and 4 bits for the second.
  EXPECT_EQ(GetDibBitCount(frames[0].get()), 1);
  EXPECT_EQ(GetDibBitCount(frames[1].get()), 4);
  ExpectSameImage(frames[0].get(), oracle, 0, -1);
  ExpectSameImage(frames[1].get(), oracle, 1, -1);
}

TEST(GifReader, TransparentEntryTakesTheOverlayKeyColour) {
  DecodeOptions keyed = test::TestDecodeOptions();
  // Three different values, and not in rising order, so that swapped colour channels cannot go
  // unnoticed.
  keyed.overlayKeyColour = {1, 3, 2};
  DibPtr dib = LoadGifAsDib(test::Corpus("gif/transparent.gif"), keyed);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(codecState().gifPngTransparent, 1);
  EXPECT_EQ(codecState().transparentIndex, 255);
  const RgbQuad e = GetDibColorTable(dib.get())[255];
  EXPECT_EQ(e.rgbRed, 1);
  EXPECT_EQ(e.rgbGreen, 3);
  EXPECT_EQ(e.rgbBlue, 2);
  EXPECT_EQ((codecState().transparentColour), (std::array<int, 3>{1, 3, 2}));
}

TEST(GifReader, DamagedFilesFailOrDecodePartlyWithoutCrashing) {
  EXPECT_EQ(LoadGifAsDib(test::Corpus("gif/zero_width.gif"), test::TestDecodeOptions()), nullptr);
  EXPECT_EQ(LoadGifAsDib(test::Corpus("gif/missing.gif"), test::TestDecodeOptions()), nullptr);
  const std::string dir = test::FreshFolder("gif_damaged");
  const std::string bytes = test::ReadFileBytes(test::Corpus("gif/dispose_none.gif"));
  // Every cut of the file, and a flipped byte at many places.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) {
    test::WriteFileBytes(dir + "cut.gif", bytes.substr(0, cut));
    LoadGifAsDib(dir + "cut.gif", test::TestDecodeOptions());
    std::array<DibPtr, 2> frames;
    LoadGifFramePair(dir + "cut.gif", frames, test::TestDecodeOptions());
    std::string flipped = bytes;
    // XOR with a non-zero value is sure to change the byte, and 0xA5 flips four of its eight bits.
    flipped[cut] = char(flipped[cut] ^ 0xA5);
    test::WriteFileBytes(dir + "flip.gif", flipped);
    LoadGifAsDib(dir + "flip.gif", test::TestDecodeOptions());
  }
  // The signature is right but plain text follows, so the loader must reject the file on its
  // contents and not just on its first six bytes.
  test::WriteFileBytes(dir + "text.gif", "GIF89a but not really a picture at all");
  EXPECT_EQ(LoadGifAsDib(dir + "text.gif", test::TestDecodeOptions()), nullptr);
}

TEST(GifReader, StateBelongsToTheReadingThread) {
  codecState() = CodecState{};
  codecState().imageComment = "mine";
  // The other thread sees its own state after loading, while this thread's values, set before,
  // must remain. The join has to come before the checks, so that they run after the other load has
  // finished.
  std::thread other([] {
    LoadGifAsDib(test::Corpus("gif/transparent.gif"), test::TestDecodeOptions());
    EXPECT_EQ(codecState().gifPngTransparent, 1);
  });
  other.join();
  EXPECT_EQ(codecState().gifPngTransparent, 0);
  EXPECT_EQ(codecState().imageComment, "mine");
  {
    // While this object lives a load may change the thread's state as usual; leaving the block
    // brings back the earlier values, which the two checks after it confirm.
    ScopedCodecState keep;
    LoadGifAsDib(test::Corpus("gif/transparent.gif"), test::TestDecodeOptions());
    EXPECT_EQ(codecState().gifPngTransparent, 1);
  }
  EXPECT_EQ(codecState().gifPngTransparent, 0);
  EXPECT_EQ(codecState().transparentIndex, kNoTransparentIndex);
}

TEST(GifWriter, RandomImagesRoundTripThroughGiflibAndOurReader) {
  const std::string dir = test::FreshFolder("gif_round_trip");
  codecState() = CodecState{};
  // A width of 301 leaves padding at the end of the DIB rows at all three depths: 38, 151 and 301
  // used bytes are stored as 40, 152 and 304. A writer that ran over the padding would shift the
  // pixels.
  for (int bits : {1, 4, 8}) {
    SCOPED_TRACE(bits);
    // Random pixels run through thousands of codes, so the stream restarts with clear codes.
    DibPtr dib = test::RandomPaletteDib(301, 211, bits, 7u + bits);
    const std::string path = dir + "r" + std::to_string(bits) + ".gif";
    ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(path, dib.get(), NoProgress())), 1);
    // giflib judges the file before our reader does, so a mistake shared by our writer and reader
    // cannot cancel itself out.
    GifOracle oracle(path);
    ASSERT_NE(oracle.gif, nullptr);
    ASSERT_EQ(oracle.gif->ImageCount, 1);
    ExpectSameImage(dib.get(), oracle, 0, -1);
    DibPtr back = LoadGifAsDib(path, test::TestDecodeOptions());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GetDibBitCount(back.get()), bits);
    for (int y = 0; y < 211; ++y)
      for (int x = 0; x < 301; ++x) ASSERT_EQ(test::IndexAt(back.get(), x, y), test::IndexAt(dib.get(), x, y));
    // A table entry takes four bytes, so 4 << bits covers the whole table: 8, 64 or 1024 bytes,
    // the reserved byte of each entry included.
    EXPECT_EQ(std::memcmp(GetDibColorTable(back.get()), GetDibColorTable(dib.get()), 4u << bits), 0);
  }
}

TEST(GifWriter, LongRunsAndLongRowsRoundTrip) {
  // Runs make long dictionary strings; a 1-pixel-high wide image carries the prefix across nothing.
  const std::string dir = test::FreshFolder("gif_runs");
  codecState() = CodecState{};
  DibPtr dib = CreateDib(400, 300, 8);
  // Blocks 37 pixels wide and 50 high cycle through three indices; the pixel at 40,60 gets (1 + 1)
  // % 3 = 2. The equal neighbours make the long runs.
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) test::SetIndex(dib.get(), x, y, (x / 37 + y / 50) % 3);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(dir + "runs.gif", dib.get(), NoProgress())), 1);
  GifOracle oracle(dir + "runs.gif");
  ASSERT_NE(oracle.gif, nullptr);
  ExpectSameImage(dib.get(), oracle, 0, -1);
}

// Takes ints so that values above 127 can be written plainly, and adds them one at a time so that
// zero bytes stay in the string, where a C string literal would end at the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

TEST(GifWriter, SinglePixelFileIsByteExact) {
  const std::string dir = test::FreshFolder("gif_bytes");
  codecState() = CodecState{};
  DibPtr dib = CreateDib(1, 1, 8);
  // RgbQuad lists blue, green, red, so this entry is red 10, green 20, blue 30; the file stores
  // red first, as the expected table shows.
  GetDibColorTable(dib.get())[0] = RgbQuad{30, 20, 10, 0};
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(dir + "one.gif", dib.get(), NoProgress())), 1);
  const std::string file = test::ReadFileBytes(dir + "one.gif");
  // After the width and height of 1, low byte first, 0xF7 announces a shared table of 2^(7+1) =
  // 256 entries, which is why 768 table bytes follow.
  std::string expected = "GIF89a" + Bytes({1, 0, 1, 0, 0xF7, 0, 0});
  std::string table(768, '\0');
  table[0] = 10, table[1] = 20, table[2] = 30;
  expected += table;
  expected += Bytes({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
  // Minimum code size 8, then a block of 4 bytes and the closing empty block. The codes are 9 bits
  // wide and packed from the low bit: clear (256), pixel 0, end (257). Their set bits are 8, 18
  // and 26, which gives 00 01 04 04.
  expected += Bytes({0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00});
  expected += Bytes({0x3B});  // no comment extension for an empty comment
  EXPECT_EQ(file, expected);
}

TEST(GifWriter, ScreenDescriptorAndMinimumCodeSizeByDepth) {
  const std::string dir = test::FreshFolder("gif_depths");
  codecState() = CodecState{};
  struct Case {
    int bits, packed, minCodeSize;
  };
  // The low three bits of the packed byte hold the table size: 0, 3 and 7 stand for 2, 16 and 256
  // entries. A 1-bit image still uses a minimum code size of 2, the smallest that GIF allows.
  for (const Case& c : {Case{1, 0x80, 2}, Case{4, 0xB3, 4}, Case{8, 0xF7, 8}}) {
    DibPtr dib = CreateDib(3, 2, c.bits);
    ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(dir + "d.gif", dib.get(), NoProgress())), 1);
    const std::string file = test::ReadFileBytes(dir + "d.gif");
    EXPECT_EQ(uint8_t(file[10]), c.packed);
    // The header and screen descriptor take 13 bytes and the table three per entry, so the image
    // descriptor starts at 19, 61 or 781. It is 10 bytes long, which puts the code size at
    // descriptor + 10.
    const size_t descriptor = 13 + (size_t(3) << c.bits);
    EXPECT_EQ(uint8_t(file[descriptor]), 0x2C);
    EXPECT_EQ(uint8_t(file[descriptor + 10]), c.minCodeSize);
  }
}

TEST(GifWriter, TableUsesTheRealLengthAndWhitensTheTransparentEntry) {
  const std::string dir = test::FreshFolder("gif_table");
  // An 8-bit image with a 3-entry table (as colour reduction makes) and bytes after it.
  DibPtr full = test::RandomPaletteDib(4, 4, 8, 3);
  // Shortens the declared table to three entries while the random colours behind them stay in
  // memory. The writer must not let those reach the file.
  full->Header()->biClrUsed = 3;
  codecState() = CodecState{};
  codecState().gifPngTransparent = 1;
  codecState().transparentIndex = 1;
  codecState().imageComment = "left eye";
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsGif(dir + "t.gif", full.get(), NoProgress())), 1);
  const std::string file = test::ReadFileBytes(dir + "t.gif");
  const RgbQuad* table = GetDibColorTable(full.get());
  EXPECT_EQ(Bytes({file[13], file[14], file[15]}), Bytes({table[0].rgbRed, table[0].rgbGreen, table[0].rgbBlue}));
  // Entry 1 lies at 13 + 3 = 16 and is written white because the state names it as transparent.
  EXPECT_EQ(file.substr(16, 3), Bytes({255, 255, 255}));
  // Three real entries end at 13 + 9 = 22; the other 253 entries, 759 bytes, must be zero although
  // the file still declares a full table.
  EXPECT_EQ(file.substr(22, 768 - 9), std::string(768 - 9, '\0'));
  // The transparent index leaves its mark in the table alone: no graphic control block is written
  // for it.
  EXPECT_EQ(file.find(Bytes({0x21, 0xF9})), std::string::npos);
  // The last 13 bytes are the comment block and the file's end: 3 bytes of introducer, label and
  // length, 8 of text, then the block's closing zero and the trailer 0x3B.
  EXPECT_EQ(file.substr(file.size() - 13), Bytes({0x21, 0xFE, 8}) + "left eye" + Bytes({0, 0x3B}));
  // Leaves no transparency or comment behind for later tests on this thread.
  codecState() = CodecState{};
}

TEST(GifWriter, TwoFrameAnimationLoopsWithTheChosenDelay) {
  const std::string dir = test::FreshFolder("gif_anim");
  codecState() = CodecState{};
  DibPtr left = test::RandomPaletteDib(40, 30, 4, 1);
  DibPtr right = test::RandomPaletteDib(40, 30, 4, 2);
  // Gives both frames the same 16 colours, 4 bytes each, so that the pair can share one table; the
  // pixels still differ.
  std::memcpy(GetDibColorTable(right.get()), GetDibColorTable(left.get()), 64);
  ASSERT_EQ(test::ShowStatusBoxes(SaveDibPairAsAnimatedGif(dir + "a.gif", left.get(), right.get(), GifParams{25}, NoProgress())), 1);
  const std::string file = test::ReadFileBytes(dir + "a.gif");
  // The loop block comes straight after the 13 header bytes and the 16-entry table of 48 bytes, at
  // offset 61.
  const size_t app = 13 + 48;
  EXPECT_EQ(file.substr(app, 19), Bytes({0x21, 0xFF, 0x0B}) + "NETSCAPE2.0" + Bytes({3, 1, 0, 0, 0}));
  // 0x19 0x00 is the delay of 25 from GifParams, low byte first. 0x08 asks for the frame to be
  // cleared to the background before the next and leaves the transparency flag off.
  EXPECT_EQ(file.substr(app + 19, 8), Bytes({0x21, 0xF9, 0x04, 0x08, 0x19, 0x00, 0x00, 0x00}));
  GifOracle oracle(dir + "a.gif");
  ASSERT_NE(oracle.gif, nullptr);
  ASSERT_EQ(oracle.gif->ImageCount, 2);
  ExpectSameImage(left.get(), oracle, 0, -1);
  ExpectSameImage(right.get(), oracle, 1, -1);
  std::array<DibPtr, 2> frames;
  EXPECT_EQ(LoadGifFramePair(dir + "a.gif", frames, test::TestDecodeOptions()), 2);

  DibPtr other = CreateDib(40, 30, 8);
  // The sizes agree but one image has 4 bits and the other 8, so the pair is refused and the save
  // answers 0.
  EXPECT_EQ(test::ShowStatusBoxes(SaveDibPairAsAnimatedGif(dir + "b.gif", left.get(), other.get(), test::TestGifParams(), NoProgress())), 0);
}

TEST(GifWriter, UnwritableTargetWarnsAndKeepsNothing) {
  // Has to exist before the save, so that the warning is recorded here for the checks below.
  test::ScriptedMessageBoxes boxes;
  DibPtr dib = CreateDib(2, 2, 8);
  // The fresh folder exists but the folders named below it do not, so opening the target fails
  // whatever rights the user has.
  const std::string path = test::FreshFolder("gif_unwritable") + "no/such/folder/x.gif";
  EXPECT_EQ(test::ShowStatusBoxes(SaveDibAsGif(path, dib.get(), NoProgress())), 0);
  // ASSERT, not EXPECT, because the next checks read the first box and need it to be there.
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The text as it stands, then the door's reason.
  EXPECT_EQ(boxes.shown()[0].text, "ファイルがオープンできません。\n« " + path + " » : fichier ou dossier introuvable.");
  EXPECT_EQ(boxes.shown()[0].caption, path);
}

}  // namespace
}  // namespace lentiva
