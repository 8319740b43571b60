// What every two-eye composer needs first: both eyes as 24-bit images of the
// same size, the start of the common area in each and its size, and a result
// image whose every row the composer writes.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"
#include "stereo/display_mode.h"

namespace lentiva {

// Rows of the common area of one eye, counted from its bottom row.
struct EyeArea {
  const uint8_t* bits = nullptr;
  int64_t stride = 0;
  int x0 = 0, y0 = 0;
  const uint8_t* Row(int y) const { return bits + (int64_t(y0) + y) * stride + 3 * int64_t(x0); }
};

// Pixels of a 24-bit result, counted from its bottom row.
struct ResultRows {
  uint8_t* bits = nullptr;
  int64_t stride = 0;
  uint8_t* Row(int y) const { return bits + int64_t(y) * stride; }
};

class EyePair {
 public:
  // False when an eye is missing, the eyes differ in size, an origin is
  // negative or the common area is empty. Eyes of 8 bits per pixel or fewer
  // are converted to 24 bits when convertLowDepth is set, refused otherwise.
  bool Prepare(const PackedDib* left, const PackedDib* right, const OverlapOrigins& origins, bool convertLowDepth);

  EyeArea left, right;
  int W = 0, H = 0;
  int eyeWidth = 0, eyeHeight = 0;

 private:
  DibPtr leftCopy_, rightCopy_;
};

// A 24-bit image whose pixels the caller writes in full; the row padding and
// the spare bytes after the rows are zero. Null when memory runs out or a
// side is out of range.
DibPtr NewImage24(int width, int height);
inline ResultRows RowsOf(PackedDib* dib) { return {GetDibBits(dib), GetDibRowBytes(GetDibWidth(dib), 24)}; }
inline EyeArea AreaOf(const PackedDib* dib, int x0 = 0, int y0 = 0) {
  return {GetDibBits(dib), GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib)), x0, y0};
}

// trunc(0.299 R + 0.587 G + 0.114 B) in double precision, of a pixel stored B, G, R.
inline int GreyOf(const uint8_t* bgr) {
  return int(0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]);
}
inline int GreyOf(int r, int g, int b) { return int(0.299 * r + 0.587 * g + 0.114 * b); }
inline int ClampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

}  // namespace lentiva
