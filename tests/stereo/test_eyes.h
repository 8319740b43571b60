// Small eyes whose every pixel tells where it came from: blue = column,
// green = row (from the bottom), red = a tag naming the eye.
#pragma once

#include <cstdint>
#include <functional>

#include "core/packed_dib.h"

namespace lentiva::test {

struct Px {
  int r, g, b;
  bool operator==(const Px& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Px& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

inline Px At(const PackedDib* dib, int x, int y) {
  const uint8_t* p = DibRow(dib, y) + 3 * x;
  return {p[2], p[1], p[0]};
}

inline void Set(PackedDib* dib, int x, int y, Px v) {
  uint8_t* p = DibRow(dib, y) + 3 * x;
  p[0] = uint8_t(v.b), p[1] = uint8_t(v.g), p[2] = uint8_t(v.r);
}

inline DibPtr FilledEye(int w, int h, const std::function<Px(int, int)>& f) {
  DibPtr dib = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Set(dib.get(), x, y, f(x, y));
  return dib;
}

inline DibPtr TaggedEye(int w, int h, int tag) {
  return FilledEye(w, h, [tag](int x, int y) { return Px{tag, y, x}; });
}

inline DibPtr Uniform(int w, int h, Px v) {
  return FilledEye(w, h, [v](int, int) { return v; });
}

// Pixels that vary in every channel, for comparing two composers.
inline DibPtr NoiseEye(int w, int h, uint32_t seed) {
  return FilledEye(w, h, [seed](int x, int y) {
    uint32_t v = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (seed * 83492791u);
    v *= 2654435761u;
    return Px{int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF)};
  });
}

}  // namespace lentiva::test
