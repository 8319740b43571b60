// Sharpening, edge detection and eye extraction on 24-bit images.
#include "core/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/resample_support.h"

namespace lentiva {

namespace {

// Int sets the width of the arithmetic, so one body serves both the 32-bit and the 64-bit case.
// The two images must be separate: each sum reads unsharpened neighbours, which writing in place
// would already have changed. Both sides must be at least 3.
template <class Int>
void SharpenRows(const PackedDib* dib, PackedDib* out, Int a, ProgressStop& progressStop) {
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  auto src = DibRows(dib);
  auto dst = DibRows(out);
  // The centre weight less eight neighbour weights leaves 256, so a flat area changes only by the
  // bias. With a = 64 and every byte 100 the result is (100 * 768 - 64 * 800 - 256) >> 8 = 99.
  const Int center = 256 + 8 * a, bias = 4 * a;
  ProgressSteps progress(progressStop, H - 1);
  // Counts the bytes of the inner pixels. For W = 5 this is 9, and k runs over bytes 3 to 11,
  // pixels 1 to 3; k - 3 and k + 3 are the same channel of the pixels on either side.
  const int64_t n = int64_t(W - 2) * 3;
  for (int y = 1; y < H - 1; ++y) {
    progress.At(y);
    const uint8_t* below = src[size_t(y - 1)];
    const uint8_t* row = src[size_t(y)];
    const uint8_t* above = src[size_t(y + 1)];
    uint8_t* d = dst[size_t(y)] + 3;
    for (int64_t k = 3; k < n + 3; ++k) {
      const Int sum = Int(below[k - 3]) + below[k] + below[k + 3] + row[k - 3] + row[k + 3] + above[k - 3] +
                      above[k] + above[k + 3];
      const Int v = (Int(row[k]) * center - a * sum - bias) >> 8;
      *d++ = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  }
}

// As24Bit leaves `converted` empty when the input itself can be used. Only then is a duplicate
// made; otherwise the fresh conversion is handed over. Either way the caller owns an image it may
// change in place.
DibPtr CopyAs24(const PackedDib* dib) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src) return nullptr;
  return converted ? std::move(converted) : DuplicateDib(src);
}

}  // namespace

// The duplicate supplies the header and the outer ring, and SharpenRows then overwrites the inner
// pixels while reading from the untouched input.
DibPtr SharpenDib(const PackedDib* dib, int strength, ProgressStop& progress) {
  if (!dib) return nullptr;
  DibPtr out = DuplicateDib(dib);
  // Below 3 pixels on a side there is no inner pixel, so the plain copy is already the result.
  if (!out || GetDibBitCount(dib) != 24 || GetDibWidth(dib) < 3 || GetDibHeight(dib) < 3) return out;
  // 32-bit sums hold every strength the dialogs offer; beyond that use 64 bits.
  if (strength >= -65536 && strength <= 65536)
    SharpenRows<int32_t>(dib, out.get(), strength, progress);
  else
    SharpenRows<int64_t>(dib, out.get(), strength, progress);
  return out;
}

// The offset of 256 makes negative differences usable as indices: differences of 3 and 4 are
// looked up at 259 * 512 + 260 and give 5.
const int32_t* GradientMagnitudeTable() {
  static std::once_flag once;
  static std::vector<int32_t> table;
  // Threads that arrive during the first call wait here until the table is full. It is not resized
  // afterwards, so the returned pointer stays valid.
  std::call_once(once, [] {
    table.resize(512 * 512);
    for (int i = 0; i < 512; ++i)
      for (int j = 0; j < 512; ++j) table[size_t(i) * 512 + size_t(j)] = int32_t(std::hypot(i - 256.0, j - 256.0));
  });
  return table.data();
}

