// What every two-eye composer needs first: both eyes as 24-bit images of the
// same size, the start of the common area in each and its size, and a result
// image whose every row the composer writes.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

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

// A plain 40-byte header of a 24-bit width x height image without a colour table.
void WriteHeader24(BitmapInfoHeader* header, int width, int height);

// A 24-bit image whose pixels the caller writes in full; the row padding and
// the spare bytes after the rows are zero. Null when memory runs out or a
// side is out of range.
DibPtr NewImage24(int width, int height);
inline ResultRows RowsOf(PackedDib* dib) { return {GetDibBits(dib), GetDibRowBytes(GetDibWidth(dib), 24)}; }
inline EyeArea AreaOf(const PackedDib* dib, int x0 = 0, int y0 = 0) {
  return {GetDibBits(dib), GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib)), x0, y0};
}

// Where a composition exists only to be encoded: the composer that builds the
// final image row by row hands a row maker to the calling thread's armed sink
// in place of allocating the whole image (and then returns none), so that the
// encoder takes the rows in bands as it needs them.
using RowMaker = std::function<void(int y, uint8_t* out)>;  // y from the bottom row
struct RowSink {
  std::function<bool(int width, int height, const RowMaker& row)> take;
  bool used = false;  // a composer handed its rows over
  bool ok = false;    // what take returned
};
RowSink*& ArmedRowSink();
// Arms a sink for the one composer call in its scope.
class ScopedRowSink {
 public:
  explicit ScopedRowSink(RowSink* sink) : saved_(std::exchange(ArmedRowSink(), sink)) {}
  ~ScopedRowSink() { ArmedRowSink() = saved_; }
  ScopedRowSink(const ScopedRowSink&) = delete;
  ScopedRowSink& operator=(const ScopedRowSink&) = delete;

 private:
  RowSink* saved_;
};
// Gives the rows to the armed sink, if any (disarming it): true when it took them.
inline bool HandRowsToSink(int width, int height, const RowMaker& row) {
  RowSink* sink = std::exchange(ArmedRowSink(), nullptr);
  if (!sink) return false;
  sink->used = true;
  sink->ok = sink->take(width, height, row);
  return true;
}

// Composes a W x H result row by row: row(eyes, y, out) writes output row y
// (from the bottom). None when the eyes cannot be prepared or memory runs out.
template <class RowFn>
DibPtr ComposeRows(const PackedDib* left, const PackedDib* right, const OverlapOrigins& origins,
                   bool convertLowDepth, RowFn row) {
  EyePair eyes;
  if (!eyes.Prepare(left, right, origins, convertLowDepth)) return nullptr;
  if (HandRowsToSink(eyes.W, eyes.H, [&](int y, uint8_t* d) { row(eyes, y, d); })) return nullptr;
  DibPtr out = NewImage24(eyes.W, eyes.H);
  if (!out) return nullptr;
  const ResultRows rows = RowsOf(out.get());
  for (int y = 0; y < eyes.H; ++y) row(eyes, y, rows.Row(y));
  return out;
}

// Composes a W x H result pixel by pixel: pixel(L, R, out), each pointing at B, G, R.
template <class PixelFn>
DibPtr ComposeEachPixel(const PackedDib* left, const PackedDib* right, const OverlapOrigins& origins,
                        bool convertLowDepth, PixelFn pixel) {
  return ComposeRows(left, right, origins, convertLowDepth, [&](const EyePair& e, int y, uint8_t* d) {
    const uint8_t* l = e.left.Row(y);
    const uint8_t* r = e.right.Row(y);
    for (int x = 0; x < e.W; ++x, l += 3, r += 3, d += 3) pixel(l, r, d);
  });
}

// trunc(0.299 R + 0.587 G + 0.114 B) in double precision, of a pixel stored B, G, R.
inline int GreyOf(const uint8_t* bgr) {
  return int(0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]);
}
inline int GreyOf(int r, int g, int b) { return int(0.299 * r + 0.587 * g + 0.114 * b); }
inline int ClampByte(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : int(v); }

}  // namespace lentiva
