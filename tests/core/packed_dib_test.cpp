/*
 * Pins down the layout of a packed DIB: a 40-byte header, the colour table and the padded rows,
 * one after another in a single block. Several tests change header fields or raw bytes after
 * creation and read them back through the accessors, because the width, the colour count and the
 * address of the pixels are worked out from the header as it stands. The others cover copying,
 * conversion to 24 bits, palettes and border clearing, mostly at sizes where row padding or a
 * partly used byte matters.
 */
#include "core/packed_dib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lentiva {
namespace {

TEST(PackedDib, CreateDibLayoutAndRefusals) {
  // A request for 32 bits is not refused but gives a 24-bit image.
  DibPtr dib = CreateDib(10, 10, 32);
  ASSERT_TRUE(dib);
  EXPECT_EQ(GetDibBitCount(dib.get()), 24);
  // 10 pixels take 30 bytes, rounded up to a multiple of 4; ten such rows give the 320 below.
  EXPECT_EQ(GetDibRowBytes(10, 24), 32);
  EXPECT_EQ(dib->Header()->biSizeImage, 320u);
  EXPECT_EQ(GetDibBits(dib.get()), dib->Data() + 40);
  EXPECT_EQ(dib->BlockSize(), size_t(40 + 320 + kDibSpareBytes));
  for (size_t i = 40; i < dib->BlockSize(); ++i) ASSERT_EQ(dib->Data()[i], 0) << i;

  EXPECT_FALSE(CreateDib(0, 5, 24));
  EXPECT_FALSE(CreateDib(5, 5, 2));
  EXPECT_FALSE(CreateDib(70000, 5, 24));
  // Zero height is accepted, unlike zero width, and gives a block whose total size is the header
  // alone.
  DibPtr empty = CreateDib(5, 0, 24);
  ASSERT_TRUE(empty);
  EXPECT_EQ(GetDibTotalSize(empty.get()), 40);

  DibPtr pal = CreateDib(3, 2, 4);
  ASSERT_TRUE(pal);
  EXPECT_EQ(GetDibColorCount(pal.get()), 16u);
  // 16 table entries of 4 bytes lie between the header and the pixels.
  EXPECT_EQ(GetDibBits(pal.get()), pal->Data() + 40 + 64);
}

TEST(PackedDib, RowBytesTable) {
  // Rows round up to 4 bytes: 33 one-bit pixels need 5 bytes and take 8, and 65535 * 3 = 196605
  // becomes 196608. An unsupported depth or a zero width gives 0.
  struct Case {
    int w, bits, bytes;
  } cases[] = {{1, 24, 4}, {5, 8, 8}, {33, 1, 8}, {9, 4, 8}, {7, 16, 0}, {0, 24, 0}, {65535, 24, 196608}};
  for (const Case& c : cases) EXPECT_EQ(GetDibRowBytes(c.w, c.bits), c.bytes) << c.w << "x" << c.bits;
}

TEST(PackedDib, AccessorsReadLow16BitsAndClrUsed) {
  DibPtr dib = CreateDib(4, 4, 8);
  // The pixels start right after the colours in use, so this also moves them: 3 entries of 4 bytes
  // put them at 40 + 12.
  dib->Header()->biClrUsed = 3;
  EXPECT_EQ(GetDibColorCount(dib.get()), 3u);
  EXPECT_EQ(GetDibBits(dib.get()), dib->Data() + 40 + 12);
  dib->Header()->biWidth = 70000;
  // Only the low 16 bits count: 70000 - 65536 = 4464.
  EXPECT_EQ(GetDibWidth(dib.get()), 4464);
  EXPECT_EQ(GetDibWidth(nullptr), 0);
  EXPECT_EQ(GetDibBits(static_cast<PackedDib*>(nullptr)), nullptr);
}

TEST(PackedDib, DuplicateIsExactWithoutSpareBytes) {
  DibPtr dib = CreateDib(7, 3, 24);
  for (int i = 0; i < 3 * 24; ++i) GetDibBits(dib.get())[i] = uint8_t(i * 7);
  DibPtr copy = DuplicateDib(dib.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->BlockSize(), dib->BlockSize() - kDibSpareBytes);
  // The copy is the shorter block, so its size bounds the comparison.
  EXPECT_EQ(std::memcmp(copy->Data(), dib->Data(), copy->BlockSize()), 0);
}

TEST(PackedDib, ConvertPaletteImagesTo24Bit) {
  DibPtr pal = CreateDib(9, 2, 4);
  RgbQuad* t = GetDibColorTable(pal.get());
  t[1] = {10, 20, 30, 0};
  t[15] = {200, 100, 50, 0};
  uint8_t* bottom = GetDibBits(pal.get());
  bottom[0] = 0x1F;  // pixels 0 and 1
  bottom[4] = 0xF0;  // pixel 8 (the last, in the high nibble)
  DibPtr rgb = ConvertDibTo24Bit(pal.get());
  ASSERT_TRUE(rgb);
  const uint8_t* row = DibRow(rgb.get(), 0);
  EXPECT_EQ(row[0], 10);
  EXPECT_EQ(row[2], 30);
  EXPECT_EQ(row[3], 200);
  EXPECT_EQ(row[5], 50);
  // Pixel 8 starts at byte 8 * 3 = 24.
  EXPECT_EQ(row[24], 200);
  EXPECT_EQ(DibRow(rgb.get(), 1)[0], 0);

  DibPtr mono = CreateDib(10, 1, 1);
  GetDibColorTable(mono.get())[1] = {255, 255, 255, 0};
  // Byte 1 holds pixels 8 to 15 from the high bit down, so 0x40 is pixel 9, at byte 27 of the
  // 24-bit row.
  GetDibBits(mono.get())[1] = 0x40;  // pixel 9
  DibPtr monoRgb = ConvertDibTo24Bit(mono.get());
  EXPECT_EQ(DibRow(monoRgb.get(), 0)[27], 255);
  EXPECT_EQ(DibRow(monoRgb.get(), 0)[24], 0);

  // An index past a short table gives black instead of reading past the table.
  DibPtr shortTable = CreateDib(2, 1, 8);
  shortTable->Header()->biClrUsed = 1;
  GetDibBits(shortTable.get())[0] = 200;
  EXPECT_EQ(DibRow(ConvertDibTo24Bit(shortTable.get()).get(), 0)[0], 0);

  // A 24-bit source gives null, not a copy.
  EXPECT_FALSE(ConvertDibTo24Bit(rgb.get()));
}

TEST(PackedDib, PaletteSizes) {
  DibPtr rgb = CreateDib(2, 2, 24);
  EXPECT_EQ(CreateDibPalette(rgb.get(), 0).size(), 224u);
  DibPtr pal = CreateDib(2, 2, 8);
  GetDibColorTable(pal.get())[5] = {1, 2, 3, 0};
  auto palette = CreateDibPalette(pal.get(), 4);
  ASSERT_EQ(palette.size(), 256u);
  // Table entries are stored blue, green, red, so {1, 2, 3} has red 3.
  EXPECT_EQ(palette[5].peRed, 3);
  EXPECT_EQ(palette[5].peBlue, 1);
  EXPECT_EQ(palette[5].peFlags, 4);
}

TEST(PackedDib, ClearBorderStaysInsideRows) {
  DibPtr dib = CreateDib(4, 3, 24);
  std::memset(GetDibBits(dib.get()), 0xFF, 3 * 12);
  // The return value is the row size in bytes, padding included.
  EXPECT_EQ(ClearDibBorder(dib.get()), 12);
  const uint8_t* mid = DibRow(dib.get(), 1);
  EXPECT_EQ(mid[0], 0);
  EXPECT_EQ(mid[3], 0xFF);
  EXPECT_EQ(mid[6], 0xFF);
  EXPECT_EQ(mid[9], 0);
  EXPECT_EQ(DibRow(dib.get(), 0)[6], 0);
  EXPECT_EQ(DibRow(dib.get(), 2)[4], 0);

  // An 8-bit image is cleared in its own pixel size (ASan checks the bounds).
  DibPtr dup = nullptr;
  DibPtr pal = CreateDib(5, 3, 8);
  dup = DuplicateDib(pal.get());  // no spare bytes to hide an overrun
  std::memset(GetDibBits(dup.get()), 7, 3 * 8);
  EXPECT_EQ(ClearDibBorder(dup.get()), 8);
  EXPECT_EQ(DibRow(dup.get(), 1)[0], 0);
  EXPECT_EQ(DibRow(dup.get(), 1)[2], 7);
  EXPECT_EQ(DibRow(dup.get(), 1)[4], 0);
  EXPECT_EQ(DibRow(dup.get(), 1)[5], 7);  // padding untouched
}

}  // namespace
}  // namespace lentiva
