// The print dialogs' layout: style codes, page geometry, clamps, the typed page
// size, hit tests, drags, stacking and the twenty-image limit.
#include <gtest/gtest.h>

#include "publish/print_layout.h"

namespace lentiva {
namespace {

// A4 at 600 dpi with 100 unprintable dots on every side.
PrinterPageMetrics A4At600() { return {201, 288, 4760, 6816, 600, 4960, 7016, 100, 100}; }
// The same paper without unprintable borders.
PrinterPageMetrics Borderless() { return {210, 297, 4960, 7016, 600, 4960, 7016, 0, 0}; }

PrintState FreshState(PrinterPageMetrics page) {
  PrintState s;
  s.printerPage = page;
  s.printLayout = {1000, 1000, 100000, 0, 0, 0};
  return s;
}

TEST(PrintLayoutTest, StyleCodesDecodeAndPack) {
  CardDrawOptions o;
  DecodeFrameStyle(301, o);
  EXPECT_EQ(o.arch, 1);
  EXPECT_EQ(o.rounded, 0);
  EXPECT_EQ(o.cornerRadius, 30);
  EXPECT_EQ(o.cornerWidth, 170);
  EXPECT_EQ(o.cornerHeight, 90);
  o.rounded = 1;  // "Rect. arrondi :" toggled on
  EXPECT_EQ(PackFrameStyle(o), 306);
  DecodeFrameStyle(305, o);
  EXPECT_EQ(o.cornerWidth, 30);

  DecodeCardStyle(1041, o);
  EXPECT_EQ(o.sepia, 1);
  EXPECT_EQ(o.style, kCabinetCard);
  EXPECT_EQ(o.showRectangle, 0);
  EXPECT_EQ(o.fullPageBackground, 1);
  EXPECT_EQ(PackCardStyle(o), 1041);
}

// A frame style from outside (the settings, any number) decodes into parts
// its controls take: the two check boxes 0 or 1, the radius 1 to 100 per mille.
TEST(PrintLayoutTest, FrameStylePartsAreHeldToTheirControls) {
  struct Case {
    int stored;
    int arch, rounded, radius;
  };
  const Case cases[] = {
      {301, 1, 0, 30},         {1006, 1, 1, 100},       {10, 0, 0, 1},           {5, 0, 1, 1},
      {1016, 1, 1, 100},       {2147483647, 0, 1, 100}, {-2147483647 - 1, 0, 0, 1}, {-5, 0, 1, 1},
      {303, 0, 0, 30},         {309, 0, 1, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    CardDrawOptions o;
    DecodeFrameStyle(c.stored, o);
    EXPECT_EQ(o.arch, c.arch);
    EXPECT_EQ(o.rounded, c.rounded);
    EXPECT_EQ(o.cornerRadius, c.radius);
  }
}

TEST(PrintLayoutTest, MillimetresKeepTheirSign) {
  const std::pair<int32_t, const char*> cases[] = {
      {-50, "-0.50mm"}, {-150, "-1.50mm"}, {0, "0.00mm"}, {1234, "12.34mm"}, {5, "0.05mm"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatMm100(value), text) << value;
}

TEST(PrintLayoutTest, PageGeometryOfA4AndABorderlessPrinter) {
  PrintState s = FreshState(A4At600());
  PrintLayoutModel m(s, {0, 1200, 600, 10});
  m.Open();
  EXPECT_EQ(m.paperWidth, 20944);
  EXPECT_EQ(m.paperHeight, 29645);
  EXPECT_EQ(m.minLeft, 422);
  EXPECT_EQ(m.minTop, 422);
  EXPECT_EQ(m.minRight, 422);
  EXPECT_EQ(m.minBottom, 422);
  // A landscape image on a portrait page fits by width.
  EXPECT_EQ(m.maxWidth, 20100);
  EXPECT_EQ(m.maxHeight, 10050);
  EXPECT_EQ(m.width, 20100);
  EXPECT_EQ(m.height, 10050);
  EXPECT_EQ(m.right, m.paperWidth - m.width - m.left);
  EXPECT_GE(m.right, m.minRight);

  // A portrait image on a portrait page fits by height.
  PrintLayoutModel portrait(s, {0, 600, 1200, 10});
  portrait.Open();
  EXPECT_EQ(portrait.maxHeight, 28800);
  EXPECT_EQ(portrait.maxWidth, 14400);

  PrintState b = FreshState(Borderless());
  PrintLayoutModel open(b, {0, 1200, 600, 10});
  open.Open();
  EXPECT_EQ(open.minLeft, 0);
  EXPECT_EQ(open.minTop, 0);
  EXPECT_EQ(open.minRight, 0);
  EXPECT_EQ(open.minBottom, 0);
}

TEST(PrintLayoutTest, CardSizesAndDots) {
  PrintState s = FreshState(Borderless());
  s.cardDrawOptions.style = kClassicCard;
  PrintLayoutModel m(s, {1, 3000, 1000, 10});
  m.Open();
  EXPECT_EQ(m.WidthDots(), 4200);
  EXPECT_EQ(m.HeightDots(), 2100);
  EXPECT_EQ(m.width, 600 * 210 * 700 / 4960);
  EXPECT_EQ(m.height, 600 * 297 * 350 / 7016);
  EXPECT_FALSE(m.SizeChangeable());
}

TEST(PrintLayoutTest, ZeroMetricsAndImageSizesDivideByNothing) {
  PrintState s = FreshState(PrinterPageMetrics{});
  PrintLayoutModel m(s, {0, 0, 0, 10});
  m.Open();
  m.Recompute(false);
  m.EditWidth(5000);
  m.EditHeight(5000);
  EXPECT_EQ(m.paperWidth, 0);
  EXPECT_EQ(m.WidthDots(), 0);
  m.LayOutPaper({0, 0, 400, 400});
  EXPECT_EQ(m.HitTest(200, 200).kind, HoverKind::None);
  m.Drag({HoverKind::Move, -1}, 10, 10);
}

TEST(PrintLayoutTest, TypedValuesAreClampedToThePaper) {
  PrintState s = FreshState(A4At600());
  PrintLayoutModel m(s, {0, 1000, 1000, 10});
  m.Open();
  m.EditWidth(5000);
  m.EditLeft(99999);  // beyond the paper: the limit minus 20 mm, then the image shrinks
  EXPECT_EQ(m.left, m.paperWidth - m.minRight - 2000);
  EXPECT_EQ(m.width, 2000);
  EXPECT_EQ(m.right, m.minRight);
  m.EditLeft(-5);
  EXPECT_EQ(m.left, m.minLeft);
  m.EditWidth(-1);
  EXPECT_EQ(m.width, 2000);
  m.EditWidth(999999);
  EXPECT_EQ(m.width, m.maxWidth);
  EXPECT_EQ(m.left, m.minLeft);
  EXPECT_EQ(m.right, m.minRight);
  m.EditHeight(5000);
  m.EditTop(m.paperHeight - m.minBottom - 100);  // overruns the bottom: the image shrinks
  EXPECT_EQ(m.bottom, m.minBottom);
  EXPECT_EQ(m.height, 100);
}

TEST(PrintLayoutTest, TypedPageSizeRoundTripsAndRefusesEmptySizes) {
  PrinterPageMetrics page = A4At600();
  CardPaperSize size = OpenCardPaperSize(page);
  EXPECT_EQ(size.mmX, 20944);
  EXPECT_EQ(size.inchX, 20944 * 10 / 254);
  size.inchX = 700;
  size.inchY = 350;
  size.mmX = InchesToMm100(size.inchX);
  size.mmY = InchesToMm100(size.inchY);
  ASSERT_TRUE(ApplyCardPaperSize(size, page));
  EXPECT_EQ(page.horzSize, 177);
  EXPECT_EQ(page.horzRes, 4200);
  EXPECT_EQ(page.physicalHeight, 2100);
  EXPECT_EQ(page.physicalOffsetX, 0);
  const CardPaperSize again = OpenCardPaperSize(page);  // no offsets: read back in inches
  EXPECT_EQ(again.inchX, 700);
  EXPECT_EQ(again.inchY, 350);
  PrintState s = FreshState(page);
  PrintLayoutModel m(s, {1, 1000, 1000, 10});
  m.Open();
  EXPECT_EQ(m.minLeft + m.minTop + m.minRight + m.minBottom, 0);

  const PrinterPageMetrics before = page;
  for (const auto& [x, y] : {std::pair{0, 350}, {700, -1}}) {
    CardPaperSize bad{x, y, InchesToMm100(x), InchesToMm100(y)};
    EXPECT_FALSE(ApplyCardPaperSize(bad, page));
    EXPECT_EQ(page.horzRes, before.horzRes);
  }
}

// A page with two items and the current image laid out in a 420 x 420 area.
struct Page {
  PrintState s = FreshState(Borderless());
  PrintLayoutModel m{s, {0, 1000, 1000, 10}};
  Page() {
    for (int i = 0; i < 2; ++i) {
      PrintPageItem& item = s.printPageItems[i];
      item.left = 2000;
      item.top = 2000 + i * 6000;
      item.width = item.height = 5000;
    }
    s.printPageItemCount = 2;
    s.printLayout = {2000, 2000, 5000, 5000, 0, 0};
    m.Open();
    m.LayOutPaper({0, 0, 420, 420});
  }
};

TEST(PrintLayoutTest, HitTestsCurrentImageFirstThenTheLastItem) {
  Page page;
  PrintLayoutModel& m = page.m;
  const PixelRect image = m.ImageRect();
  // The current image lies over item 0: it wins.
  EXPECT_EQ(m.HitTest(image.left + 3, image.top + 3).item, -1);
  EXPECT_EQ(m.HitTest(image.left + 3, image.top + 3).kind, HoverKind::Move);
  EXPECT_EQ(m.HitTest(image.right - 2, image.bottom - 2).kind, HoverKind::Resize);
  const PixelRect second = m.ItemRect(1);
  EXPECT_EQ(m.HitTest(second.left + 3, second.top + 3).item, 1);
  EXPECT_EQ(m.HitTest(second.right - 2, second.bottom - 2).kind, HoverKind::Resize);
  // Edges are outside (strict tests), far away is nothing.
  EXPECT_EQ(m.HitTest(second.left, second.top + 3).kind, HoverKind::None);
  // A later item on top of an earlier one wins.
  page.s.printPageItems[1].top = page.s.printPageItems[0].top + 1000;
  page.s.printLayout.left = 12000;
  m.left = 12000;
  const PixelRect overlap = m.ItemRect(1);
  EXPECT_EQ(m.HitTest(overlap.left + 3, overlap.top + 3).item, 1);
  // Centred or full size: the mouse does nothing.
  page.s.printLayout.centred = 1;
  EXPECT_EQ(m.HitTest(overlap.left + 3, overlap.top + 3).kind, HoverKind::None);
}

TEST(PrintLayoutTest, FixedCardsMoveButDoNotResize) {
  PrintState s = FreshState(Borderless());
  s.cardDrawOptions.style = kHolmesCard;
  PrintLayoutModel m(s, {1, 1000, 1000, 10});
  m.Open();
  m.LayOutPaper({0, 0, 420, 420});
  const PixelRect r = m.ImageRect();
  EXPECT_EQ(m.HitTest(r.right - 2, r.bottom - 2).kind, HoverKind::Move);
}

TEST(PrintLayoutTest, DragsStayOnThePrintableArea) {
  Page page;
  PrintLayoutModel& m = page.m;
  m.Drag({HoverKind::Move, -1}, -1000, -1000);
  EXPECT_EQ(m.left, m.minLeft);
  EXPECT_EQ(m.top, m.minTop);
  m.Drag({HoverKind::Move, -1}, 5000, 5000);
  EXPECT_EQ(m.left, m.paperWidth - m.width - m.minRight);
  EXPECT_EQ(m.top, m.paperHeight - m.height - m.minBottom);
  m.Drag({HoverKind::Move, -1}, -5000, -5000);
  m.Drag({HoverKind::Resize, -1}, -1000, 0);  // below 10 mm
  EXPECT_EQ(m.width, 1000);
  EXPECT_EQ(m.height, 1000);
  m.Drag({HoverKind::Resize, -1}, 5000, 0);  // the paper's height limits a square image
  EXPECT_EQ(m.width, m.paperWidth - m.minRight - m.left);
  EXPECT_EQ(m.right, m.paperWidth - m.width - m.left);
  m.Drag({HoverKind::Move, 1}, 0, 5000);
  EXPECT_EQ(page.s.printPageItems[1].top, m.paperHeight - 5000 - m.minBottom);
  m.Drag({HoverKind::Resize, 1}, -1000, 0);
  EXPECT_EQ(page.s.printPageItems[1].width, 1000);
}

TEST(PrintLayoutTest, GapStacksTheImagesAndTheLimitIsTwenty) {
  Page page;
  PrintState& s = page.s;
  s.printPageItems[2] = PrintPageItem{};
  s.printPageItems[2].width = s.printPageItems[2].height = 3000;
  s.printPageItemCount = 3;
  PrintLayoutModel& m = page.m;
  m.SetGap(10);
  EXPECT_EQ(s.printPageItems[1].top, 2000 + 5000 + 1000);
  EXPECT_EQ(s.printPageItems[2].top, 8000 + 5000 + 1000);
  // The fourth image starts 10 mm under the third one's bottom.
  EXPECT_EQ(m.top, 14000 + 3000 + 1000);
  m.SetGap(100);  // past the paper: pushed back above the bottom margin
  EXPECT_EQ(s.printPageItems[2].top, m.paperHeight - 3000 - m.minBottom);

  EXPECT_TRUE(m.RemoveLastItem());
  EXPECT_EQ(s.printPageItemCount, 2);
  s.printPageItemCount = kMaxPrintPageItems;
  EXPECT_FALSE(m.AddItem("t", "d", "a"));
  s.printPageItemCount = 0;
  EXPECT_FALSE(m.RemoveLastItem());
  EXPECT_TRUE(m.AddItem("t", "d", "a"));
  EXPECT_EQ(s.printPageItems[0].width, m.width);
  EXPECT_EQ(s.printPageItems[0].title, "");  // plain print without texts allowed
}

TEST(PrintLayoutTest, StackingUnderTheLastItemAtOpening) {
  PrintState s = FreshState(Borderless());
  s.printPageItems[0].top = 3000;
  s.printPageItems[0].height = 4000;
  s.printPageItemCount = 1;
  s.stackNextImage = 1;
  s.printLayout = {2000, 0, 5000, 0, 0, 0};
  PrintLayoutModel m(s, {0, 1000, 1000, 10});
  m.Open();
  EXPECT_EQ(m.top, 3000 + 4000 + 1000);
  // A gap whose hundredths of a millimetre pass 32 bits places the image past
  // the paper, not at a wrapped-round height above it.
  PrintLayoutModel far(s, {0, 1000, 1000, 21474837});
  far.Open();
  EXPECT_GT(far.top, 3000 + 4000);
}

}  // namespace
}  // namespace lentiva