// Marks a pixel when the 5 x 5 filter changes sign around it and the grey gradient there exceeds
// the threshold. The sign change places the line, and the gradient drops weak ones.
DibPtr DetectDibEdges(const PackedDib* dib, int threshold, ProgressStop& progressStop) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src) return nullptr;
  const int t = std::clamp(threshold, 1, 254);
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  DibPtr out = CreateDib(W, H, 24);
  if (!out) return nullptr;
  auto rows = DibRows(src);
  auto dst = DibRows(out.get());
  // White is the ground colour, so the code below only has to write black, and an image too small
  // for the 5 x 5 kernel comes back all white.
  for (auto* d : dst) std::memset(d, 255, size_t(W) * 3);
  if (W <= 4 || H <= 4) return out;

  std::vector<uint8_t> grey(static_cast<size_t>(W) * H);
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = rows[size_t(y)];
    uint8_t* g = grey.data() + size_t(y) * W;
    // Bytes lie in the order blue, green, red, hence the red weight on s[2]. The sum is truncated,
    // not rounded.
    for (int x = 0; x < W; ++x, s += 3) g[x] = uint8_t(0.299 * s[2] + 0.587 * s[1] + 0.114 * s[0]);
  }
  // The weights add up to 0, so an even area gives 0 and counts as neither sign.
  static constexpr int kKernel[5][5] = {{0, -1, -3, -1, 0},
                                        {-1, -2, 2, -2, -1},
                                        {-3, 2, 20, 2, -3},
                                        {-1, -2, 2, -2, -1},
                                        {0, -1, -3, -1, 0}};
  const int32_t* magnitude = GradientMagnitudeTable();
  // Filter values of the inner pixels; the rest stays 0, as the sign count wants.
  std::vector<int32_t> L(static_cast<size_t>(W) * H, 0);
  std::vector<int32_t> gradient(static_cast<size_t>(W) * H, 0);
  ProgressSteps progress(progressStop, H - 3);
  // Two pixels are left out on each side so that the kernel stays inside the image.
  for (int y = 2; y <= H - 3; ++y) {
    progress.At(y);
    for (int x = 2; x <= W - 3; ++x) {
      int32_t sum = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        const uint8_t* g = grey.data() + size_t(y + dy) * W + x;
        for (int dx = -2; dx <= 2; ++dx) sum += kKernel[dy + 2][dx + 2] * g[dx];
      }
      const size_t at = size_t(y) * W + size_t(x);
      L[at] = sum;
      // Differences of two grey bytes lie in -255..255, so the indices lie in 1..511 and stay
      // inside the table.
      const int gx = grey[at + 1] - grey[at - 1] + 256, gy = grey[at + W] - grey[at - W] + 256;
      gradient[at] = magnitude[size_t(gx) * 512 + size_t(gy)];
    }
  }
  // This needs a pass of its own: the sign test reads the filter value of the next row, which the
  // first pass has not yet computed when it is at row y.
  for (int y = 2; y <= H - 3; ++y) {
    uint8_t* d = dst[size_t(y)];
    for (int x = 2; x <= W - 3; ++x) {
      const size_t at = size_t(y) * W + size_t(x);
      const int32_t around[5] = {L[at], L[at - 1], L[at + 1], L[at - W], L[at + W]};
      int above = 0, below = 0;
      for (int32_t v : around) above += v > 0, below += v < 0;
      // The comparison is strict: a step from grey 100 to 110 across the pixel has gradient 10 and
      // is dropped at threshold 10.
      if (above && below && gradient[at] > t) std::memset(d + 3 * x, 0, 3);
    }
  }
  return out;
}

// The left eye is the red channel spread over all three. The other eye is one grey channel for
// layout 3, and the green and blue channels for other layouts.
DibPtr ExtractAnaglyphEye(const PackedDib* dib, int leftEye, int layout) {
  DibPtr out = CopyAs24(dib);
  if (!out) return nullptr;
  const int W = GetDibWidth(out.get()), H = GetDibHeight(out.get());
  auto rows = DibRows(out.get());
  int channel = 2;  // red
  bool greyOut = true;
  if (!leftEye) {
    // Samples every tenth pixel of every tenth row and takes the channel with the larger sum, blue
    // on a tie.
    if (layout == 3) {
      int64_t blue = 0, green = 0;
      for (int y = 0; y < H; y += 10)
        for (int x = 0; x < W; x += 10) blue += rows[size_t(y)][3 * x], green += rows[size_t(y)][3 * x + 1];
      channel = blue < green ? 1 : 0;
    } else {
      // Green and blue are kept and the red byte is replaced by green, which removes the other
      // eye's channel.
      greyOut = false;
    }
  }
  // `r` is a copy of the row pointer, so stepping it leaves `rows` alone. The chosen channel is
  // read before the three bytes are written.
  for (auto* r : rows) {
    for (int x = 0; x < W; ++x, r += 3) {
      if (greyOut)
        r[0] = r[1] = r[2] = r[channel];
      else
        r[2] = r[1];
    }
  }
  return out;
}

DibPtr ExtractInterlacedField(const PackedDib* dib, int oddRows) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src) return nullptr;
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  DibPtr out = CreateDib(W, H, 24);
  if (!out) return nullptr;
  auto s = DibRows(src);
  auto d = DibRows(out.get());
  const size_t n = size_t(W) * 3;
  auto copy = [&](int to, int from) { std::memcpy(d[size_t(to)], s[size_t(from)], n); };
  auto average = [&](int to, int a, int b) {
    // The sum is formed as int, so two bytes cannot overflow; the halving rounds down.
    for (size_t k = 0; k < n; ++k) d[size_t(to)][k] = uint8_t((s[size_t(a)][k] + s[size_t(b)][k]) >> 1);
  };
  // With six rows, the even field gives rows 0, (0+1 mean of 0 and 2), 2, mean of 2 and 4, 4, 4.
  // The odd field gives 1, mean of 1 and 3, 3, mean of 3 and 5, 5, 5. The test against H - 2 keeps
  // i + 2 inside the image.
  for (int i = 0; i < H; ++i) {
    const bool even = (i & 1) == 0;
    if (!oddRows) {
      if (even)
        copy(i, i);
      else if (i < H - 2)
        average(i, i - 1, i + 1);
      else
        copy(i, i - 1);
    } else {
      // A one-row image has no row below its first: its own row stands in.
      if (even)
        copy(i, i < H - 1 ? i + 1 : std::max(i - 1, 0));
      else if (i < H - 2)
        average(i, i, i + 2);
      else
        copy(i, i);
    }
  }
  return out;
}

}  // namespace lentiva
