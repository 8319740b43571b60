// Images with coloured quadrants for the stereo layout tests, and reading
// colours by picture position (row 0 at the top).
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva::test {

enum Colour : char { Red = 'r', Green = 'g', Blue = 'b', White = 'w', Yellow = 'y', Other = '?' };

inline void SetPixel(PackedDib* dib, int x, int yTop, int r, int g, int b) {
  uint8_t* p = DibRow(dib, GetDibHeight(dib) - 1 - yTop) + 3 * x;
  p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
}

inline void SetColour(PackedDib* dib, int x, int yTop, Colour c) {
  switch (c) {
    case Red: SetPixel(dib, x, yTop, 255, 0, 0); break;
    case Green: SetPixel(dib, x, yTop, 0, 255, 0); break;
    case Blue: SetPixel(dib, x, yTop, 0, 0, 255); break;
    case White: SetPixel(dib, x, yTop, 255, 255, 255); break;
    case Yellow: SetPixel(dib, x, yTop, 255, 255, 0); break;
    default: break;
  }
}

inline Colour ColourAtTop(const PackedDib* dib, int x, int yTop) {
  const uint8_t* p = DibRow(dib, GetDibHeight(dib) - 1 - yTop) + 3 * x;
  const int b = p[0], g = p[1], r = p[2];
  auto on = [](int v) { return v > 200; };
  auto off = [](int v) { return v < 55; };
  if (on(r) && off(g) && off(b)) return Red;
  if (off(r) && on(g) && off(b)) return Green;
  if (off(r) && off(g) && on(b)) return Blue;
  if (on(r) && on(g) && on(b)) return White;
  if (on(r) && on(g) && off(b)) return Yellow;
  return Other;
}

// Top-left red, top-right green, bottom-left blue, bottom-right white, split at
// W/2 and H/2 (top-down); columns from `yellowFrom` on are yellow.
inline DibPtr MakeQuadrants(int width, int height, int yellowFrom = 1 << 30) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool leftHalf = x < width / 2, top = y < height / 2;
      SetColour(dib.get(), x, y, x >= yellowFrom ? Yellow : top ? (leftHalf ? Red : Green) : (leftHalf ? Blue : White));
    }
  return dib;
}

// The colours of the top-left, top-right, bottom-left and bottom-right pixels.
inline std::string Corners(const PackedDib* dib) {
  if (!dib) return "none";
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  return {char(ColourAtTop(dib, 0, 0)), char(ColourAtTop(dib, w - 1, 0)), char(ColourAtTop(dib, 0, h - 1)),
          char(ColourAtTop(dib, w - 1, h - 1))};
}

}  // namespace lentiva::test
