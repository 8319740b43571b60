// A photo-like 24-bit eye for the benchmarks: smooth gradients with a little
// noise, shifted by `shift` columns for the other eye.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"

namespace lentiva::bench {

inline DibPtr PhotoEye(int w, int h, int shift) {
  DibPtr dib = CreateDib(w, h, 24);
  uint32_t noise = 12345u + uint32_t(shift);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = DibRow(dib.get(), y);
    for (int x = 0; x < w; ++x, p += 3) {
      noise = noise * 1664525u + 1013904223u;
      const int n = int(noise >> 29);
      p[0] = uint8_t((x + shift) * 255 / w + n);
      p[1] = uint8_t(y * 255 / h + n);
      p[2] = uint8_t(((x + y) / 16) & 0xFF);
    }
  }
  return dib;
}

}  // namespace lentiva::bench
