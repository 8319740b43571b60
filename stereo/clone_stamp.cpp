/*
 * Stamps the brush mask onto 24-bit view images in place. One walker turns the mask into image
 * positions, and each stamp function supplies the work for one pixel: drop positions outside the
 * images, flip the row, blend left into right. The anaglyph stamps then also rebuild the composed
 * pixel from the blended eye. Because the right image is overwritten, overlapping stamps build on
 * each other.
 */
#include "stereo/clone_stamp.h"

#include <cstring>

#include "stereo/eye_area.h"

namespace lentiva {
namespace {

bool Is24(const PackedDib* d) { return d && GetDibBitCount(d) == 24; }

// The weights add up to 255, so the result always fits a byte, and the division rounds down. With
// source 200, target 100 and m = 128 this gives 38200 / 255 = 149; a second stamp gives 174.
inline void Blend(const uint8_t* source, uint8_t* target, int m) {
  if (m == 0) {
    std::memcpy(target, source, 3);
  } else if (m != 255) {
    for (int b = 0; b < 3; ++b) target[b] = uint8_t((source[b] * (255 - m) + target[b] * m) / 255);
  }
}

// Calls visit(m, column, top-down row) for every mask pixel of the square
// centred on (x, y); mask rows are stored bottom-up like any image.
template <typename Visit>
void ForEachMaskPixel(const PackedDib* mask, int x, int y, Visit visit) {
  const int a = GetDibWidth(mask), rows = GetDibHeight(mask);
  // Half the width centres both directions, so the mask is expected to be square: a = 5 at x = 10
  // covers columns 8 to 12. Positions may be negative or past the image, so visitors must check
  // them; 64 bits keep the sums from overflowing.
  const int64_t left = int64_t(x) - a / 2, top = int64_t(y) - a / 2;
  for (int j = 0; j < rows; ++j) {
    const uint8_t* mrow = DibRow(mask, rows - 1 - j);
    for (int i = 0; i < a; ++i) visit(mrow[i], left + i, top + j);
  }
}

enum class Anaglyph { Gray, Color };

void StampAnaglyph(Anaglyph kindOf, PackedDib* composed, const PackedDib* left, PackedDib* right, int x, int y,
                   OverlapOrigins o, const PackedDib* mask, const AnaglyphParams& s) {
  if (!mask || GetDibBitCount(mask) != 8 || !Is24(composed) || !Is24(left) || !Is24(right)) return;
  const int kind = kindOf == Anaglyph::Gray ? s.grayKind : s.colorKind;
  // The rebuilding below knows just these kinds; for others nothing is touched, not even the right
  // eye.
  if (kindOf == Anaglyph::Gray ? (kind < 0 || kind > 2) : (kind < 0 || kind > 1)) return;
  const int cw = GetDibWidth(composed), ch = GetDibHeight(composed);
  const int lw = GetDibWidth(left), lh = GetDibHeight(left), rw = GetDibWidth(right), rh = GetDibHeight(right);
  auto tl = [&](int v) { return uint8_t(s.leftTone[size_t(v & 0xFF)]); };
  auto tr = [&](int v) { return uint8_t(s.rightTone[size_t(v & 0xFF)]); };
  ForEachMaskPixel(mask, x, y, [&](int m, int64_t col, int64_t topRow) {
    if (col < 0 || col >= cw || topRow < 0 || topRow >= ch) return;
    // With ch = 100, top row 0 becomes r = 99.
    const int64_t r = ch - 1 - topRow;  // from the bottom, as the origins count
    const int64_t lx = col + o.leftX, ly = r + o.leftY, rx = col + o.rightX, ry = r + o.rightY;
    if (lx < 0 || lx >= lw || ly < 0 || ly >= lh || rx < 0 || rx >= rw || ry < 0 || ry >= rh) return;
    const uint8_t* L = DibRow(left, int(ly)) + 3 * lx;
    uint8_t* R = DibRow(right, int(ry)) + 3 * rx;
    // Must come before the composed pixel is made, since its green and blue are read from the
    // blended R.
    Blend(L, R, m);
    uint8_t* C = DibRow(composed, int(r)) + 3 * col;
    if (kindOf == Anaglyph::Gray) {
      const int g = tr(GreyOf(R));
      C[2] = tl(GreyOf(L));
      // Kind 0 puts the right eye's grey in both green and blue, kind 1 in green alone, kind 2 in
      // blue alone.
      C[1] = kind == 0 || kind == 1 ? uint8_t(g) : 0;
      C[0] = kind == 0 || kind == 2 ? uint8_t(g) : 0;
    } else {
      C[0] = tr(R[0]);
      C[1] = tr(R[1]);
      // Kind 1 differs just in red, taken from the left pixel's grey instead of its red byte.
      C[2] = kind == 0 ? tl(L[2]) : tl(GreyOf(L));
    }
  });
}

}  // namespace

void StampClonePreview(const PackedDib* left, PackedDib* right, int x, int y, const PackedDib* mask) {
  if (!mask || GetDibBitCount(mask) != 8 || !Is24(left) || !Is24(right)) return;
  const int w = GetDibWidth(right), h = GetDibHeight(right);
  // Equal sizes let one column and row address both images, so a single bounds check covers them.
  if (GetDibWidth(left) != w || GetDibHeight(left) != h) return;
  ForEachMaskPixel(mask, x, y, [&](int m, int64_t col, int64_t topRow) {
    if (col < 0 || col >= w || topRow < 0 || topRow >= h) return;
    const int row = int(h - 1 - topRow);
    Blend(DibRow(left, row) + 3 * col, DibRow(right, row) + 3 * col, m);
  });
}

void StampClonePreviewGrayAnaglyph(PackedDib* composed, const PackedDib* left, PackedDib* right, int x, int y,
                                   OverlapOrigins origins, const PackedDib* mask, const AnaglyphParams& params) {
  StampAnaglyph(Anaglyph::Gray, composed, left, right, x, y, origins, mask, params);
}

void StampClonePreviewColorAnaglyph(PackedDib* composed, const PackedDib* left, PackedDib* right, int x, int y,
                                    OverlapOrigins origins, const PackedDib* mask, const AnaglyphParams& params) {
  StampAnaglyph(Anaglyph::Color, composed, left, right, x, y, origins, mask, params);
}

}  // namespace lentiva
