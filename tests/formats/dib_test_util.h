// Small helpers for the codec tests: building palette images and reading
// pixels by picture row (row 0 at the top).
#pragma once

#include <cstdint>
#include <random>

#include "core/packed_dib.h"
#include "core/palette_pixels.h"

namespace lentiva::test {

// The palette index at (x, y), y counted from the top of the picture.
inline int IndexAt(const PackedDib* dib, int x, int y) {
  const int bits = GetDibBitCount(dib), height = GetDibHeight(dib);
  const uint8_t* row = GetDibBits(dib) + int64_t(height - 1 - y) * GetDibRowBytes(GetDibWidth(dib), bits);
  return GetPaletteIndex(row, x, bits);
}

inline void SetIndex(PackedDib* dib, int x, int y, int v) {
  const int bits = GetDibBitCount(dib), height = GetDibHeight(dib);
  uint8_t* row = GetDibBits(dib) + int64_t(height - 1 - y) * GetDibRowBytes(GetDibWidth(dib), bits);
  if (bits == 8) {
    row[x] = uint8_t(v);
  } else if (bits == 4) {
    row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | v) : uint8_t((row[x >> 1] & 0x0F) | (v << 4));
  } else {
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    row[x >> 3] = v ? uint8_t(row[x >> 3] | bit) : uint8_t(row[x >> 3] & ~bit);
  }
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The colour at (x, y) from the top, through the colour table for palette images.
inline Rgb ColourAt(const PackedDib* dib, int x, int y) {
  if (GetDibBitCount(dib) == 24) {
    const uint8_t* p = DibRow(dib, GetDibHeight(dib) - 1 - y) + 3 * x;
    return {p[2], p[1], p[0]};
  }
  const RgbQuad q = GetDibColorTable(dib)[IndexAt(dib, x, y)];
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// A palette image of random indices and a random colour table.
inline DibPtr RandomPaletteDib(int width, int height, int bits, uint32_t seed) {
  DibPtr dib = CreateDib(width, height, bits);
  std::mt19937 rng(seed);
  RgbQuad* table = GetDibColorTable(dib.get());
  for (int i = 0; i < (1 << bits); ++i)
    table[i] = RgbQuad{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetIndex(dib.get(), x, y, int(rng() % (1u << bits)));
  return dib;
}

// A 24-bit image of a smooth gradient with some noise.
inline DibPtr PhotoLikeDib(int width, int height, uint32_t seed) {
  DibPtr dib = CreateDib(width, height, 24);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = DibRow(dib.get(), y);
    for (int x = 0; x < width; ++x, p += 3) {
      p[0] = uint8_t((x * 255 / width + rng() % 9) & 0xFF);
      p[1] = uint8_t((y * 255 / height + rng() % 9) & 0xFF);
      p[2] = uint8_t(((x + y) * 127 / (width + height) + 60 + rng() % 17) & 0xFF);
    }
  }
  return dib;
}

}  // namespace lentiva::test
