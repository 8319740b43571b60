// The text band, the logo, the soft border, the keyed overlay, the disc
// mapping, the canvas placement, the any-file loader and the decoration
// settings' text forms.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "core/any_file_loader.h"
#include "core/bmp_file.h"
#include "core/decoration_settings.h"
#include "core/disc_map.h"
#include "core/format_canvas.h"
#include "core/frames_borders.h"
#include "core/fuzzy_border.h"
#include "core/keyed_overlay.h"
#include "core/logo.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/text_band.h"
#include "tests/core/image_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::Bgr;
using test::MakeImage;
using test::PixelAt;

DibPtr Solid(int w, int h, Bgr c) {
  return MakeImage(w, h, [c](int, int) { return c; });
}

// The box (rows from the top) of pixels that differ from `ground`.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < 0; }
};
Box InkBox(const PackedDib* dib, Bgr ground) {
  Box b;
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (PixelAt(dib, x, h - 1 - y) != ground) {
        b.left = std::min(b.left, x), b.right = std::max(b.right, x);
        b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
      }
  return b;
}

LogFont BoldSans(int height) {
  LogFont lf{};
  std::strcpy(lf.lfFaceName, "DejaVu Sans");
  lf.lfHeight = height;
  lf.lfWeight = 700;
  return lf;
}

TextBandStyle WithFont(TextBandStyle style, const LogFont& font) {
  style.font = font;
  return style;
}

// The decoration values and the font the drawings are handed.
class DecorationTest : public ::testing::Test {
 protected:
  TextBandStyle TextStyle() const { return WithFont(settings.text, font); }
  const LogoStyle& Logo() const { return settings.logo; }

  DecorationSettings settings;
  LogFont font = BoldSans(18);
};

TEST_F(DecorationTest, TextBandSizesFollowZoneAndOnImage) {
  DibPtr image = Solid(120, 60, {10, 20, 30});
  DecorationSettings& s = settings;
  s.text.UseShadow = 0;
  struct Case { int use, zone, onImage, position, expectH; Bgr topRow, bottomRow; } cases[] = {
      {0, 40, 0, BottomRight, 60, {10, 20, 30}, {10, 20, 30}},  // no band: image size
      {1, 0, 0, BottomRight, 60, {10, 20, 30}, {10, 20, 30}},
      {1, 20, 0, BottomRight, 80, {10, 20, 30}, {200, 0, 0}},  // band added below
      {1, 20, 0, TopLeft, 80, {200, 0, 0}, {10, 20, 30}},      // band added above
      {1, 20, 1, BottomCenter, 60, {10, 20, 30}, {200, 0, 0}},  // band over the bottom rows
      {1, 20, 1, TopCenter, 60, {200, 0, 0}, {10, 20, 30}},
  };
  for (const auto& c : cases) {
    s.text.UseTextZone = c.use, s.text.ZoneHeight = c.zone, s.text.textZoneOnImage = c.onImage;
    s.text.ZoneColor = 0xC80000;  // blue 200
    DibPtr out = AddTextBand(NoStatusSink(), image.get(), TextStyle(), c.position, 0, 0, 0, "");
    ASSERT_TRUE(out);
    EXPECT_EQ(GetDibWidth(out.get()), 120);
    EXPECT_EQ(GetDibHeight(out.get()), c.expectH);
    EXPECT_EQ(PixelAt(out.get(), 5, c.expectH - 1), c.topRow) << c.position;
    EXPECT_EQ(PixelAt(out.get(), 5, 0), c.bottomRow) << c.position;
  }
}

// A style whose band switch and height multiply past int, and fonts at the
// ends of int: the band is refused whole, never wrapped round, and the fonts
// get the largest pixel size a side can have.
TEST_F(DecorationTest, BandAndFontSizesAtTheEndsOfInt) {
  EXPECT_EQ(BandZoneHeight(2105376, 15132390), kMaxDibSide + 1);
  EXPECT_EQ(BandZoneHeight(-1, 40), 0);
  EXPECT_EQ(BandZoneHeight(1, 40), 40);
  DibPtr image = Solid(40, 30, {10, 20, 30});
  TextBandStyle style = TextStyle();
  style.UseTextZone = 2105376, style.ZoneHeight = 15132390;
  EXPECT_FALSE(AddTextBand(NoStatusSink(), image.get(), style, BottomRight, 0, 0, 0, "T"));
  LogoStyle logo = Logo();
  logo.UseLogoZone = INT_MAX, logo.LogoZoneHeight = INT_MAX;
  EXPECT_FALSE(AddLogo(image.get(), logo, BottomRight, 0, 0, 0, ""));
  for (int32_t height : {INT32_MIN, INT32_MAX}) {
    LogFont lf = font;
    lf.lfHeight = height;
    EXPECT_LE(FontFromLogFont(lf).pixelSize(), kMaxDibSide) << height;
  }
}

TEST_F(DecorationTest, TextAnchorsPlaceTheTextAtTheCornerAndShiftByDepth) {
  DibPtr image = Solid(200, 80, {0, 0, 0});
  DecorationSettings& s = settings;
  s.text.UseShadow = 0;
  s.text.UseTextZone = 0;
  s.text.TextColor = 0xFFFFFF;
  const Bgr black{0, 0, 0};
  const QFontMetrics m(FontFromLogFont(font));
  DibPtr br = AddTextBand(NoStatusSink(), image.get(), TextStyle(), BottomRight, 10, 0, 0, "Hi");
  Box b = InkBox(br.get(), black);
  ASSERT_FALSE(b.empty());
  EXPECT_LE(b.right, 189);
  EXPECT_GE(b.right, 189 - 3);  // glyph side bearing
  EXPECT_LE(b.bottom, 79);
  EXPECT_GE(b.bottom, 79 - m.descent() - 1);
  DibPtr tl = AddTextBand(NoStatusSink(), image.get(), TextStyle(), TopLeft, 5, 7, 0, "Hi");
  Box t = InkBox(tl.get(), black);
  EXPECT_GE(t.left, 5);
  EXPECT_LE(t.left, 8);
  EXPECT_GE(t.top, 7);
  EXPECT_LE(t.top, 7 + m.ascent());
  // The depth moves the text left in every position.
  DibPtr deep = AddTextBand(NoStatusSink(), image.get(), TextStyle(), TopLeft, 5, 7, 3, "Hi");
  EXPECT_EQ(InkBox(deep.get(), black).left, t.left - 3);
  DibPtr centre = AddTextBand(NoStatusSink(), image.get(), TextStyle(), TopCenter, 0, 0, 0, "Hi");
  Box c = InkBox(centre.get(), black);
  EXPECT_NEAR((c.left + c.right) / 2.0, 100, 3);
}

