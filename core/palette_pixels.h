// Pixels of 1-, 4- and 8-bit rows: 1-bit pixels from the high bit of each
// byte, 4-bit pixels from the high nibble first.
#pragma once

#include <cstdint>

namespace lentiva {

inline int GetPaletteIndex(const uint8_t* row, int x, int bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
  return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// ORs the index into a zero-filled row.
inline void OrPaletteIndex(uint8_t* row, int x, int bits, uint8_t index) {
  if (bits == 8)
    row[x] = index;
  else if (bits == 4)
    row[x >> 1] |= (x & 1) ? index : uint8_t(index << 4);
  else if (index)
    row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

}  // namespace lentiva
