/*
 * Builds the disc by walking the target pixels and fetching a source pixel for each, so the disc
 * gets no holes from stretching. ChordScale turns an offset from the centre into a fraction of the
 * half chord, which is then scaled to the source's half width or height.
 */
#include "core/disc_map.h"

#include <cmath>
#include <cstring>

#include "core/progress.h"

namespace lentiva {

// With a = 3, b = 2, c = 5 the half chord is 4 and the result 0.5.
double ChordScale(double a, double b, double c) {
  if (b == 0) return 0;
  const double root = std::sqrt(c * c - a * a);
  if (!(root > 0)) return std::copysign(INFINITY, b);  // the rim: outside any valid source column
  return b / root;
}

DibPtr MapDibToDisc(const PackedDib* image, ProgressStop& progress) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int W = GetDibWidth(image), H = GetDibHeight(image);
  if (W == 0 || H == 0) return nullptr;
  // For H = 100 the margin is 10 and the canvas 120 x 100.
  const int margin = H / 10;
  DibPtr result = CreateDib(H + 2 * margin, H, 24);
  if (!result) return nullptr;
  const double R = (H - 1) / 2.0, Cx = (W - 1) / 2.0;
  int reported = 0;
  // A truncation that gives no valid integer counts as outside.
  auto toIndex = [](double v) -> int64_t { return std::isfinite(v) && std::fabs(v) < 1e15 ? int64_t(v) : -1; };
  for (int i = 0; i < H; ++i) {
    const int percent = int(int64_t(i) * 100 / H);
    if (percent > reported) {
      reported = percent;
      progress.Progress(percent);
    }
    uint8_t* d = DibRow(result.get(), i);
    for (int j = 0; j < H; ++j) {
      const double dx = j - R, dy = i - R;
      if (std::sqrt(dx * dx + dy * dy) > R) continue;
      // The column scale depends on the row's distance from the centre, and the row scale on the
      // column's.
      const int64_t sx = toIndex(Cx + Cx * ChordScale(dy, dx, R));
      const int64_t sy = toIndex(R + R * ChordScale(dx, dy, R));
      if (sx >= 0 && sx < W - 1 && sy >= 0 && sy < H - 1)
        std::memcpy(d + 3 * int64_t(margin + j), DibRow(image, int(sy)) + 3 * sx, 3);
    }
  }
  return result;
}

}  // namespace lentiva
