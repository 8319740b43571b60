// The lenticular print: its sizes, which sub-columns each view owns, and
// solid-colour views landing in their own sub-columns.
#include "batch/lenticular_image.h"

#include <gtest/gtest.h>

#include "core/bmp_file.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(Lenticular, GeometryTable) {
  struct Case {
    int lpi, dpi, width;
    int64_t w0, h0;
    int64_t W, H, L, sub;
    bool usable;
  } cases[] = {
      {60, 600, 400, 4000, 3000, 2400, 1800, 240, 10, true},
      {60, 600, 400, 3000, 4000, 2400, 3200, 240, 10, true},
      {100, 300, 100, 100, 100, 300, 300, 100, 3, true},
      {60, 600, 2000000, 4000, 3000, 12000000, 9000000, 1200000, 10, false},  // sides in 64 bits, refused
      {60, 600, 1, 4000, 3000, 6, 4, 0, 10, false},                           // no lens
  };
  for (const Case& c : cases) {
    const LenticularGeometry g = ComputeLenticularGeometry(c.lpi, c.dpi, c.width, c.w0, c.h0);
    EXPECT_EQ(g.width, c.W);
    EXPECT_EQ(g.height, c.H);
    EXPECT_EQ(g.lenses, c.L);
    EXPECT_EQ(g.subColumnsPerLens, c.sub);
    EXPECT_EQ(LenticularGeometryUsable(g), c.usable) << c.width;
  }
  // Five views of 10 sub-columns own two each.
  EXPECT_EQ(LenticularSubColumns(60, 600, 5, 0), (std::pair<int64_t, int64_t>{0, 2}));
  EXPECT_EQ(LenticularSubColumns(60, 600, 5, 4), (std::pair<int64_t, int64_t>{8, 10}));
  // Twelve views: every sub-column has one view; two views get none.
  int empty = 0, total = 0;
  for (int v = 0; v < 12; ++v) {
    const auto [first, end] = LenticularSubColumns(60, 600, 12, v);
    empty += first == end;
    total += int(end - first);
  }
  EXPECT_EQ(empty, 2);
  EXPECT_EQ(total, 10);
}

DibPtr Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  DibPtr dib = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = GetDibBits(dib.get()) + y * GetDibRowBytes(w, 24) + 3 * x;
      p[0] = b, p[1] = g, p[2] = r;
    }
  return dib;
}

TEST(Lenticular, SolidViewsLandInTheirSubColumns) {
  const std::string dir = test::FreshFolder("lenticular");
  std::vector<std::string> names;
  for (int v = 0; v < 5; ++v) {
    const std::string name = "v" + std::to_string(v) + ".bmp";
    DibPtr view = Solid(40, 20, uint8_t(10 + 40 * v), 0, 0);
    ASSERT_TRUE(SaveDibAsBmp(dir + name, view.get(), NoProgress()).ok());
    names.push_back(name);
  }
  // W = 600 x 5 / 100 = 30, H = 15, L = 3 lenses of 10 sub-columns.
  std::vector<std::string> titles;
  LenticularBuild build =
      BuildLenticularImage(dir, names, 60, 600, 5, [&](const std::string& t) { titles.push_back(t); });
  ASSERT_TRUE(build.image);
  EXPECT_TRUE(build.stoppedAt.empty());
  EXPECT_EQ(build.placed, 5);
  EXPECT_EQ(titles.back(), "Making... 5/5");
  const PackedDib* out = build.image.get();
  ASSERT_EQ(GetDibWidth(out), 30);
  ASSERT_EQ(GetDibHeight(out), 15);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 30; ++x) {
      const int view = (x % 10) / 2;
      EXPECT_NEAR(GetDibBits(out)[y * GetDibRowBytes(30, 24) + 3 * x], 10 + 40 * view, 2) << x << "," << y;
    }

  // An unreadable third view stops the build: views 0 and 1 placed, the rest view 0.
  test::WriteFileBytes(dir + "v2.bmp", "BM broken");
  build = BuildLenticularImage(dir, names, 60, 600, 5);
  ASSERT_TRUE(build.image);
  EXPECT_EQ(build.placed, 2);
  EXPECT_EQ(build.stoppedAt, dir + "v2.bmp");
  EXPECT_NEAR(GetDibBits(build.image.get())[3 * 2], 50, 2);  // sub-column 2 of view 1
  EXPECT_NEAR(GetDibBits(build.image.get())[3 * 4], 10, 2);  // view 2's place shows view 0
  // The folder may come without its final "/".
  build = BuildLenticularImage(dir.substr(0, dir.size() - 1), names, 60, 600, 5);
  EXPECT_EQ(build.placed, 2);
  EXPECT_EQ(build.stoppedAt, dir + "v2.bmp");
  // A first view whose print would be too wide makes nothing.
  build = BuildLenticularImage(dir, names, 60, 600, 2000000);
  EXPECT_FALSE(build.image);
  EXPECT_EQ(build.stoppedAt, dir + "v0.bmp");
}

}  // namespace
}  // namespace lentiva
