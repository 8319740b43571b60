// Small 24-bit images made in code for the image-operation tests, and the
// progress they report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva::test {

using Bgr = std::array<uint8_t, 3>;

// A 24-bit image whose pixel (x, y), y counted from the bottom row, is f(x, y).
inline DibPtr MakeImage(int width, int height, const std::function<Bgr(int, int)>& f) {
  DibPtr dib = CreateDib(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bgr p = f(x, y);
      uint8_t* d = DibRow(dib.get(), y) + 3 * x;
      d[0] = p[0], d[1] = p[1], d[2] = p[2];
    }
  return dib;
}

inline DibPtr MakeGrey(int width, int height, const std::function<int(int, int)>& f) {
  return MakeImage(width, height, [&](int x, int y) {
    const auto v = uint8_t(f(x, y));
    return Bgr{v, v, v};
  });
}

// A pattern that differs between neighbouring pixels and channels.
inline DibPtr MakePattern(int width, int height) {
  return MakeImage(width, height, [](int x, int y) {
    return Bgr{uint8_t(x * 37 + y * 11), uint8_t(x * 5 + y * 71 + 3), uint8_t(x * y + 17)};
  });
}

inline Bgr PixelAt(const PackedDib* dib, int x, int y) {
  const uint8_t* p = DibRow(dib, y) + 3 * x;
  return {p[0], p[1], p[2]};
}

inline int BlueAt(const PackedDib* dib, int x, int y) { return DibRow(dib, y)[3 * x]; }

// Records the percentages an operation reports.
struct ProgressRecorder : ProgressStop {
  std::vector<int> reports;
  void Progress(int percent, ProgressPhase) override { reports.push_back(percent); }
  // Some reports, each above the one before, the last `last`.
  void ExpectRisingTo(int last) const {
    ASSERT_FALSE(reports.empty());
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i], reports[i - 1]);
    EXPECT_EQ(reports.back(), last);
  }
};

}  // namespace lentiva::test