TEST_F(DecorationTest, ShadowIsDrawnBehindAndOffset) {
  DibPtr image = Solid(100, 40, {0, 0, 0});
  DecorationSettings& s = settings;
  s.text.UseTextZone = 0;
  s.text.TextColor = 0xFFFFFF;
  s.text.ShadowColor = 0x0000FF;  // red
  s.text.UseShadowX = 3, s.text.UseShadowY = 2;
  DibPtr out = AddTextBand(NoStatusSink(), image.get(), TextStyle(), TopLeft, 10, 10, 0, "I");
  int red = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x)
      if (PixelAt(out.get(), x, y) == Bgr{0, 0, 255}) ++red;
  EXPECT_GT(red, 0);
}

TEST_F(DecorationTest, PreviewIsTheWindowOfTheFullResult) {
  DibPtr image = test::MakePattern(160, 90);
  DecorationSettings& s = settings;
  s.text.ZoneHeight = 30;
  s.text.ZoneColor = 0x00FF00;
  for (int position : {TopLeft, TopRight, BottomLeft, BottomRight}) {
    DibPtr full = AddTextBand(NoStatusSink(), image.get(), TextStyle(), position, 4, 3, 0, "Lentiva");
    DibPtr window = RenderTextBandPreview(NoStatusSink(), image.get(), TextStyle(), 70, 50, position, 4, 3, 0, "Lentiva");
    ASSERT_TRUE(full && window);
    ASSERT_EQ(GetDibWidth(window.get()), 70);
    ASSERT_EQ(GetDibHeight(window.get()), 50);
    const int R = GetDibHeight(full.get());
    const int ox = (position == TopLeft || position == BottomLeft) ? 0 : 160 - 70;
    const int oy = (position == TopLeft || position == TopRight) ? 0 : R - 50;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 70; ++x)
        ASSERT_EQ(PixelAt(window.get(), x, 49 - y), PixelAt(full.get(), ox + x, R - 1 - (oy + y)))
            << position << " " << x << "," << y;
  }
  // A window larger than the result gives the result's size.
  DibPtr big = RenderTextBandPreview(NoStatusSink(), image.get(), TextStyle(), 1000, 1000, BottomRight, 0, 0, 0, "x");
  EXPECT_EQ(GetDibWidth(big.get()), 160);
  EXPECT_EQ(GetDibHeight(big.get()), 120);
}

TEST_F(DecorationTest, AntialiasingBitFollowsTheSetting) {
  EXPECT_TRUE(WithAntialiasing(font, 1).lfQuality & kAntialiasedQuality);
  EXPECT_FALSE(WithAntialiasing(WithAntialiasing(font, 1), 0).lfQuality & kAntialiasedQuality);
  // The drawing takes the bit from FontAntialiase on its own copy: glyph
  // edges in between the two colours only with it, the caller's font as it was.
  DibPtr image = Solid(60, 40, {0, 0, 0});
  settings.text.UseShadow = 0, settings.text.UseTextZone = 0, settings.text.TextColor = 0xFFFFFF;
  auto greys = [&](int antialias) {
    settings.text.FontAntialiase = antialias;
    const TextBandStyle style = TextStyle();
    DibPtr out = AddTextBand(NoStatusSink(), image.get(), style, TopLeft, 4, 4, 0, "Ag");
    EXPECT_EQ(std::memcmp(&style.font, &font, sizeof(LogFont)), 0);
    int n = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        const Bgr p = PixelAt(out.get(), x, y);
        n += p != Bgr{0, 0, 0} && p != Bgr{255, 255, 255};
      }
    return n;
  };
  EXPECT_EQ(greys(0), 0);
  EXPECT_GT(greys(1), 0);
  EXPECT_FALSE(font.lfQuality & kAntialiasedQuality);
}

