// Pieces shared by the resampling operations: the 64 KB product table of the
// bilinear sampling, row-pointer tables, step-wise progress and safe
// conversion of floating-point positions to fixed point.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"

namespace lentiva {

// Entry (a << 8) | b holds a x b / 255 (integer division), a and b in 0..255.
const uint8_t* ProductTable();

// One channel of a bilinear sample: c00 at the integer position, c10 its right
// neighbour, c01 the pixel in the row above, c11 the one above-right; fx, fy in 0..255.
inline uint8_t BilinearChannel(const uint8_t* P, unsigned c00, unsigned c10, unsigned c01, unsigned c11,
                               unsigned fx, unsigned fy) {
  const unsigned bottom = P[(c00 << 8) | (255 - fx)] + P[(c10 << 8) | fx];
  const unsigned top = P[(c01 << 8) | (255 - fx)] + P[(c11 << 8) | fx];
  return static_cast<uint8_t>(P[(bottom << 8) | (255 - fy)] + P[(top << 8) | fy]);
}

// Blue, green and red of one output pixel from the four 24-bit source pixels.
inline void BilinearPixel(const uint8_t* P, const uint8_t* p00, const uint8_t* p10, const uint8_t* p01,
                          const uint8_t* p11, unsigned fx, unsigned fy, uint8_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = BilinearChannel(P, p00[c], p10[c], p01[c], p11[c], fx, fy);
}

// Row start of every row of a 24-bit image, bottom row first.
template <class Dib, class Byte>
std::vector<Byte*> RowPointers(Dib* dib) {
  const int height = GetDibHeight(dib);
  const int64_t rowBytes = GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib));
  std::vector<Byte*> rows(static_cast<size_t>(height));
  Byte* bits = GetDibBits(dib);
  for (int y = 0; y < height; ++y) rows[size_t(y)] = bits + y * rowBytes;
  return rows;
}
inline std::vector<uint8_t*> DibRows(PackedDib* dib) { return RowPointers<PackedDib, uint8_t>(dib); }
inline std::vector<const uint8_t*> DibRows(const PackedDib* dib) {
  return RowPointers<const PackedDib, const uint8_t>(dib);
}

// Reports reading progress step * 100 / last whenever the percentage has grown;
// a one-step loop (last 0) counts as finished at its only step.
class ProgressSteps {
 public:
  ProgressSteps(ProgressStop& progress, int64_t last, bool enabled = true)
      : progress_(progress), last_(last > 0 ? last : 1), enabled_(enabled) {}
  void At(int64_t step) {
    if (!enabled_) return;
    const int64_t percent = step * 100 / last_;
    if (percent > shown_) {
      shown_ = percent;
      progress_.Progress(static_cast<int>(percent));
    }
  }

 private:
  ProgressStop& progress_;
  int64_t last_;
  int64_t shown_ = -1;
  bool enabled_;
};

// A position far outside any image: what a non-finite or absurd floating-point
// position becomes, so that the pixel simply has no source.
inline constexpr int64_t kNoPosition = -(int64_t(1) << 50);

// trunc(value), or kNoPosition when the value is not finite or far beyond any image.
inline int64_t TruncPosition(double value) {
  if (!std::isfinite(value) || std::fabs(value) > 1e15) return kNoPosition;
  return static_cast<int64_t>(value);
}

inline int32_t ClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// The 24-bit form of an image: the image itself when it is 24-bit already,
// else a converted copy held in `holder`; null when it cannot be converted.
const PackedDib* As24Bit(const PackedDib* dib, DibPtr& holder);

// String 2588 "Impossible de créer un BMP." (caption 2505): what the
// operations that could not create their drawing surface report.
StatusMessage CannotCreateBitmap();
inline void ReportCannotCreateBitmap(StatusSink& sink) { sink.Add(CannotCreateBitmap()); }

}  // namespace lentiva
