/*
 * Builds the upright picture by walking the output pixels and computing, for each, the source
 * pixel it comes from, so each output pixel is written once and the source stays untouched.
 */
#include "formats/jpeg_orientation.h"

#include <cstring>

namespace lentiva {

DibPtr ApplyJpegOrientation(const PackedDib* dib, int orientation) {
  if (!dib || orientation < 2 || orientation > 8 || GetDibBitCount(dib) != 24) return nullptr;
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  const bool swapsSides = orientation >= 5;
  const int outW = swapsSides ? h : w, outH = swapsSides ? w : h;
  DibPtr out = CreateDib(outW, outH, 24);
  if (!out) return nullptr;
  // Coordinates count from the top-left corner; rows are stored bottom-up.
  for (int y = 0; y < outH; ++y) {
    uint8_t* dst = DibRow(out.get(), outH - 1 - y);
    for (int x = 0; x < outW; ++x) {
      int sx = 0, sy = 0;
      switch (orientation) {
        case 2: sx = w - 1 - x; sy = y; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sx = x; sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        // A clockwise quarter turn: with w = 4 and h = 3 the output is 3 x 4, and its top-left
        // pixel (0, 0) reads sx = 0, sy = 2, the source's bottom-left.
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::memcpy(dst + 3 * x, DibRow(dib, h - 1 - sy) + 3 * sx, 3);
    }
  }
  return out;
}

}  // namespace lentiva