// Two callers with their own values draw at the same time: each result is the
// one its values give alone, whatever the other thread draws meanwhile.
TEST_F(DecorationTest, TwoThreadsWithTheirOwnValuesGetTheirOwnResults) {
  DibPtr image = test::MakePattern(160, 90);
  DecorationSettings a = settings, b = settings;
  a.text.ZoneHeight = 20, a.text.ZoneColor = 0x00FF00, a.text.TextColor = 0xFFFFFF, a.text.UseShadow = 0;
  a.logo.UseLogoZone = 0, a.logo.UseLogoTransparencyColor = 1, a.logo.LogoTransparencyColor = 0xFFFFFF, a.formatCanvasColor = 0xFF;
  b.text.ZoneHeight = 36, b.text.textZoneOnImage = 1, b.text.ZoneColor = 0x0000FF, b.text.TextColor = 0x00FFFF, b.text.FontAntialiase = 1;
  b.text.UseShadowX = 3, b.logo.LogoZoneHeight = 50, b.logo.LogoZoneColor = 0xFF0000, b.formatCanvasColor = 0xFF00;
  const TextBandStyle textA = WithFont(a.text, font), textB = WithFont(b.text, BoldSans(30));
  auto bytes = [](const DibPtr& d) {
    if (!d) return std::string();
    const int w = GetDibWidth(d.get()), h = GetDibHeight(d.get());
    return std::to_string(w) + "x" + std::to_string(h) +
           std::string(reinterpret_cast<const char*>(GetDibBits(d.get())), size_t(GetDibRowBytes(w, 24)) * h);
  };
  auto draw = [&](const DecorationSettings& s, const TextBandStyle& text) {
    std::string out = bytes(AddTextBand(NoStatusSink(), image.get(), text, BottomRight, 4, 3, 0, "Lentiva"));
    out += bytes(AddLogo(image.get(), s.logo, TopLeft, 2, 2, 0, ""));
    out += bytes(PlaceDibOnCanvas(image.get(), 200, 120, 0, 0, 160, 90, 5, s.formatCanvasColor));
    return out;
  };
  const std::string aloneA = draw(a, textA), aloneB = draw(b, textB);
  ASSERT_FALSE(aloneA.empty());
  ASSERT_NE(aloneA, aloneB);
  int wrongA = 0, wrongB = 0;
  std::thread first([&] {
    for (int i = 0; i < 12; ++i) wrongA += draw(a, textA) != aloneA;
  });
  std::thread second([&] {
    for (int i = 0; i < 12; ++i) wrongB += draw(b, textB) != aloneB;
  });
  first.join();
  second.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}

TEST(PreviewRules, FitAndDrag) {
  DecorationPreviewFit f = FitDecorationPreview(400, 200, 200, 200);
  EXPECT_EQ(f.width, 200);
  EXPECT_EQ(f.height, 100);
  EXPECT_EQ(f.top, 50);
  EXPECT_EQ(f.scalePercent, 50);
  EXPECT_EQ(FitDecorationPreview(0, 10, 10, 10).scalePercent, 1);  // nothing to fit: no division
  EXPECT_EQ(FitDecorationPreview(100000, 1, 10, 10).scalePercent, 1);
  struct Case { int position, ex, ey; } cases[] = {
      {TopLeft, 2, 4}, {TopCenter, 2, 4}, {TopRight, -2, 4}, {BottomLeft, 2, -4}, {BottomCenter, 2, -4},
      {BottomRight, -2, -4}};
  for (const auto& c : cases) {
    int x = 0, y = 0;
    DragOffsets(c.position, 1, 2, 50, x, y);  // two image pixels per screen pixel at 50 %
    EXPECT_EQ(x, c.ex) << c.position;
    EXPECT_EQ(y, c.ey) << c.position;
  }
}

TEST_F(DecorationTest, BuiltInLogoAndPlacement) {
  DibPtr logo = BuiltInLogo();
  ASSERT_TRUE(logo);
  EXPECT_EQ(GetDibWidth(logo.get()), 302);
  EXPECT_EQ(GetDibHeight(logo.get()), 38);
  EXPECT_EQ(GetDibBitCount(logo.get()), 4);
  // Empty name: the built-in logo at the bottom-right corner, rows from y0.
  DibPtr image = Solid(400, 100, {1, 2, 3});
  DibPtr out = AddLogo(image.get(), Logo(), BottomRight, 0, 0, 0, "");
  ASSERT_TRUE(out);
  DibPtr logo24 = LoadLogoImage("");
  for (int j = 0; j < 38; ++j)
    for (int i = 0; i < 302; ++i)
      ASSERT_EQ(PixelAt(out.get(), 98 + i, 37 - j), PixelAt(logo24.get(), i, 37 - j));
  EXPECT_EQ(PixelAt(out.get(), 97, 0), (Bgr{1, 2, 3}));
  EXPECT_EQ(PixelAt(out.get(), 98, 38), (Bgr{1, 2, 3}));
  int x0, y0;
  LogoCorner(TopCenter, 400, 100, 302, 38, 5, 6, 2, -3, x0, y0);
  EXPECT_EQ(x0, 49 + 5 - 2);
  EXPECT_EQ(y0, 3);
}

TEST_F(DecorationTest, LogoTransparencyAndClippingAndFileErrors) {
  const std::string dir = test::FreshFolder("logo");
  // A 4 x 4 logo: white ground with a red centre.
  DibPtr logo = MakeImage(4, 4, [](int x, int y) {
    return (x == 1 || x == 2) && (y == 1 || y == 2) ? Bgr{0, 0, 255} : Bgr{255, 255, 255};
  });
  ASSERT_TRUE(SaveDibAsBmp(dir + "logo_l.bmp", logo.get(), NoProgress()).ok());
  DibPtr image = Solid(10, 10, {9, 9, 9});
  DecorationSettings& s = settings;
  s.logo.UseLogoZone = 0;
  s.logo.UseLogoTransparencyColor = 1;
  s.logo.LogoTransparencyColor = 0xFFFFFF;
  DibPtr out = AddLogo(image.get(), Logo(), TopLeft, 0, 0, 0, dir + "logo_l.bmp");
  ASSERT_TRUE(out);
  EXPECT_EQ(PixelAt(out.get(), 0, 9), (Bgr{9, 9, 9}));  // the white ground is left out
  EXPECT_EQ(PixelAt(out.get(), 1, 8), (Bgr{0, 0, 255}));
  // A logo reaching past the image: only the part inside is copied.
  DibPtr clipped = AddLogo(image.get(), Logo(), TopLeft, 8, -2, 0, dir + "logo_l.bmp");
  EXPECT_EQ(PixelAt(clipped.get(), 9, 9), (Bgr{0, 0, 255}));
  // A named file that cannot be read is an error, and the name stays.
  s.LogoFile = dir + "missing.png";
  EXPECT_FALSE(AddLogo(image.get(), Logo(), TopLeft, 0, 0, 0, s.LogoFile));
  EXPECT_FALSE(RenderLogoPreview(image.get(), Logo(), 5, 5, TopLeft, 0, 0, 0, s.LogoFile));
  EXPECT_EQ(s.LogoFile, dir + "missing.png");
}

