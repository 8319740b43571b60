/*
 * Converts points between an image and the view showing it, and shifts, masks or whitens whole
 * pictures. MapAdjustView works out scale, margins and scroll; ImageToView and ViewToImage only
 * apply that mapping, so it has to be computed again when the image, view or scroll position
 * changes. No state is kept between calls.
 */
#include "batch/multi_adjust.h"

#include <algorithm>
#include <cstring>

namespace lentiva {

AdjustMapping MapAdjustView(int w, int h, int vw, int vh, bool fullSize, int scrollX, int scrollY) {
  AdjustMapping m;
  m.fullSize = fullSize;
  // The default mapping keeps scale at 10000, so ViewToImage can still divide by it.
  if (w <= 0 || h <= 0 || vw <= 0 || vh <= 0) return m;
  if (fullSize) {
    m.scrollX = w > vw ? std::clamp(scrollX, 0, w - vw) : 0;
    m.scrollY = h > vh ? std::clamp(scrollY, 0, h - vh) : 0;
    // On each axis either the scroll or the margin is in use, never both.
    m.marginX = w > vw ? 0 : (vw - w) / 2;
    m.marginY = h > vh ? 0 : (vh - h) / 2;
    m.drawnWidth = std::min(w, vw);
    m.drawnHeight = std::min(h, vh);
    return m;
  }
  // The limiting side fills the view.
  const int64_t sx = int64_t(vw) * 10000 / w, sy = int64_t(vh) * 10000 / h;
  // An image of 4000 x 3000 in a view of 800 x 800 gives 2000 and 2666; the smaller wins, so 800 x
  // 600 is drawn with a top margin of 100. The lower limit of 1 keeps the division in ViewToImage
  // valid for huge images.
  m.scale = int(std::max<int64_t>(std::min(sx, sy), 1));
  m.drawnWidth = int(int64_t(w) * m.scale / 10000);
  m.drawnHeight = int(int64_t(h) * m.scale / 10000);
  m.marginX = (vw - m.drawnWidth) / 2;
  m.marginY = (vh - m.drawnHeight) / 2;
  return m;
}

ViewPoint ImageToView(const AdjustMapping& m, int x, int y) {
  if (m.fullSize) return {x - m.scrollX + m.marginX, y - m.scrollY + m.marginY};
  return {m.marginX + int(int64_t(x) * m.scale / 10000), m.marginY + int(int64_t(y) * m.scale / 10000)};
}

ViewPoint ViewToImage(const AdjustMapping& m, int x, int y, int w, int h) {
  ViewPoint p;
  if (m.fullSize) {
    p = {x - m.marginX + m.scrollX, y - m.marginY + m.scrollY};
  } else {
    p = {int(int64_t(x - m.marginX) * 10000 / m.scale), int(int64_t(y - m.marginY) * 10000 / m.scale)};
  }
  // A point in the margin lands on the nearest edge pixel.
  p.x = std::clamp(p.x, 0, std::max(w - 1, 0));
  p.y = std::clamp(p.y, 0, std::max(h - 1, 0));
  return p;
}

ViewPoint EntryShift(const std::vector<std::array<int, 2>>& points, int k) {
  if (k < 0 || size_t(k) >= points.size() || points.empty()) return {};
  // An x of 0 or less marks an entry without a point.
  if (points[0][0] <= 0 || points[size_t(k)][0] <= 0) return {};
  return {points[0][0] - points[size_t(k)][0], points[0][1] - points[size_t(k)][1]};
}

int StepEntry(int index, int count, int step) {
  if (count <= 0) return 0;
  // % keeps the sign in C++: from 0 back by one of 5 gives -1, and adding 5 makes it 4.
  return ((index + step) % count + count) % count;
}

int TestImageCount(int entries) { return std::clamp(entries, 0, kMaxAdjustTestImages); }

int NextTestImage(int index, int prepared) { return prepared <= 0 ? 0 : (index + 1) % prepared; }

DibPtr ShiftDib(const PackedDib* image, int dx, int dy) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = CreateDib(w, h, 24);
  if (!out) return nullptr;
  const int rowBytes = GetDibRowBytes(w, 24);
  std::memset(GetDibBits(out.get()), 0, size_t(rowBytes) * h);
  // Rows are stored from the bottom: a shift down by dy is a lower row index.
  for (int y = 0; y < h; ++y) {
    const int top = h - 1 - y;  // this row counted from the top
    // With h = 10 and dy = 2 the bottom row (top = 9) takes row 7 from the top.
    const int sourceTop = top - dy;
    if (sourceTop < 0 || sourceTop >= h) continue;
    const uint8_t* src = DibRow(image, h - 1 - sourceTop);
    uint8_t* dst = DibRow(out.get(), y);
    // With w = 10, dx = 3 fills columns 3 to 9 from source columns 0 to 6. A shift as wide as the
    // image leaves nothing to copy.
    const int x0 = std::max(0, dx), x1 = std::min(w, w + dx);
    if (x1 > x0) std::memcpy(dst + 3 * x0, src + 3 * (x0 - dx), size_t(x1 - x0) * 3);
  }
  return out;
}

// Both pictures have to be 24-bit, as three bytes are used for each pixel.
void BlackenMaskedPixels(PackedDib* target, const PackedDib* mask) {
  if (!target || !mask || GetDibWidth(target) != GetDibWidth(mask) || GetDibHeight(target) != GetDibHeight(mask))
    return;
  const int w = GetDibWidth(target), h = GetDibHeight(target);
  for (int y = 0; y < h; ++y) {
    uint8_t* t = DibRow(target, y);
    const uint8_t* m = DibRow(mask, y);
    for (int x = 0; x < w; ++x)
      if (m[3 * x] + m[3 * x + 1] + m[3 * x + 2] < 7) t[3 * x] = t[3 * x + 1] = t[3 * x + 2] = 0;
  }
}

int FillDibWhite(PackedDib* image) {
  if (!image) return 0;
  const int rowBytes = GetDibRowBytes(GetDibWidth(image), GetDibBitCount(image));
  std::memset(GetDibBits(image), 0xFF, size_t(rowBytes) * GetDibHeight(image));
  return rowBytes;
}

}  // namespace lentiva
