// Cards and print pages in rendered pixels: the fixed cards' windows, rounded
// corners, the author line, sepia, the plain print's text strip and the page bitmap.
#include <gtest/gtest.h>

#include <QPainter>
#include <cstring>

#include "core/settings.h"
#include "shell/state/decoration_params.h"
#include "publish/card_render.h"

namespace lentiva {
namespace {

constexpr uint32_t kYellow = 0x80FFFF;  // COLORREF: red FF, green FF, blue 80

// A side-by-side pair: left half red, right half green.
DibPtr RedGreenPair(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
  return Rgb32ToDib(image);
}

CardLook Look() {
  CardLook look;
  look.backgroundColor = kYellow;
  look.textColor = 0;
  std::strcpy(look.font.lfFaceName, "DejaVu Sans");
  look.font.lfWeight = 400;
  return look;
}

PrintState CardState(int style) {
  PrintState s;
  s.printCardMode = 1;
  s.cardDrawOptions.style = style;
  DecodeFrameStyle(300, s.cardDrawOptions);  // no arch, no rounding
  return s;
}

QImage Render(const PackedDib* image, const PrintState& s, const CardLook& look) {
  DibPtr card = RenderStereoCardToDib(image, 10000, 0, 0, s, look);
  return card ? DibToRgb32(card.get()) : QImage();
}

char Kind(const QImage& image, int x, int y) {
  const QRgb c = image.pixel(x, y);
  if (c == qRgb(255, 0, 0)) return 'L';
  if (c == qRgb(0, 255, 0)) return 'R';
  if (c == qRgb(255, 255, 128)) return 'b';
  return '?';
}

// Where the kind changes along a row: "b55L355b358R658b" style.
std::string RowRuns(const QImage& image, int y) {
  std::string runs(1, Kind(image, 0, y));
  for (int x = 1; x < image.width(); ++x)
    if (Kind(image, x, y) != Kind(image, x - 1, y)) runs += std::to_string(x) + Kind(image, x, y);
  return runs;
}
std::string ColumnRuns(const QImage& image, int x) {
  std::string runs(1, Kind(image, x, 0));
  for (int y = 1; y < image.height(); ++y)
    if (Kind(image, x, y) != Kind(image, x, y - 1)) runs += std::to_string(y) + Kind(image, x, y);
  return runs;
}

std::string Runs(std::initializer_list<std::pair<int, char>> runs, char first = 'b') {
  std::string text(1, first);
  for (const auto& [at, kind] : runs) text += std::to_string(at) + kind;
  return text;
}

TEST(CardRenderTest, ClassicCardWindowsForWideAndTallEyes) {
  const CardLook look = Look();
  // Wide eyes (600 >= 2 x 182): windows 78-498 and 502-922 per mille; the
  // canvas is limited by the image's height (217 > 200 x 500 / 460).
  DibPtr wide = RedGreenPair(600, 200);
  QImage card = Render(wide.get(), CardState(kClassicCard), look);
  ASSERT_EQ(card.width(), 434);
  ASSERT_EQ(card.height(), 217);
  auto at = [&](int perMille) { return card.width() * perMille / 1000; };
  EXPECT_EQ(RowRuns(card, 100), Runs({{at(78), 'L'}, {at(498), 'b'}, {at(502), 'R'}, {at(922), 'b'}}));
  // Height 280 per mille from pos + 90 (pos 4).
  EXPECT_EQ(ColumnRuns(card, 120), Runs({{at(94), 'L'}, {at(94 + 280), 'b'}}));

  // Tall eyes: f = 306, windows 135-441 and 559-865, rows pos ... pos + 460.
  DibPtr tall = RedGreenPair(400, 300);
  card = Render(tall.get(), CardState(kClassicCard), look);
  ASSERT_EQ(card.width(), 476);
  EXPECT_EQ(RowRuns(card, 100), Runs({{at(135), 'L'}, {at(441), 'b'}, {at(559), 'R'}, {at(865), 'b'}}));
  EXPECT_EQ(ColumnRuns(card, 100), Runs({{at(4), 'L'}, {at(464), 'b'}}));
}

TEST(CardRenderTest, CanvasOfEachStyle) {
  int t = 0, u = 0;
  CardCanvasSize(kCabinetCard, 4000, 1500, t, u);
  EXPECT_EQ(t, 2856);
  EXPECT_EQ(u, 1734);
  CardCanvasSize(kClassicCard, 600, 400, t, u);
  EXPECT_EQ(t, 714);
  EXPECT_EQ(u, 357);
  CardCanvasSize(kHolmesCard, 812, 100, t, u);
  EXPECT_EQ(u, 132);
  EXPECT_EQ(t, 198);
  CardCanvasSize(kCustomCard, 300, 200, t, u);
  EXPECT_EQ(t, 300);
  EXPECT_EQ(u, 200);
}

TEST(CardRenderTest, ArchedCornersShowTheCardColour) {
  DibPtr pair = RedGreenPair(600, 200);  // a 434-pixel card, left window 33-216, rows 40-162
  PrintState s = CardState(kClassicCard);
  DecodeFrameStyle(301, s.cardDrawOptions);  // arch: 170 x 90 per mille
  const QImage card = Render(pair.get(), s, Look());
  EXPECT_EQ(Kind(card, 34, 41), 'b');    // the left window's top-left corner is cut
  EXPECT_EQ(Kind(card, 215, 41), 'b');   // and its top-right one
  EXPECT_EQ(Kind(card, 399, 41), 'b');   // the right window's too
  EXPECT_EQ(Kind(card, 124, 41), 'L');   // between the corners the picture stays
  EXPECT_EQ(Kind(card, 34, 161), 'L');   // no bottom corners without rounding
  s.cardDrawOptions.rounded = 1;
  const QImage rounded = Render(pair.get(), s, Look());
  EXPECT_EQ(Kind(rounded, 34, 161), 'b');
  EXPECT_EQ(Kind(rounded, 124, 161), 'L');
  // A radius of 0 pixels makes no corner and no outline.
  DecodeFrameStyle(0, s.cardDrawOptions);
  s.cardDrawOptions.showRectangle = 1;
  const QImage plain = Render(pair.get(), s, Look());
  EXPECT_EQ(Kind(plain, 0, 0), 'b');
  EXPECT_EQ(Kind(plain, 34, 41), 'L');
  DecodeFrameStyle(300, s.cardDrawOptions);
  EXPECT_EQ(Render(pair.get(), s, Look()).pixel(0, 0), qRgb(0, 0, 0));
}

int DarkPixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 100) ++n;
  return n;
}