TEST(FuzzyBorder, TablesAndEdges) {
  const auto C = FuzzyFadeCurve();
  EXPECT_EQ(C[0], 0);
  EXPECT_EQ(C[128], 128);
  EXPECT_EQ(C[129], 130);
  EXPECT_EQ(C[255], 255);
  EXPECT_EQ(FuzzyAlphaTable(100), C);
  const auto hard = FuzzyAlphaTable(0);
  EXPECT_EQ(hard[254], 0);
  EXPECT_EQ(hard[255], 255);
  const auto half = FuzzyAlphaTable(50);  // k = 127
  EXPECT_EQ(half[126], 0);
  EXPECT_EQ(half[127], C[0]);
  EXPECT_EQ(half[255], C[255]);

  FuzzyBorderStyle s;
  s.fuzzyBorderWidth = 30, s.fuzzyBorderCorner = 0, s.fuzzyBorderGradient = 100, s.fuzzyBorderColor = 0;
  DibPtr image = Solid(100, 80, {200, 200, 200});
  DibPtr out = AddFuzzyBorder(image.get(), {}, 0, s);
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 100);  // origins 0: same size
  EXPECT_EQ(PixelAt(out.get(), 0, 40), (Bgr{0, 0, 0}));  // the first column takes the colour
  EXPECT_EQ(PixelAt(out.get(), 50, 40), (Bgr{200, 200, 200}));
  const int v = 255 * 10 / 30;
  EXPECT_EQ(PixelAt(out.get(), 10, 40)[0], C[v] * 200 / 255);
  // Gradient 0: every pixel closer than the width takes the colour.
  s.fuzzyBorderGradient = 0;
  out = AddFuzzyBorder(image.get(), {}, 0, s);
  EXPECT_EQ(PixelAt(out.get(), 29, 40), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(out.get(), 30, 40), (Bgr{200, 200, 200}));
  // Width 0 does not divide by zero: straight edges stay, corners are cut hard.
  s.fuzzyBorderWidth = 0, s.fuzzyBorderCorner = 10, s.fuzzyBorderGradient = 100;
  out = AddFuzzyBorder(image.get(), {}, 0, s);
  ASSERT_TRUE(out);
  EXPECT_EQ(PixelAt(out.get(), 0, 40), (Bgr{200, 200, 200}));
  EXPECT_EQ(PixelAt(out.get(), 0, 0), (Bgr{0, 0, 0}));
  // The crop to the common area, from the eye's own origin.
  s.fuzzyBorderWidth = 1, s.fuzzyBorderCorner = 0;
  DibPtr pattern = test::MakePattern(50, 40);
  OverlapOrigins o{5, 2, 3, 4};
  DibPtr right = AddFuzzyBorder(pattern.get(), o, 1, s);
  ASSERT_TRUE(right);
  EXPECT_EQ(GetDibWidth(right.get()), 42);
  EXPECT_EQ(GetDibHeight(right.get()), 34);
  EXPECT_EQ(PixelAt(right.get(), 10, 10), PixelAt(pattern.get(), 15, 12));
  EXPECT_FALSE(AddFuzzyBorder(pattern.get(), {40, 0, 20, 0}, 0, s));  // empty common area
}

TEST(FuzzyBorder, CornerPreviewFadesOnlyLeftAndTop) {
  DibPtr image = Solid(60, 60, {100, 100, 100});
  DibPtr out = RenderFuzzyCornerPreview(image.get(), 10, 10, 0xFFFFFF, 100);
  EXPECT_EQ(PixelAt(out.get(), 0, 30), (Bgr{255, 255, 255}));   // left edge
  EXPECT_EQ(PixelAt(out.get(), 30, 59), (Bgr{255, 255, 255}));  // top row
  EXPECT_EQ(PixelAt(out.get(), 59, 30), (Bgr{100, 100, 100}));  // right edge untouched
  EXPECT_EQ(PixelAt(out.get(), 30, 0), (Bgr{100, 100, 100}));   // bottom row untouched
}

TEST(KeyedOverlay, SameSizeCopiesAndKeyShowsBase) {
  const std::array<int, 3> key = {1, 3, 2};
  DibPtr base = Solid(20, 10, {50, 50, 50});
  DibPtr overlay = test::MakePattern(20, 10);
  DibPtr out = OverlayDibKeyed(base.get(), overlay.get(), 0, key);
  ASSERT_TRUE(out);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(PixelAt(out.get(), x, y), PixelAt(overlay.get(), x, y)) << x << "," << y;
  EXPECT_EQ(PixelAt(out.get(), 3, 9), (Bgr{50, 50, 50}));  // the last stored row comes from the base
  // Key pixels (red 1, green 3, blue 2) show the base.
  DibPtr keyed = Solid(20, 10, {2, 3, 1});
  out = OverlayDibKeyed(base.get(), keyed.get(), 0, key);
  EXPECT_EQ(PixelAt(out.get(), 5, 5), (Bgr{50, 50, 50}));
  // Keep aspect with a wider overlay: centred, base above and below.
  DibPtr wide = Solid(20, 4, {0, 0, 200});
  out = OverlayDibKeyed(base.get(), wide.get(), 1, key);
  EXPECT_EQ(PixelAt(out.get(), 5, 0), (Bgr{50, 50, 50}));
  EXPECT_EQ(PixelAt(out.get(), 5, 4), (Bgr{0, 0, 200}));
  // A one-row overlay with keep aspect on a wide base: no division by zero.
  DibPtr flat = Solid(1000, 1, {0, 0, 9});
  EXPECT_TRUE(OverlayDibKeyed(base.get(), flat.get(), 1, key));
}

