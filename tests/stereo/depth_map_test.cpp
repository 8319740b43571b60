#include "stereo/depth_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "stereo/vision_library.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// Grey noise, the right eye showing each picture row r moved left by its
// disparity: 5 px at the top rising to 20 px at the bottom.
struct SlopePair {
  static constexpr int w = 160, h = 96;
  DibPtr left, right;
  static int Disparity(int row) { return 5 + row * 16 / h; }
  SlopePair() {
    std::mt19937 rng(4);
    std::vector<int> noise(size_t(w + 40) * h);
    for (int& v : noise) v = int(rng() % 256);
    auto at = [&](int x, int row) { return noise[size_t(row) * (w + 40) + x]; };
    left = test::FilledEye(w, h, [&](int x, int y) {
      const int v = at(x, h - 1 - y);
      return test::Px{v, v, v};
    });
    right = test::FilledEye(w, h, [&](int x, int y) {
      const int row = h - 1 - y;
      const int v = at(x + Disparity(row), row);
      return test::Px{v, v, v};
    });
  }
};

int Grey(const PackedDib* dib, int x, int row) { return test::At(dib, x, GetDibHeight(dib) - 1 - row).g; }

int MedianOfRow(const PackedDib* dib, int row, int fromX) {
  std::vector<int> v;
  for (int x = fromX; x < GetDibWidth(dib); ++x) v.push_back(Grey(dib, x, row));
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

TEST(DepthMap, DisparitiesOfASlopeAreFound) {
  SlopePair p;
  std::vector<uint8_t> l(size_t(p.w) * p.h), r(l.size());
  for (int row = 0; row < p.h; ++row)
    for (int x = 0; x < p.w; ++x) {
      l[size_t(row) * p.w + x] = uint8_t(Grey(p.left.get(), x, row));
      r[size_t(row) * p.w + x] = uint8_t(Grey(p.right.get(), x, row));
    }
  // The right eye shows each point further left: left x matches right x - d.
  const std::vector<uint8_t> d = FindStereoCorrespondence(l.data(), r.data(), p.w, p.h, p.w, {});
  int right = 0, total = 0;
  for (int row = 0; row < p.h; ++row)
    for (int x = 30; x < p.w; ++x, ++total) right += d[size_t(row) * p.w + x] == SlopePair::Disparity(row) * 255 / 50;
  EXPECT_GT(right, total * 9 / 10);
  // Left of the disparity the left eye's pixels are not in the right eye: occluded, 0.
  EXPECT_EQ(d[size_t(p.h - 1) * p.w + 2], 0);
}

TEST(DepthMap, NearIsDarkAndOcclusionsBlack) {
  SlopePair p;
  DibPtr map = MakeDepthMap(p.left.get(), p.right.get(), NoProgress()).map;
  ASSERT_TRUE(map);
  EXPECT_EQ(GetDibBitCount(map.get()), 24);
  EXPECT_EQ(GetDibWidth(map.get()), p.w);
  // Grey falls as the disparity rises down the picture; the nearest rows are black.
  int previous = 256;
  for (int row = 8; row < p.h - 6; row += 12) {
    const int g = MedianOfRow(map.get(), row, 30);
    EXPECT_LE(g, previous) << "row " << row;
    previous = g;
  }
  EXPECT_GT(MedianOfRow(map.get(), 2, 30), MedianOfRow(map.get(), p.h / 2, 30));
  EXPECT_EQ(MedianOfRow(map.get(), p.h - 1, 30), 0);
  EXPECT_EQ(Grey(map.get(), 2, p.h - 1), 0) << "occluded";
}

TEST(DepthMap, FlatPairGivesABlackMapAndBadInputNone) {
  DibPtr flat = test::FilledEye(64, 40, [](int, int) { return test::Px{80, 80, 80}; });
  DepthMapResult made = MakeDepthMap(flat.get(), flat.get(), NoProgress());
  ASSERT_TRUE(made.map);
  EXPECT_EQ(made.failure, DepthMapFailure::None);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(test::At(made.map.get(), x, y), (test::Px{0, 0, 0}));
}

// No map says why: the pair is not two 24-bit eyes of one size, the vision
// module is missing, or one of its calls ran out of memory or failed.
TEST(DepthMap, NoMapSaysWhy) {
  DibPtr flat = test::FilledEye(64, 40, [](int, int) { return test::Px{80, 80, 80}; });
  DibPtr narrow = test::FilledEye(32, 40, [](int, int) { return test::Px{80, 80, 80}; });
  DibPtr grey = CreateDib(64, 40, 8);
  const VisionLibrary* real = Vision();
  ASSERT_TRUE(real);
  VisionLibrary shortOfMemory = *real, failing = *real;
  shortOfMemory.rgbToGrey = [](const uint8_t*, size_t, int, int, uint8_t*) { return VisionResult::OutOfMemory; };
  failing.scaleAbs = [](const uint8_t*, int, int, double, double, uint8_t*) { return VisionResult::Failed; };
  SlopePair slope;  // a map with depths to scale
  struct Case {
    const char* name;
    const PackedDib *first, *second;
    const VisionLibrary* table;
    bool replaced;
    DepthMapFailure why;
  } cases[] = {
      {"sizes differ", flat.get(), narrow.get(), real, false, DepthMapFailure::NotTwoEyes},
      {"an eye missing", nullptr, flat.get(), real, false, DepthMapFailure::NotTwoEyes},
      {"8-bit", grey.get(), grey.get(), real, false, DepthMapFailure::NotTwoEyes},
      {"no module", flat.get(), flat.get(), nullptr, true, DepthMapFailure::MissingFeature},
      {"out of memory", flat.get(), flat.get(), &shortOfMemory, true, DepthMapFailure::OutOfMemory},
      {"failed", slope.left.get(), slope.right.get(), &failing, true, DepthMapFailure::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ScopedVisionLibrary> module;
    if (c.replaced) module.emplace(c.table);
    const DepthMapResult made = MakeDepthMap(c.first, c.second, NoProgress());
    EXPECT_FALSE(made.map);
    EXPECT_EQ(made.failure, c.why);
  }
}

TEST(DepthMap, RangeIgnoresRareValuesAndTheUpperHalf) {
  std::vector<uint8_t> d(1000, 40);
  d.insert(d.end(), 150, 90);
  d.insert(d.end(), 99, 120);   // too rare
  d.insert(d.end(), 500, 200);  // above 127: not counted
  int low, high;
  FindDepthRange(d, low, high);
  EXPECT_EQ(low, 40);
  EXPECT_EQ(high, 90);
  FindDepthRange(std::vector<uint8_t>(50, 3), low, high);
  EXPECT_EQ(low, 255);
  EXPECT_EQ(high, 0);
}

}  // namespace
}  // namespace lentiva
