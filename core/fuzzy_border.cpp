/*
 * Cuts a rectangle out of a 24-bit image and fades its edges into a colour. The two public
 * functions choose the rectangle and pass it to Fade, which turns a pixel's distances from the
 * edges into a value 0..255 with EdgeValue. That value indexes the table FuzzyAlphaTable derives
 * from FuzzyFadeCurve, and the entry found weighs the source against the colour. The source is
 * read, not changed, and the result is a new image.
 */
#include "core/fuzzy_border.h"

#include <algorithm>
#include <cmath>
#include <cstring>


namespace lentiva {
namespace {

// The opacity 0..255 of a pixel dx, dy from the nearest edges.
inline int EdgeValue(int dx, int dy, int r, int b) {
  int v;
  if (dx < r && dy < r) {
    // The arc's centre lies at r, r, so d is the depth inside the arc and negative beyond it. With
    // r = b = 30, pixel 0, 0 has d = -12.4 and gives 0, while pixel 20, 20 has d = 15.9 and gives
    // 134.
    const double d = r - std::sqrt(double(r - dx) * (r - dx) + double(r - dy) * (r - dy));
    // Without a width the corner is cut hard instead of dividing by zero.
    if (b <= 0) return d > 0 ? 255 : 0;
    const double scaled = d * 255.0 / b;
    v = scaled <= 0 ? 0 : scaled >= 255 ? 255 : int(scaled);
  } else {
    if (b <= 0) return 255;
    v = dx < b ? int(255LL * dx / b) : 255;
    if (dy < b) v = std::min(v, int(255LL * dy / b));
  }
  return std::clamp(v, 0, 255);
}

DibPtr Fade(const PackedDib* image, int x0, int y0, int w, int h, int width, int corner, uint32_t colour,
            int gradient, bool cornerOnly) {
  if (!image || GetDibBitCount(image) != 24 || w <= 0 || h <= 0) return nullptr;
  DibPtr result = CreateDib(w, h, 24);
  if (!result) return nullptr;
  const std::array<int, 256> A = FuzzyAlphaTable(gradient);
  const int cr = int(colour & 0xFF), cg = int((colour >> 8) & 0xFF), cb = int((colour >> 16) & 0xFF);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = DibRow(image, y0 + y) + 3 * int64_t(x0);
    uint8_t* d = DibRow(result.get(), y);
    // Rows count from the bottom of the picture, so the preview measures its top edge from row h -
    // 1.
    const int dy = cornerOnly ? h - 1 - y : (y < h / 2 ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const int dx = cornerOnly ? x : (x < w / 2 ? x : w - 1 - x);
      const int a = A[EdgeValue(dx, dy, corner, width)];
      d[3 * x] = uint8_t((a * s[3 * x] + (255 - a) * cb) / 255);
      d[3 * x + 1] = uint8_t((a * s[3 * x + 1] + (255 - a) * cg) / 255);
      d[3 * x + 2] = uint8_t((a * s[3 * x + 2] + (255 - a) * cr) / 255);
    }
  }
  return result;
}

}  // namespace

std::array<int, 256> FuzzyFadeCurve() {
  std::array<int, 256> c{};
  for (int j = 0; j <= 128; ++j) c[j] = j * j / 128;
  // From j = 245 on the quotient is 0 and the difference 256, which has to be held to 255.
  for (int j = 129; j < 256; ++j) c[j] = std::min(255, 256 - (256 - j) * (256 - j) / 128);
  return c;
}

std::array<int, 256> FuzzyAlphaTable(int gradient) {
  const std::array<int, 256> C = FuzzyFadeCurve();
  std::array<int, 256> a{};
  const int k = std::max(0, (100 - std::clamp(gradient, 0, 100)) * 255 / 100);
  // Gradient 0 gives k = 255, for which the division by 255 - k below would be by zero. At
  // gradient 50, k is 127 and v = 191 reads C[127] = 126.
  if (k >= 255) {
    a[255] = 255;
    return a;
  }
  for (int v = k; v < 256; ++v) a[v] = C[(v - k) * 255 / (255 - k)];
  return a;
}

DibPtr AddFuzzyBorder(const PackedDib* image, OverlapOrigins o, int isRightEye, const FuzzyBorderStyle& s) {
  if (!image) return nullptr;
  const int W = GetDibWidth(image), H = GetDibHeight(image);
  // Both eyes lose both offsets, so they come out the same size and differ in where they start.
  // With W = 1000, leftX = 20 and rightX = 0 both are 980 wide, the left from column 20, the right
  // from column 0.
  const int64_t w = int64_t(W) - o.rightX - o.leftX, h = int64_t(H) - o.rightY - o.leftY;
  const int x0 = isRightEye ? o.rightX : o.leftX, y0 = isRightEye ? o.rightY : o.leftY;
  if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > W || y0 + h > H) return nullptr;
  return Fade(image, x0, y0, int(w), int(h), s.fuzzyBorderWidth, s.fuzzyBorderCorner, s.fuzzyBorderColor,
              s.fuzzyBorderGradient, false);
}

DibPtr RenderFuzzyCornerPreview(const PackedDib* image, int width, int corner, uint32_t colour, int gradient) {
  if (!image) return nullptr;
  return Fade(image, 0, 0, GetDibWidth(image), GetDibHeight(image), width, corner, colour, gradient, true);
}

}  // namespace lentiva