TEST(DiscMap, SizeCentreAndRim) {
  DibPtr image = test::MakePattern(100, 100);
  DibPtr out = MapDibToDisc(image.get(), NoProgress());
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibWidth(out.get()), 120);
  EXPECT_EQ(GetDibHeight(out.get()), 100);
  EXPECT_EQ(PixelAt(out.get(), 0, 50), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(out.get(), 10, 0), (Bgr{0, 0, 0}));  // corner of the disc's square
  // The centre row maps linearly onto the source's row.
  const int row = 49;  // dy = -0.5
  const double R = 49.5;
  const int j = 60;
  const int sx = int(49.5 + 49.5 * ChordScale(row - R, j - R, R));
  const int sy = int(R + R * ChordScale(j - R, row - R, R));
  EXPECT_EQ(PixelAt(out.get(), 10 + j, row), PixelAt(image.get(), sx, sy));
  EXPECT_EQ(ChordScale(3, 0, 5), 0);
  EXPECT_DOUBLE_EQ(ChordScale(3, -2, 5), -0.5);
  EXPECT_TRUE(std::isinf(ChordScale(5, 1, 5)));  // the rim gives no valid column
  DibPtr one = Solid(1, 1, {5, 5, 5});
  EXPECT_TRUE(MapDibToDisc(one.get(), NoProgress()));
}

TEST(FormatCanvas, PlacementAndRedCyanShift) {
  DecorationSettings s;
  DibPtr image = Solid(10, 10, {0, 255, 0});
  DibPtr placed = PlaceDibOnCanvas(image.get(), 40, 30, 0, 0, 20, 20, 3, 0x0000FF);  // red canvas
  ASSERT_TRUE(placed);
  // x = 0 + 3 + 5, y = 5 from the top.
  EXPECT_EQ(PixelAt(placed.get(), 8, 29 - 5), (Bgr{0, 255, 0}));
  EXPECT_EQ(PixelAt(placed.get(), 7, 29 - 5), (Bgr{0, 0, 255}));
  // Shift 10: the red image sits 20 pixels right of the cyan image.
  s.formatCanvasColor = 0;
  s.formatCanvasWidth = 100, s.formatCanvasHeight = 50, s.formatBoxLeft = 30, s.formatBoxTop = 10;
  s.formatBoxWidth = 40, s.formatBoxHeight = 30, s.formatWindowShift = 10;
  DibPtr white = Solid(40, 30, {255, 255, 255});
  DibPtr preview = BuildFormatPreview(white.get(), white.get(), s, NoProgress());
  ASSERT_TRUE(preview);
  EXPECT_EQ(PixelAt(preview.get(), 65, 25), (Bgr{0, 0, 255}));   // red only (left eye at 40..79)
  EXPECT_EQ(PixelAt(preview.get(), 25, 25), (Bgr{255, 255, 0}));  // cyan only (right eye at 20..59)
  EXPECT_EQ(PixelAt(preview.get(), 19, 25), (Bgr{0, 0, 0}));
  EXPECT_EQ(PixelAt(preview.get(), 50, 25), (Bgr{255, 255, 255}));
  s.formatBoxWidth = 0;
  EXPECT_FALSE(BuildFormatPreview(white.get(), white.get(), s, NoProgress()));  // empty box: no preview
}

TEST(AnyFileLoader, OrderSilenceAndConversion) {
  EXPECT_FALSE(LoadAnyImageAsDib24(""));
  const std::string dir = test::FreshFolder("anyfile");
  DibPtr pal = CreateDib(3, 3, 8);
  ASSERT_TRUE(SaveDibAsBmp(dir + "p.bmp", pal.get(), NoProgress()).ok());
  // The installed decoder is asked first; the image loaders install one that
  // reads silently (see the reader progress tests).
  int asked = 0;
  SetAnyImageDecoder([&](const std::string& path) {
    ++asked;
    return LoadBmpAsDib(path, NoProgress());
  });
  DibPtr out = LoadAnyImageAsDib24(dir + "p.bmp");
  ASSERT_TRUE(out);
  EXPECT_EQ(GetDibBitCount(out.get()), 24);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(LoadAnyImageAsDib24(dir + "none.bmp"));
  SetAnyImageDecoder(nullptr);
}

