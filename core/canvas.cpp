// Filling, drawing onto and centring on canvases.
#include "core/canvas.h"

#include <algorithm>
#include <cstring>


namespace lentiva {

void FillDib(PackedDib* canvas, uint8_t red, uint8_t green, uint8_t blue) {
  if (!canvas || GetDibBitCount(canvas) != 24) return;
  const int w = GetDibWidth(canvas), h = GetDibHeight(canvas);
  if (h == 0) return;
  uint8_t* first = DibRow(canvas, 0);
  for (int x = 0; x < w; ++x) first[3 * x] = blue, first[3 * x + 1] = green, first[3 * x + 2] = red;
  for (int y = 1; y < h; ++y) std::memcpy(DibRow(canvas, y), first, 3 * size_t(w));
}

int DrawDibAt(PackedDib* canvas, const PackedDib* image, int x, int y) {
  if (!canvas || !image || GetDibBitCount(canvas) != 24) return 0;
  DibPtr converted;
  if (GetDibBitCount(image) != 24) {
    converted = ConvertDibTo24Bit(image);
    if (!converted) return 0;
    image = converted.get();
  }
  const int cw = GetDibWidth(canvas), ch = GetDibHeight(canvas);
  const int iw = GetDibWidth(image), ih = GetDibHeight(image);
  const int x0 = std::max(x, 0), x1 = int(std::min<int64_t>(cw, int64_t(x) + iw));
  const int y0 = std::max(y, 0), y1 = int(std::min<int64_t>(ch, int64_t(y) + ih));
  if (x0 >= x1 || y0 >= y1) return 1;
  for (int ty = y0; ty < y1; ++ty) {
    // Rows from the top of each image, stored from the bottom.
    const uint8_t* s = DibRow(image, ih - 1 - (ty - y)) + 3 * int64_t(x0 - x);
    std::memcpy(DibRow(canvas, ch - 1 - ty) + 3 * int64_t(x0), s, 3 * size_t(x1 - x0));
  }
  return 1;
}

DibPtr CenterDibOnCanvas(const PackedDib* image, int width, int height, int forceBlack, uint32_t background,
                         int sampling) {
  if (!image) return nullptr;
  DibPtr canvas = CreateDib(width, height, 24);
  if (!canvas) return nullptr;
  if (forceBlack != 1 && sampling != 2)
    FillDib(canvas.get(), uint8_t(background), uint8_t(background >> 8), uint8_t(background >> 16));
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  if (!DrawDibAt(canvas.get(), image, (width - w) / 2, (height - h) / 2)) return nullptr;
  return canvas;
}

}  // namespace lentiva
