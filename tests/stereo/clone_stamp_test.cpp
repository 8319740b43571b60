// The clone brush's preview stamps: the blend by mask value, the square's
// place, the anaglyph recomposition of each kind, and the bounds of all
// three images.
#include <gtest/gtest.h>

#include <cstring>

#include "stereo/clone_stamp.h"

namespace lentiva {
namespace {

DibPtr Filled(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  DibPtr d = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = DibRow(d.get(), y) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return d;
}

// A 3 x 3 mask with the given value everywhere.
DibPtr Mask(uint8_t value, int side = 3) {
  DibPtr m = CreateDib(side, side, 8);
  for (int y = 0; y < side; ++y) std::memset(DibRow(m.get(), y), value, size_t(side));
  return m;
}

// Top-down pixel (x, y).
const uint8_t* At(const PackedDib* d, int x, int y) { return DibRow(d, GetDibHeight(d) - 1 - y) + 3 * x; }

TEST(CloneStamp, BlendsByMaskValueInsideTheSquareOnly) {
  struct Case {
    uint8_t m;
    int expected;  // of 200 (left) over 100 (right)
  } cases[] = {{0, 200}, {128, (200 * 127 + 100 * 128) / 255}, {255, 100}};
  for (const Case& k : cases) {
    DibPtr left = Filled(10, 8, 200, 200, 200), right = Filled(10, 8, 100, 100, 100);
    DibPtr mask = Mask(k.m);
    StampClonePreview(left.get(), right.get(), 5, 4, mask.get());
    EXPECT_EQ(At(right.get(), 5, 4)[0], k.expected) << int(k.m);
    EXPECT_EQ(At(right.get(), 4, 3)[2], k.expected);  // top-left of the square
    EXPECT_EQ(At(right.get(), 6, 5)[1], k.expected);
    EXPECT_EQ(At(right.get(), 7, 4)[0], 100);  // outside
    EXPECT_EQ(At(right.get(), 5, 6)[0], 100);
  }
  // At a corner only the part inside changes; other sizes change nothing.
  DibPtr left = Filled(10, 8, 200, 200, 200), right = Filled(10, 8, 100, 100, 100), mask = Mask(0, 9);
  StampClonePreview(left.get(), right.get(), 0, 0, mask.get());
  EXPECT_EQ(At(right.get(), 0, 0)[0], 200);
  EXPECT_EQ(At(right.get(), 4, 4)[0], 200);
  EXPECT_EQ(At(right.get(), 5, 0)[0], 100);
  DibPtr small = Filled(4, 4, 0, 0, 0);
  StampClonePreview(left.get(), small.get(), 1, 1, mask.get());
  EXPECT_EQ(At(small.get(), 1, 1)[0], 0);
}

TEST(CloneStamp, AnaglyphStampsRecomposeByKind) {
  AnaglyphParams s;
  for (int i = 0; i < 256; ++i) s.leftTone[size_t(i)] = i, s.rightTone[size_t(i)] = 255 - i;
  // Left (B, G, R) = (10, 20, 30): luma int(0.299*30 + 0.587*20 + 0.114*10) = 21.
  const int luma = 21;
  struct Case {
    bool gray;
    int kind;
    int blue, green, red;  // of the composed pixel after a full copy
    bool changed;
  } cases[] = {
      {true, 0, 255 - luma, 255 - luma, luma, true},
      {true, 1, 0, 255 - luma, luma, true},
      {true, 2, 255 - luma, 0, luma, true},
      {true, 3, 7, 7, 7, false},
      {false, 0, 245, 235, 30, true},
      {false, 1, 245, 235, luma, true},
      {false, 2, 7, 7, 7, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << (k.gray ? "grey " : "colour ") << k.kind);
    (k.gray ? s.grayKind : s.colorKind) = k.kind;
    // Eyes of 12 x 10, common area 8 x 6 from (2, 1) in the left and (1, 3) in the right (rows from the bottom).
    DibPtr left = Filled(12, 10, 10, 20, 30), right = Filled(12, 10, 90, 90, 90), composed = Filled(8, 6, 7, 7, 7);
    OverlapOrigins o{1, 3, 2, 1};
    DibPtr mask = Mask(0, 1);
    (k.gray ? StampClonePreviewGrayAnaglyph : StampClonePreviewColorAnaglyph)(composed.get(), left.get(), right.get(),
                                                                             3, 2, o, mask.get(), s);
    const uint8_t* c = At(composed.get(), 3, 2);
    EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{k.blue, k.green, k.red}));
    // Composed row 2 from the top is row 3 from the bottom: right pixel (4, 6), left (5, 4).
    EXPECT_EQ(DibRow(right.get(), 6)[3 * 4], k.changed ? 10 : 90);
    EXPECT_EQ(DibRow(right.get(), 5)[3 * 4], 90);
  }
  // A position outside any of the three images changes nothing.
  s.grayKind = 0;
  DibPtr left = Filled(4, 4, 10, 20, 30), right = Filled(12, 10, 90, 90, 90), composed = Filled(8, 6, 7, 7, 7);
  DibPtr mask = Mask(0, 1);
  StampClonePreviewGrayAnaglyph(composed.get(), left.get(), right.get(), 6, 1, OverlapOrigins{1, 3, 2, 1}, mask.get(), s);
  EXPECT_EQ(At(composed.get(), 6, 1)[0], 7);
}

}  // namespace
}  // namespace lentiva