TEST(DecorationSettingsText, RoundTripsTabsAndMissingFields) {
  DecorationSettings s;
  s.InputText = "a\tb";
  s.TextPosition = 1;
  s.text.ZoneHeight = 40;
  const std::string text = FormatTextSetting(s);
  DecorationSettings back;
  ParseTextSetting(text, back);
  EXPECT_EQ(back.InputText, "a b");  // the tab became a blank: the fields behind keep their places
  EXPECT_EQ(back.TextPosition, 1);
  EXPECT_EQ(back.text.ZoneHeight, 40);
  // An empty text keeps its place.
  s.InputText.clear();
  s.text.textZoneOnImage = 1;
  ParseTextSetting(FormatTextSetting(s), back);
  EXPECT_EQ(back.InputText, "");
  EXPECT_EQ(back.text.textZoneOnImage, 1);
  // Only the first three fields change position and offsets.
  DecorationSettings partial;
  ParseTextSetting("2\t5\t6\t", partial);
  EXPECT_EQ(partial.TextPosition, 2);
  EXPECT_EQ(partial.TextPositionYoffset, 6);
  EXPECT_EQ(partial.text.TextColor, 0xE6E6E6u);
  EXPECT_EQ(partial.InputText, "Lentiva");
  // The switches are limited.
  ParseTextSetting("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t7\t0\t0\tx\t7\t7\t", partial);
  EXPECT_EQ(partial.text.UseTextZone, 1);
  EXPECT_EQ(partial.text.textZoneOnImage, 0);
  // Places, offsets and depths at the ends of int are held to an image's side.
  ParseTextSetting("0\t-2147483648\t2147483647\t-2147483648\t", partial);
  EXPECT_EQ(partial.TextPositionXoffset, -65535);
  EXPECT_EQ(partial.TextPositionYoffset, 65535);
  EXPECT_EQ(partial.TextPositionDepth, -65535);
  DecorationSettings deep;
  ParseLogoSetting("0\t0\t0\t-2147483648\t", deep);
  EXPECT_EQ(deep.LogoPositionDepth, -65535);
  // An empty logo file keeps field 11 in its place.
  DecorationSettings logo;
  logo.logo.logoZoneOnImage = 1;
  DecorationSettings logoBack;
  ParseLogoSetting(FormatLogoSetting(logo), logoBack);
  EXPECT_EQ(logoBack.LogoFile, "");
  EXPECT_EQ(logoBack.logo.logoZoneOnImage, 1);
  // A long text is cut before a character, never inside one.
  DecorationSettings accents;
  accents.InputText.clear();
  for (int i = 0; i < 300; ++i) accents.InputText += "\xC3\xA9";  // "é"
  DecorationSettings accentsBack;
  ParseTextSetting(FormatTextSetting(accents), accentsBack);
  EXPECT_EQ(accentsBack.InputText.size(), 498u);
  EXPECT_EQ(uint8_t(accentsBack.InputText.back()), 0xA9) << "ends with a whole character";
  EXPECT_EQ(ClipInputText(std::string(kMaxInputText + 1, 'x')).size(), kMaxInputText);
  DecorationSettings trim;
  trim.trimResizeAfterFreeCrop = 1;
  EXPECT_EQ(FormatTrimSetting(trim), "1,640,480");
  // The canvas of a first use is one that can be made: 1024 x 768 with a
  // 1000 x 700 box, whatever fields a stored value leaves out.
  DecorationSettings first;
  EXPECT_EQ(FormatFormatSetting(first), "0\t1024\t768\t12\t12\t1000\t700\t0\t0\t");
  ParseFormatSetting("", first);
  EXPECT_EQ(FormatFormatSetting(first), "0\t1024\t768\t12\t12\t1000\t700\t0\t0\t");
  ParseFormatSetting("1\t800\t", first);
  EXPECT_EQ(FormatFormatSetting(first), "1\t800\t768\t12\t12\t1000\t700\t0\t0\t");
}

}  // namespace
}  // namespace lentiva

#include "core/edit_dialog_rules.h"

