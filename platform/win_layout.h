// Byte layouts of the bitmap and font records that files, the clipboard and the
// settings store exchange with Windows programs. Our own definitions of the
// layouts the BMP file format and the ANSI LOGFONT record fix; all little-endian.
#pragma once

#include <cstdint>
#include <cstddef>
#include <cstring>

namespace lentiva {

// 40-byte bitmap information header (the start of every PackedDib).
struct BitmapInfoHeader {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40);
static_assert(offsetof(BitmapInfoHeader, biClrUsed) == 32);

// 12-byte header of the older (OS/2 1.x) bitmaps.
struct BitmapCoreHeader {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
};
static_assert(sizeof(BitmapCoreHeader) == 12);

struct RgbQuad {
  uint8_t rgbBlue;
  uint8_t rgbGreen;
  uint8_t rgbRed;
  uint8_t rgbReserved;
};
static_assert(sizeof(RgbQuad) == 4);

// 14-byte BMP file header. Its 32-bit fields sit at unaligned offsets, so it is
// read and written through the helpers below rather than laid over memory.
struct BitmapFileHeader {
  uint16_t bfType = 0;
  uint32_t bfSize = 0;
  uint16_t bfReserved1 = 0;
  uint16_t bfReserved2 = 0;
  uint32_t bfOffBits = 0;
};
inline constexpr int kBitmapFileHeaderSize = 14;

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline BitmapFileHeader ParseBitmapFileHeader(const uint8_t* p) {
  BitmapFileHeader h;
  h.bfType = ReadLe16(p);
  h.bfSize = ReadLe32(p + 2);
  h.bfReserved1 = ReadLe16(p + 6);
  h.bfReserved2 = ReadLe16(p + 8);
  h.bfOffBits = ReadLe32(p + 10);
  return h;
}
inline void FormatBitmapFileHeader(const BitmapFileHeader& h, uint8_t* p) {
  WriteLe16(p, h.bfType);
  WriteLe32(p + 2, h.bfSize);
  WriteLe16(p + 6, h.bfReserved1);
  WriteLe16(p + 8, h.bfReserved2);
  WriteLe32(p + 10, h.bfOffBits);
}

// The 60-byte ANSI LOGFONT record, stored as a binary setting.
struct LogFont {
  int32_t lfHeight;
  int32_t lfWidth;
  int32_t lfEscapement;
  int32_t lfOrientation;
  int32_t lfWeight;
  uint8_t lfItalic;
  uint8_t lfUnderline;
  uint8_t lfStrikeOut;
  uint8_t lfCharSet;
  uint8_t lfOutPrecision;
  uint8_t lfClipPrecision;
  uint8_t lfQuality;
  uint8_t lfPitchAndFamily;
  char lfFaceName[32];
};
static_assert(sizeof(LogFont) == 60);
static_assert(offsetof(LogFont, lfFaceName) == 28);

inline constexpr uint8_t kAnsiCharset = 0;
inline constexpr uint8_t kShiftJisCharset = 0x80;
inline constexpr uint8_t kOutStrokePrecis = 3;

}  // namespace lentiva
