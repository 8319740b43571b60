// Clone-brush masks: a distance from the brush centre by shape, flat inside
// the border and rising linearly to 255 at the edge.
#include "core/clone_brush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>


namespace lentiva {

CloneBrushSettings DecodeCloneBrushSetting(int value) {
  CloneBrushSettings s;
  s.cloneBrushShape = std::clamp(value % 10, int(Round), int(DiagonalLeft));
  s.cloneBrushBorder = std::clamp(value / 10 % 1000, 1, kCloneBrushMaxBorder);
  s.cloneBrushSize = std::clamp(value / 10000, 1, kCloneBrushMaxSize);
  return s;
}

int EncodeCloneBrushSetting(const CloneBrushSettings& s) {
  return s.cloneBrushSize * 10000 + s.cloneBrushBorder * 10 + s.cloneBrushShape;
}

GridSettings DecodeGridSetting(int value) {
  GridSettings g;
  g.gridVisible = value % 10 == 1 ? 1 : 0;
  g.gridVerticalLines = std::clamp(value / 10 % 1000, 1, kGridMaxLines);
  g.gridHorizontalLines = std::clamp(value / 10000, 1, kGridMaxLines);
  return g;
}

int EncodeGridSetting(const GridSettings& g) {
  return g.gridHorizontalLines * 10000 + g.gridVerticalLines * 10 + g.gridVisible;
}

DibPtr MakeCloneBrushMask(int zoomPercent, int shape, int size, int border) {
  shape = std::clamp(shape, int(Round), int(DiagonalLeft));
  size = std::clamp(size, 1, kCloneBrushMaxSize);
  border = std::clamp(border, 1, kCloneBrushMaxBorder);
  const int L = int(std::clamp<int64_t>(int64_t(zoomPercent) * size / 100, 1, kCloneBrushMaxSide));
  const int e = L / 2;
  const int k = e * border / 100;  // k <= e, so the divisor below is at least 1
  DibPtr mask = CreateDib(L, L, 8);
  if (!mask) return nullptr;
  RgbQuad* table = GetDibColorTable(mask.get());
  for (int i = 0; i < 256; ++i) table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  for (int r = 0; r < L; ++r) {
    uint8_t* row = DibRow(mask.get(), r);
    for (int i = 0; i < L; ++i) {
      const int dx = e - i, dy = e - r;
      int d = 0;
      switch (shape) {
        case Round: d = int(std::sqrt(double(dx) * dx + double(dy) * dy)); break;
        case Square: d = std::max(std::abs(dx), std::abs(dy)); break;
        case HorizontalLine: d = 5 * std::abs(dy); break;
        case VerticalLine: d = 5 * std::abs(dx); break;
        case DiagonalRight: d = 3 * std::abs(i - r); break;
        default: d = 3 * std::abs(L - r - i); break;
      }
      const int value = (d - k) * 255 / (e - k + 1);
      row[i] = uint8_t(std::clamp(value, 0, 255));
    }
  }
  return mask;
}

CloneBrushMasks& cloneBrush() {
  static CloneBrushMasks masks;
  return masks;
}

int RebuildCloneBrush(int shape, int size, int border, int zoomPercent) {
  CloneBrushMasks& m = cloneBrush();
  m.cloneBrushMask.reset();
  m.cloneBrushZoomedMask.reset();
  m.cloneBrushMask = MakeCloneBrushMask(100, shape, size, border);
  m.cloneBrushZoomedMask = MakeCloneBrushMask(zoomPercent, shape, size, border);
  return 0;
}

}  // namespace lentiva