namespace lentiva {
namespace {

TEST(EditDialogRules, OkClampsCouplingsAndSteps) {
  struct Trim { int w, h, ew, eh; } trims[] = {{0, 0, 640, 480}, {0, 5, 1, 5}, {5, 0, 5, 1}, {7, 9, 7, 9}};
  for (auto t : trims) {
    TrimSizeOk(t.w, t.h);
    EXPECT_EQ(t.w, t.ew);
    EXPECT_EQ(t.h, t.eh);
  }
  EXPECT_EQ(ResizeCoupledHeight(400, 1000, 500), 200);
  EXPECT_EQ(ResizeCoupledWidth(200, 1000, 500), 400);
  EXPECT_EQ(ResizeCoupledHeight(400, 0, 500), 0);  // empty area: no division
  EXPECT_EQ(ClampSharpenStrength(100), 64);
  EXPECT_EQ(ClampEdgeThreshold(300), 255);
  EXPECT_EQ(CentredBoxCorner(100, 140), -20);  // a box wider than the canvas
  EXPECT_EQ(FloatWinValueText(150, 1), "1.50");
  EXPECT_EQ(FloatWinValueText(-150, 1), "-1.50");
  EXPECT_EQ(FloatWinValueText(250, 0), "2");
  EXPECT_EQ(ReadFloatWinValue("1.5"), 150);
  EXPECT_EQ(ReadFloatWinValue("-1.50"), -150);
  EXPECT_EQ(ReadFloatWinValue(FloatWinValueText(-7, 1)), -7);
  EXPECT_EQ(ScrollBarValue(EditScrollCode::PageRight, 95, 0, 0, 100), 100);
  EXPECT_EQ(ScrollBarValue(EditScrollCode::LineLeft, 1, 0, 1, 200), 1);
  EXPECT_EQ(ScrollBarValue(EditScrollCode::Thumb, 5, 42, 1, 200), 42);
  EXPECT_EQ(ScrollBarValue(EditScrollCode::Right, 5, 0, 1, 200), 200);
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// Each stored record as today's readers and writers leave it: read into the
// first-use values and written back. Ordinary records, and hostile ones
// (values out of range, negative, huge, fields missing, extra or not numbers).
struct StoredRecordCase {
  const char* stored;
  const char* written;
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\t' ? std::string("\\t") : std::string(1, c);
  return out;
}

void ExpectRecords(const char* name, std::span<const StoredRecordCase> cases,
                   const std::function<std::string(const std::string&)>& readAndWrite) {
  for (const StoredRecordCase& c : cases) {
    SCOPED_TRACE(std::string(name) + ": " + Escaped(c.stored));
    const std::string written = readAndWrite(c.stored);
    EXPECT_EQ(Escaped(written), Escaped(c.written));
  }
}

// The band, shadow, antialiasing and transparency switches and the band
// heights are held as the batch settings file holds them.
TEST(StoredRecords, DecorationRecordsReadAndWrittenBack) {
  const StoredRecordCase text[] = {
      {"1\t10\t-5\t3\t16777215\t1\t1\t2\t2\t2105376\t1\t40\t0\tBonjour\t0\t0\t",
       "1\t10\t-5\t3\t16777215\t1\t1\t2\t2\t2105376\t1\t40\t0\tBonjour\t0\t0\t"},
      {"9\t70000\t-70000\t2147483647\t4294967295\t7\t7\t-99999\t99999\t-1\t7\t-40\t-1\tx\t7\t7\t",
       "9\t65535\t-65535\t65535\t2147483647\t1\t0\t-65535\t65535\t-1\t1\t0\t-1\tx\t0\t0\t"},
      {"-3\t0\t0\t0\t0\t-1\t-1\t0\t0\t0\t-1\t99999999999\t0\t\t-1\t-2\t",
       "-3\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t65535\t0\t\t-1\t-2\t"},
      {"2\t\t\t4\t", "2\t0\t0\t4\t15132390\t0\t1\t1\t1\t2105376\t1\t0\t0\tLentiva\t0\t0\t"},
      {"1\t10\t-5\t3\t16777215\t1\t1\t2\t2\t2105376\t1\t40\t0\tBonjour\t0\t0\t5\t6\textra\t",
       "1\t10\t-5\t3\t16777215\t1\t1\t2\t2\t2105376\t1\t40\t0\tBonjour\t0\t0\t"},
      {"", "3\t0\t0\t0\t15132390\t0\t1\t1\t1\t2105376\t1\t0\t0\tLentiva\t0\t0\t"},
      {"abc\t12abc\t 7\t+8\t-\t", "0\t12\t7\t8\t0\t0\t1\t1\t1\t2105376\t1\t0\t0\tLentiva\t0\t0\t"},
  };
  ExpectRecords("textset", text, [](const std::string& stored) {
    DecorationSettings s;
    ParseTextSetting(stored, s);
    return FormatTextSetting(s);
  });
  const StoredRecordCase logo[] = {
      {"3\t-20\t15\t2\t1\t30\t255\t1\t16777215\t/photos/logo.png\t1\t0\t",
       "3\t-20\t15\t2\t1\t30\t255\t1\t16777215\t/photos/logo.png\t1\t0\t"},
      {"6\t99999\t-99999\t-2147483648\t5\t-30\t-1\t9\t4294967296\tx\t3\t2\t",
       "6\t65535\t-65535\t-65535\t1\t0\t-1\t1\t2147483647\tx\t0\t0\t"},
      {"-1\t0\t0\t0\t-4\t70000\t0\t-2\t0\t\t-1\t-1\t", "-1\t0\t0\t0\t0\t65535\t0\t0\t0\t\t-1\t-1\t"},
      {"1\t\t7\t", "1\t0\t7\t0\t1\t0\t0\t0\t16777215\t\t0\t0\t"},
      {"3\t-20\t15\t2\t1\t30\t255\t1\t16777215\t/photos/logo.png\t1\t0\t9\t9\t",
       "3\t-20\t15\t2\t1\t30\t255\t1\t16777215\t/photos/logo.png\t1\t0\t"},
      {"", "3\t0\t0\t0\t1\t0\t0\t0\t16777215\t\t0\t0\t"},
  };
  ExpectRecords("logoset", logo, [](const std::string& stored) {
    DecorationSettings s;
    ParseLogoSetting(stored, s);
    return FormatLogoSetting(s);
  });
  const StoredRecordCase format[] = {
      {"1\t1920\t1080\t20\t30\t1880\t1020\t8421504\t-12\t", "1\t1920\t1080\t20\t30\t1880\t1020\t8421504\t-12\t"},
      {"7\t-5\t99999\t-99999\t2147483647\t-1\t0\t-1\t99999\t", "7\t-5\t65535\t-65535\t65535\t-1\t0\t-1\t65535\t"},
      {"-2\t0\t0\t0\t0\t0\t0\t4294967295\t-2147483648\t", "-2\t0\t0\t0\t0\t0\t0\t2147483647\t-65535\t"},
      {"\t\t600\t", "0\t1024\t600\t12\t12\t1000\t700\t0\t0\t"},
      {"1\t1920\t1080\t20\t30\t1880\t1020\t8421504\t-12\t4\t5\t", "1\t1920\t1080\t20\t30\t1880\t1020\t8421504\t-12\t"},
      {"", "0\t1024\t768\t12\t12\t1000\t700\t0\t0\t"},
  };
  ExpectRecords("format", format, [](const std::string& stored) {
    DecorationSettings s;
    ParseFormatSetting(stored, s);
    return FormatFormatSetting(s);
  });
  const StoredRecordCase trim[] = {
      {"1,800,600", "1,800,600"}, {"0,-5,99999999999", "0,-5,2147483647"}, {"7,70000,-70000", "7,70000,-70000"},
      {",,", "0,640,480"},        {"1", "1,640,480"},                    {"1,2,3,4", "1,2,3"},
      {"abc,12x,", "0,12,480"},   {"", "0,640,480"},
  };
  ExpectRecords("nTrimresd", trim, [](const std::string& stored) {
    DecorationSettings s;
    ParseTrimSetting(stored, s);
    return FormatTrimSetting(s);
  });
}

// The two switches of the borders are held as the batch settings file holds
// them; a number past an int's ends is held at the end, as every other stored
// number is, not wrapped round.
TEST(StoredRecords, BorderAndFloatWindowRecordsReadAndWrittenBack) {
  const StoredRecordCase border[] = {
      {"1\t1\t3\t12\t3\t6\t24\t6\t16777215\t8421504\t16777215\t0\t40\t25\t0\t80\t10\t255\t",
       "1\t1\t3\t12\t3\t6\t24\t6\t16777215\t8421504\t16777215\t0\t40\t25\t0\t80\t10\t255\t"},
      {"5\t7\t-3\t70000\t2147483647\t-1\t99999999999\t-99999999999\t-1\t4294967295\t4294967296\t-2147483649\t"
       "-40\t-25\t-1\t900\t-10\t-1\t",
       "1\t0\t0\t100\t100\t0\t65535\t0\t-1\t-1\t16777215\t0\t-40\t0\t-1\t900\t0\t-1\t"},
      {"-1\t-1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t4294967297\t0\t0\t-4294967297\t0\t0\t",
       "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t2147483647\t0\t0\t-2147483648\t0\t0\t"},
      {"1\t0\t3\t", "1\t0\t3\t10\t2\t4\t20\t4\t16777215\t0\t16777215\t0\t30\t30\t0\t100\t0\t0\t"},
      {"1\t1\t3\t12\t3\t6\t24\t6\t16777215\t8421504\t16777215\t0\t40\t25\t0\t80\t10\t255\t7\t8\t",
       "1\t1\t3\t12\t3\t6\t24\t6\t16777215\t8421504\t16777215\t0\t40\t25\t0\t80\t10\t255\t"},
      {"", "0\t1\t2\t10\t2\t4\t20\t4\t16777215\t0\t16777215\t0\t30\t30\t0\t100\t0\t0\t"},
      {"1 x 3\t\t\t9", "1\t0\t3\t9\t2\t4\t20\t4\t16777215\t0\t16777215\t0\t30\t30\t0\t100\t0\t0\t"},
  };
  ExpectRecords("border", border, [](const std::string& stored) {
    BorderStyle b;
    FuzzyBorderStyle f;
    ParseBorderSetting(stored, b, f);
    return FormatBorderSetting(b, f);
  });
  const StoredRecordCase window[] = {
      {"0\t0\t300\t500\t300\t250\t255\t65280\t16711680\t", "0\t0\t300\t500\t300\t250\t255\t65280\t16711680\t"},
      {"7\t-3\t-100\t2147483647\t99999999999\t-99999999999\t-1\t4294967295\t4294967296\t",
       "7\t-3\t-100\t2147483647\t2147483647\t-2147483648\t-1\t-1\t16777215\t"},
      {"-1\t2\t0\t0\t0\t-250\t0\t0\t0\t", "-1\t2\t0\t0\t0\t-250\t0\t0\t0\t"},
      {"1\t0\t", "1\t0\t100\t200\t100\t100\t16777215\t8421504\t16777215\t"},
      {"0\t0\t300\t500\t300\t250\t255\t65280\t16711680\t1\t2\t", "0\t0\t300\t500\t300\t250\t255\t65280\t16711680\t"},
      {"", "1\t1\t100\t200\t100\t100\t16777215\t8421504\t16777215\t"},
  };
  ExpectRecords("Flwin", window, [](const std::string& stored) {
    FloatWindowStyle w;
    ParseFloatWindowSetting(stored, w);
    return FormatFloatWindowSetting(w);
  });
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// Every table names each of its values once, its default is the first-use
// value of the field and obeys the value's own rule.
template <typename S, size_t N>
void ExpectTable(const char* name, const StoredField<S> (&table)[N]) {
  SCOPED_TRACE(name);
  const S first{};
  std::set<std::string> keys;
  for (const StoredField<S>& entry : table) {
    SCOPED_TRACE(entry.value.key);
    EXPECT_TRUE(keys.insert(entry.value.key).second) << "one entry a key";
    ASSERT_NE(entry.field == nullptr, entry.colour == nullptr) << "a number or a colour";
    if (entry.field) {
      EXPECT_EQ(first.*entry.field, entry.value.fallback);
      EXPECT_TRUE(entry.value.Holds(entry.value.fallback));
    } else {
      EXPECT_EQ(first.*entry.colour, uint32_t(entry.value.fallback));
    }
  }
}

TEST(StoredTables, DefaultsAreTheFirstUseValues) {
  ExpectTable("border", kBorderFields);
  ExpectTable("fuzzy border", kFuzzyBorderFields);
  ExpectTable("floating window", kFloatWindowFields);
  ExpectTable("text band", kTextBandFields);
  ExpectTable("font", kFontFields);
  ExpectTable("logo", kLogoFields);
  ExpectTable("decorations", kDecorationFields);
}

// The dialogs offer no value the readers would not keep.
TEST(StoredTables, DialogRangesLieInsideTheStoredRanges) {
  using D = DecorationSettings;
  const struct {
    SpinRange range;
    StoredInt rule;
  } cases[] = {
      {kOffsetRange, StoredRuleOf(kDecorationFields, &D::TextPositionXoffset)},
      {kOffsetRange, StoredRuleOf(kDecorationFields, &D::LogoPositionYoffset)},
      {kDepthRange, StoredRuleOf(kDecorationFields, &D::TextPositionDepth)},
      {kDepthRange, StoredRuleOf(kDecorationFields, &D::LogoPositionDepth)},
      {kZoneRange, StoredRuleOf(kTextBandFields, &TextBandStyle::ZoneHeight)},
      {kZoneRange, StoredRuleOf(kLogoFields, &LogoStyle::LogoZoneHeight)},
      {kShadowRange, StoredRuleOf(kTextBandFields, &TextBandStyle::UseShadowX)},
      {kFuzzyWidthRange, StoredRuleOf(kFuzzyBorderFields, &FuzzyBorderStyle::fuzzyBorderWidth)},
      {kFuzzyGradientRange, StoredRuleOf(kFuzzyBorderFields, &FuzzyBorderStyle::fuzzyBorderGradient)},
      {kFuzzyCornerRange, StoredRuleOf(kFuzzyBorderFields, &FuzzyBorderStyle::fuzzyBorderCorner)},
      {kBorderWidthRange, StoredRuleOf(kBorderFields, &BorderStyle::BorderOuterSave)},
      {kBorderWidthRange, StoredRuleOf(kBorderFields, &BorderStyle::BorderLRSpace)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule.key);
    EXPECT_TRUE(c.rule.Holds(c.range.min) && c.rule.Holds(c.range.max));
  }
}

}  // namespace
}  // namespace lentiva
