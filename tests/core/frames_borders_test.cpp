// Floating-window frames and borders: sizes, where each colour lies, where
// the picture lands, and the settings text.
#include "core/frames_borders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>


namespace lentiva {
namespace {

// Pixel (x, y from the top) as 0xRRGGBB.
uint32_t At(const PackedDib* d, int x, int y) {
  const uint8_t* p = DibRow(d, GetDibHeight(d) - 1 - y) + 3 * x;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

DibPtr Picture(int w, int h) {
  DibPtr d = CreateDib(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = DibRow(d.get(), y) + 3 * x;
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 200;
    }
  return d;
}

bool SameImage(const PackedDib* a, const PackedDib* b) {
  if (!a || !b || GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (std::memcmp(DibRow(a, y), DibRow(b, y), 3 * size_t(GetDibWidth(a))) != 0) return false;
  return true;
}

class Frames : public ::testing::Test {
 protected:
  FloatWindowStyle window;
  BorderStyle border;
  FuzzyBorderStyle fuzzy;
  int offset = 0;
};

TEST_F(Frames, FloatingWindowWithNothingToDrawIsTheImage) {
  ParseFloatWindowSetting("0\t0\t0\t0\t0\t0\t0\t0\t0\t", window);
  auto pic = Picture(30, 20);
  EXPECT_TRUE(SameImage(AddFloatingWindowFrame(pic.get(), 0, window).get(), pic.get()));
}

TEST_F(Frames, FloatingWindowOpeningIsShiftedAndThePictureWithIt) {
  // Pixels 1, 2, 1, plain middle; outer red, middle green, inner blue.
  ParseFloatWindowSetting("0\t0\t100\t200\t100\t500\t255\t65280\t16711680\t", window);
  auto pic = Picture(100, 20);
  DibPtr left = AddFloatingWindowFrame(pic.get(), 20, window, &offset);
  ASSERT_TRUE(left);
  EXPECT_EQ(GetDibWidth(left.get()), 128);
  EXPECT_EQ(GetDibHeight(left.get()), 28);
  EXPECT_EQ(offset, 5);
  EXPECT_EQ(At(left.get(), 20, 10), 0xFF0000u);  // outer
  EXPECT_EQ(At(left.get(), 21, 10), 0x00FF00u);  // the opening starts at x = 21 ...
  EXPECT_EQ(At(left.get(), 126, 10), 0x00FF00u);
  EXPECT_EQ(At(left.get(), 127, 10), 0xFF0000u);  // ... and ends before 127
  EXPECT_EQ(At(left.get(), 23, 10), 0x0000FFu);
  EXPECT_EQ(At(left.get(), 24, 4), At(pic.get(), 0, 0));  // picture at (24, 4)
  DibPtr right = AddFloatingWindowFrame(pic.get(), -20, window);
  ASSERT_TRUE(right);
  EXPECT_EQ(GetDibWidth(right.get()), 128);
  EXPECT_EQ(At(right.get(), 1, 10), 0x00FF00u);
  EXPECT_EQ(At(right.get(), 4, 4), At(pic.get(), 0, 0));

  // Percent of the width: 1.50 % of 1000 pixels is 15.
  ParseFloatWindowSetting("1\t0\t150\t0\t0\t0\t255\t65280\t16711680\t", window);
  DibPtr wide = AddFloatingWindowFrame(Picture(1000, 4).get(), 0, window);
  ASSERT_TRUE(wide);
  EXPECT_EQ(GetDibWidth(wide.get()), 1030);
}

TEST_F(Frames, BordersAroundPairsAndSinglePictures) {
  ParseBorderSetting("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t30\t30\t0\t100\t0\t0\t", border, fuzzy);
  auto even = Picture(40, 10);
  EXPECT_TRUE(SameImage(AddBorder(NoStatusSink(), even.get(), BorderSideBySide, border).get(), even.get()));
  EXPECT_TRUE(SameImage(AddBorder(NoStatusSink(), even.get(), BorderSingle, border).get(), even.get()));
  EXPECT_FALSE(AddBorder(NoStatusSink(), even.get(), -1, border));

  // Widths 1, 2, 1 (T = 4), space 3 in white; outer red, middle green, inner blue.
  ParseBorderSetting("1\t0\t0\t0\t0\t1\t2\t1\t255\t65280\t16711680\t0\t30\t30\t0\t100\t3\t16777215\t", border, fuzzy);
  auto odd = Picture(41, 10);
  DibPtr sbs = AddBorder(NoStatusSink(), odd.get(), BorderSideBySide, border);
  ASSERT_TRUE(sbs);
  EXPECT_EQ(GetDibWidth(sbs.get()), 41 + 16 + 3);
  EXPECT_EQ(GetDibHeight(sbs.get()), 18);
  // Each half is 20 wide, the strip between them 4 (one more than the space).
  EXPECT_EQ(At(sbs.get(), 4, 4), At(odd.get(), 0, 0));
  EXPECT_EQ(At(sbs.get(), 23, 4), At(odd.get(), 19, 0));
  EXPECT_EQ(At(sbs.get(), 60 - 20 - 4, 4), At(odd.get(), 20, 0));
  for (int x = 28; x < 32; ++x) EXPECT_EQ(At(sbs.get(), x, 9), 0xFFFFFFu) << x;
  EXPECT_EQ(At(sbs.get(), 26, 9), 0x00FF00u);
  EXPECT_EQ(At(sbs.get(), 27, 9), 0xFF0000u);
  EXPECT_EQ(At(sbs.get(), 0, 9), 0xFF0000u);
  EXPECT_EQ(At(sbs.get(), 3, 9), 0x0000FFu);

  DibPtr ab = AddBorder(NoStatusSink(), Picture(20, 10).get(), BorderAboveBelow, border);
  ASSERT_TRUE(ab);
  EXPECT_EQ(GetDibHeight(ab.get()), 26);
  EXPECT_EQ(At(ab.get(), 4, 13 + 4), At(Picture(20, 10).get(), 0, 5));

  DibPtr triple = AddTripleBorder(NoStatusSink(), Picture(30, 10).get(), border);
  ASSERT_TRUE(triple);
  EXPECT_EQ(GetDibWidth(triple.get()), 30 + 24 + 3);
  EXPECT_EQ(At(triple.get(), 57 - 10 - 4, 4), At(Picture(30, 10).get(), 0, 0));  // the first panel again
}

TEST_F(Frames, RoundedMiddleKeepsTheOuterColourInItsCorners) {
  ParseBorderSetting("1\t1\t0\t0\t0\t2\t10\t2\t255\t65280\t16711680\t0\t30\t30\t0\t100\t0\t0\t", border, fuzzy);
  DibPtr out = AddBorder(NoStatusSink(), Picture(20, 20).get(), BorderSingle, border);
  ASSERT_TRUE(out);
  EXPECT_EQ(At(out.get(), 2, 2), 0xFF0000u);    // the corner is cut off
  EXPECT_EQ(At(out.get(), 10, 2), 0x00FF00u);   // the edge is not
  EXPECT_EQ(At(out.get(), 2, 18), 0x00FF00u);
}

TEST_F(Frames, SettingsTextRoundTripsAndShortTextsKeepTheRest) {
  const BorderStyle saved = border;
  ParseBorderSetting("1\t0\t3\t", border, fuzzy);
  EXPECT_EQ(border.ShowBorder, 1);
  EXPECT_EQ(border.BorderOuterDisplay, 3);
  EXPECT_EQ(border.BorderMiddleSave, saved.BorderMiddleSave);
  const std::string text = FormatBorderSetting(border, fuzzy);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 18);
  BorderStyle readBorder;
  FuzzyBorderStyle readFuzzy;
  readFuzzy.fuzzyBorderWidth = 7;
  ParseBorderSetting(text, readBorder, readFuzzy);
  EXPECT_EQ(FormatBorderSetting(readBorder, readFuzzy), text);
  EXPECT_EQ(FormatFloatWindowSetting(FloatWindowStyle{}), "1\t1\t100\t200\t100\t100\t16777215\t8421504\t16777215\t");
}

// Colours are written as signed decimals; both the signed and the unsigned
// form of an older file read back as the same colour.
TEST_F(Frames, ColoursAreWrittenSignedAndReadEitherWay) {
  border.BorderOuterColor = 0xFFFFFFFF;
  border.BorderBackground = 0x80000000;
  fuzzy.fuzzyBorderColor = 0xFFFFFFFE;
  const std::string text = FormatBorderSetting(border, fuzzy);
  EXPECT_NE(text.find("\t-1\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\t-2147483648\t"), std::string::npos) << text;
  EXPECT_NE(text.find("\t-2\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("4294967295"), std::string::npos) << text;

  FloatWindowStyle window;
  window.floatWindowMiddleColor = 0xFFFFFFFF;
  EXPECT_EQ(FormatFloatWindowSetting(window), "1\t1\t100\t200\t100\t100\t16777215\t-1\t16777215\t");

  for (const char* stored : {"-1", "4294967295"}) {
    SCOPED_TRACE(stored);
    BorderStyle b;
    FuzzyBorderStyle f;
    const std::string c = stored;
    ParseBorderSetting("1\t1\t2\t10\t2\t4\t20\t4\t" + c + "\t0\t0\t" + c + "\t30\t30\t" + c + "\t100\t0\t" + c + "\t",
                       b, f);
    EXPECT_EQ(b.BorderOuterColor, 0xFFFFFFFFu);
    EXPECT_EQ(b.BorderBackground, 0xFFFFFFFFu);
    EXPECT_EQ(f.fuzzyBorderColor, 0xFFFFFFFFu);
    EXPECT_EQ(b.BorderLRSpaceColor, 0xFFFFFFFFu);
    FloatWindowStyle w;
    ParseFloatWindowSetting("1\t1\t100\t200\t100\t100\t" + c + "\t" + c + "\t" + c + "\t", w);
    EXPECT_EQ(w.floatWindowOuterColor, 0xFFFFFFFFu);
    EXPECT_EQ(w.floatWindowInnerColor, 0xFFFFFFFFu);
  }
  // A number no colour can be leaves the colour as it was.
  BorderStyle b;
  FuzzyBorderStyle f;
  const uint32_t before = b.BorderOuterColor;
  ParseBorderSetting("1\t1\t2\t10\t2\t4\t20\t4\t99999999999\t", b, f);
  EXPECT_EQ(b.BorderOuterColor, before);
}

// The stored widths are pixels: a border of 2-billion-pixel bands is too wide
// to make and is refused, where the sums once wrapped round to a thin border.
// The widths on the screen are those the border dialog takes.
TEST(BorderSetting, StoredWidthsAreHeldToPixels) {
  BorderStyle b;
  FuzzyBorderStyle f;
  ParseBorderSetting("1\t0\t-3\t2000000000\t9\t2147483647\t2147483000\t2147483647\t0\t0\t0\t0\t30\t30\t0\t100\t"
                     "2147483647\t0\t",
                     b, f);
  EXPECT_EQ(std::vector<int>({b.BorderOuterDisplay, b.BorderMiddleDisplay, b.BorderInnerDisplay, b.BorderOuterSave,
                              b.BorderMiddleSave, b.BorderInnerSave, b.BorderLRSpace}),
            std::vector<int>({0, 100, 9, 65535, 65535, 65535, 65535}));
  DibPtr image = Picture(8, 4);
  for (int layout : {BorderSideBySide, BorderAboveBelow}) EXPECT_FALSE(AddBorder(NoStatusSink(), image.get(), layout, b));
}

}  // namespace
}  // namespace lentiva
