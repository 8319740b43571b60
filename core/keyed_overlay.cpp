/*
 * Scales one 24-bit image onto another by stepping through the overlay in fixed point with 14
 * fraction bits, one step per base pixel. Each row settles its two overlay rows and the vertical
 * weight, then the pixels blend four overlay neighbours with products from a shared table filled
 * on first use. Neighbours of the key colour are swapped for the base pixel before the blend.
 */
#include "core/keyed_overlay.h"

#include <array>
#include <cstring>
#include <mutex>


namespace lentiva {
namespace {

// P[a][b] = a x b / 255, built once.
const std::array<std::array<uint8_t, 256>, 256>& ProductTable() {
  static std::array<std::array<uint8_t, 256>, 256> table;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) table[a][b] = uint8_t(a * b / 255);
  });
  return table;
}

// Rounds down, as an arithmetic shift does.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

DibPtr OverlayDibKeyed(const PackedDib* base, const PackedDib* overlay, int keepAspect,
                       const std::array<int, 3>& key) {
  if (!base || !overlay || GetDibBitCount(base) != 24 || GetDibBitCount(overlay) != 24) return nullptr;
  const int bw = GetDibWidth(base), bh = GetDibHeight(base), ow = GetDibWidth(overlay), oh = GetDibHeight(overlay);
  if (bw == 0 || bh == 0 || ow == 0 || oh == 0) return nullptr;
  DibPtr result = CreateDib(bw, bh, 24);
  if (!result) return nullptr;
  const auto& P = ProductTable();
  // With a base 200 wide and an overlay 100 wide the step is 8192, so x = 3 gives xs = 24576:
  // column 1 with fx = 128, about halfway to column 2.
  const int64_t xstep = int64_t(ow) * 16384 / bw;
  int64_t sh = keepAspect ? int64_t(bw) * oh / ow : bh;
  if (sh <= 0) sh = 1;  // a very flat overlay still maps onto one row
  const int64_t ystep = int64_t(oh) * 16384 / sh;
  // A 400 x 300 base and a 200 x 100 overlay with keepAspect give sh = 200 and a start 50 steps
  // below zero, so row 50 is the first on the overlay. When sh exceeds bh the start is positive
  // and both ends are cropped.
  const int64_t ys0 = -((int64_t(bh) - sh) / 2) * ystep;
  auto isKey = [&](const uint8_t* p) { return p[2] == key[0] && p[1] == key[1] && p[0] == key[2]; };
  for (int r = 0; r < bh; ++r) {
    const int64_t ys = ys0 + r * ystep;
    // Plain division would round a small negative ys up to row 0; FloorDiv gives -1, which
    // rowInside turns down.
    const int64_t sy = FloorDiv(ys, 16384);
    const int fy = int(FloorDiv(ys, 64) & 0xFF);
    const uint8_t* brow = DibRow(base, r);
    uint8_t* drow = DibRow(result.get(), r);
    const bool rowInside = sy >= 0 && sy < oh - 1;
    const uint8_t* o0 = rowInside ? DibRow(overlay, int(sy)) : nullptr;
    const uint8_t* o1 = rowInside ? DibRow(overlay, int(sy + 1)) : nullptr;
    for (int x = 0; x < bw; ++x) {
      const int64_t xs = x * xstep;
      const int64_t sx = xs / 16384;
      const int fx = int((xs / 64) & 0xFF);
      const uint8_t* b = brow + 3 * x;
      uint8_t* d = drow + 3 * x;
      if (rowInside && sx < ow - 1) {
        const uint8_t* p00 = o0 + 3 * sx;
        const uint8_t* p10 = p00 + 3;
        const uint8_t* p01 = o1 + 3 * sx;
        const uint8_t* p11 = p01 + 3;
        // A swapped neighbour keeps its weight, so the overlay fades into the base at key edges
        // without a fringe of the key colour.
        if (isKey(p00)) p00 = b;
        if (isKey(p10)) p10 = b;
        if (isKey(p01)) p01 = b;
        if (isKey(p11)) p11 = b;
        for (int c = 0; c < 3; ++c) {
          const int top = P[p00[c]][255 - fx] + P[p10[c]][fx];
          const int bottom = P[p01[c]][255 - fx] + P[p11[c]][fx];
          d[c] = uint8_t(P[std::min(top, 255)][255 - fy] + P[std::min(bottom, 255)][fy]);
        }
      } else if (rowInside) {
        std::memcpy(d, o0 + 3 * int64_t(ow - 1), 3);
      } else {
        std::memcpy(d, b, 3);
      }
    }
  }
  return result;
}

}  // namespace lentiva