TEST(CardRenderTest, AuthorLineOnlyWhileTheWindowsStayHigh) {
  DibPtr pair = RedGreenPair(1200, 400);  // an 868-pixel card
  CardLook look = Look();
  look.author = "WWWWWWWW";
  look.classicPosition = 19;
  const QImage shown = Render(pair.get(), CardState(kClassicCard), look);
  ASSERT_EQ(shown.width(), 868);
  const QRect line(434, 868 * (19 + 90 + 280) / 1000, 366, 17);
  EXPECT_GT(DarkPixels(shown, line), 10);
  look.classicPosition = 20;
  const QImage hidden = Render(pair.get(), CardState(kClassicCard), look);
  EXPECT_EQ(DarkPixels(hidden, line.translated(0, 1)), 0);
}

TEST(CardRenderTest, SepiaIsTheWeightedGrey) {
  QImage image(1, 1, QImage::Format_RGB32);
  image.setPixel(0, 0, qRgb(200, 100, 50));
  const int grey = static_cast<int>(0.114 * 50 + 0.587 * 100 + 0.299 * 200);
  EXPECT_EQ(MakeSepiaCopy(image).pixel(0, 0), qRgb(grey, grey * 235 / 255, grey * 205 / 255));
}

TEST(CardRenderTest, PlainPrintGrowsForItsTextStripAndKeepsTheSharedFont) {
  logFontSetting().lfHeight = 18;
  DibPtr pair = RedGreenPair(600, 300);
  PrintState s;
  s.printerPage = {200, 287, 2000, 2870, 254, 2100, 2970, 50, 50};
  CardLook look = Look();
  look.title = "TITLE";
  look.description = "";
  PrintPagePlan plain = ComposePrintPage(pair.get(), 10, 20, 400, 200, s, look);
  ASSERT_FALSE(plain.bitmap.isNull());
  EXPECT_EQ(plain.bitmap.size(), QSize(600, 300));  // texts not allowed: the image alone
  EXPECT_EQ(plain.destination, QRect(10, 20, 400, 200));

  s.cardDrawOptions.textsAllowed = 1;
  PrintPagePlan titled = ComposePrintPage(pair.get(), 10, 20, 400, 200, s, look);
  EXPECT_EQ(titled.bitmap.size(), QSize(600, 330));
  EXPECT_EQ(titled.destination, QRect(10, 20, 400, 220));
  EXPECT_GT(DarkPixels(titled.bitmap, QRect(0, 300, 600, 30)), 5);  // the title alone still draws the strip
  EXPECT_EQ(logFontSetting().lfHeight, 18);
}

TEST(CardRenderTest, PageModeDrawsEveryItemOnOneBitmap) {
  DibPtr pair = RedGreenPair(200, 100);
  PrintState s;
  s.printerPage = {200, 200, 2000, 2000, 254, 2000, 2000, 0, 0};  // 10 dots per mm
  s.printPageItems[0].fullDib = RedGreenPair(200, 100);
  s.printPageItems[0].left = 1000;
  s.printPageItems[0].top = 10000;
  s.printPageItems[0].width = 4000;
  s.printPageItems[0].height = 2000;
  s.printPageItemCount = 1;
  // The current image: 400 dots wide for 200 pixels, so the bitmap is at half the printer's scale.
  PrintPagePlan page = ComposePrintPage(pair.get(), 100, 100, 400, 200, s, Look());
  ASSERT_TRUE(page.pageMode);
  EXPECT_EQ(page.bitmap.size(), QSize(1000, 1000));
  EXPECT_EQ(page.destination, QRect(0, 0, 2000, 2000));
  EXPECT_EQ(Kind(page.bitmap, 51, 51), 'L');
  EXPECT_EQ(Kind(page.bitmap, 51, 501), 'L');  // the item at 100 mm
  EXPECT_EQ(page.bitmap.pixel(40, 40), qRgb(255, 255, 255));
  // A destination narrower than a hundredth of the canvas still has a scale.
  PrintPagePlan tiny = ComposePrintPage(pair.get(), 0, 0, 0, 0, s, Look());
  EXPECT_TRUE(tiny.bitmap.isNull());  // 200,000 pixels wide: refused, not divided by zero
}

}  // namespace
}  // namespace lentiva
