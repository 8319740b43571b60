// Every display-mode command over a loaded pair (mode, kinds, view images,
// pane layout), the zoom and fit commands with their guards, the iZ3D tables,
// and the panes' painting of real view images.
#include <gtest/gtest.h>

#include <QImage>

#include "shell/view/display_commands.h"
#include "core/dib_qimage.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "stereo/patterns.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

// A frame with a 120 x 80 pair loaded at zoom 100 %.
struct LoadedPair : ::testing::Test {
  std::string folder = test::FreshFolder("display_pair");
  std::unique_ptr<TestFrame> t;
  void SetUp() override {
    ASSERT_TRUE(test::WriteJpeg(folder + "a_L.jpg", test::GradientDib(120, 80, 1).get()));
    ASSERT_TRUE(test::WriteJpeg(folder + "a_R.jpg", test::GradientDib(120, 80, 2).get()));
    t = std::make_unique<TestFrame>(true);
    frame().leftFileName = folder + "a_L.jpg";
    frame().rightFileName = folder + "a_R.jpg";
    t->window->bus().Send(2072);
    ASSERT_TRUE(pairRecords().BothLoaded());
    t->window->bus().DrainPosted();  // the fit the load posted
    t->window->bus().Send(2002);  // 100 %
    ASSERT_EQ(shell().zoomPercent, 100);
  }
  void TearDown() override { t.reset(); }
  CommandBus& bus() { return t->window->bus(); }
  ViewContainer& container() { return *t->window->viewContainer(); }
};

TEST_F(LoadedPair, EveryDisplayModeCommandSetsModeKindImagesAndPanes) {
  struct Case {
    int id, mode, gray, color;
  } cases[] = {
      {2010, 0, -1, -1},  {2110, 1, -1, -1},  {2111, 2, -1, -1},  {2114, 3, -1, -1}, {2011, 5, -1, -1},
      {2112, 6, -1, -1},  {2113, 7, -1, -1},  {2115, 8, -1, -1},  {2006, 10, -1, -1}, {2007, 20, -1, -1},
      {2169, 21, 0, -1},  {2171, 21, 2, -1},  {2172, 21, 3, -1},  {2008, 21, 3, -1},  {1521, 22, -1, 0},
      {1525, 22, -1, 4},  {1527, 22, -1, 6},  {2009, 22, -1, 6},  {2191, 23, -1, -1}, {2245, 24, -1, -1},
      {2190, 26, -1, -1}, {2189, 27, -1, -1}, {2244, 29, -1, -1}, {2103, 4, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "command " << c.id);
    bus().Send(c.id);
    EXPECT_EQ(shell().displayMode, c.mode);
    if (c.gray >= 0) {
      EXPECT_EQ(shell().grayAnaglyphKind, c.gray);
    }
    if (c.color >= 0) {
      EXPECT_EQ(shell().colorAnaglyphKind, c.color);
    }
    ViewImageRefs images = ViewImages();
    EXPECT_TRUE(images.left->get());
    if (c.mode >= 10) {
      EXPECT_TRUE(images.composed->get());
    }
    EXPECT_EQ(view().paneCount, c.mode < 20 ? 3 : 1);
    const QRect p0 = container().pane(0)->geometry(), p1 = container().pane(1)->geometry();
    if (c.mode < 10) {
      EXPECT_TRUE(p0.isEmpty());
      EXPECT_EQ(p1.size(), QSize(120, 80)) << "a small image gives a pane of its size";
    } else if (c.mode >= 20) {
      EXPECT_TRUE(p1.isEmpty());
      EXPECT_EQ(p0.width(), GetDibWidth(images.composed->get()));
    }
    EXPECT_EQ(c.mode == 4, !shell().iz3dTable.empty()) << "the iZ3D tables exist only in that mode";
  }
}

TEST_F(LoadedPair, ModeCommandsEndInSingleImageModeAndIz3dNeedsBothTables) {
  frame().singleImageMode = 1;
  bus().Send(2009);
  EXPECT_EQ(shell().displayMode, 0);
  frame().singleImageMode = 0;
  // Without a calibration table the iZ3D mode is refused and the old mode stays.
  const std::vector<uint8_t> none;
  SetIz3dTableSource(&none);
  bus().Send(2011);
  bus().Send(2103);
  SetIz3dTableSource(nullptr);
  EXPECT_EQ(shell().displayMode, 5);
  EXPECT_TRUE(shell().iz3dTable.empty());
  EXPECT_TRUE(shell().iz3dLinearTable.empty());
}

TEST_F(LoadedPair, ZoomStepsFitsAndTheirFitModes) {
  const PixelSize client = container().ClientDeviceSize();
  bus().Send(2004);
  EXPECT_EQ(shell().zoomPercent, 110);
  EXPECT_EQ(frame().viewFitMode, 0);
  EXPECT_EQ(GetDibWidth(ViewImages().left->get()), 132) << "the view images follow the zoom";
  bus().Send(2005);
  EXPECT_EQ(shell().zoomPercent, 100);
  bus().Send(2027);
  EXPECT_EQ(shell().zoomPercent, 200);
  bus().Send(2003);
  EXPECT_EQ(frame().viewFitMode, 1);
  PixelSize ref = FitReferenceSize(0, client.width, client.height, frame().paneMargin);
  EXPECT_EQ(shell().zoomPercent, *FitZoom(ref, {120, 80}));
  // The panorama fits run a second time after the layout.
  bus().Send(2174);
  EXPECT_EQ(frame().viewFitMode, 2);
  EXPECT_TRUE(bus().HasPosted());
  EXPECT_EQ(bus().DrainPosted(), 1);
  // A mode change re-applies the remembered fit.
  bus().Send(2011);
  EXPECT_EQ(frame().viewFitMode, 2);
  EXPECT_EQ(bus().DrainPosted(), 1);
  // The spacing and the resampling switch keep the fit mode.
  bus().Send(2210);
  EXPECT_EQ(frame().nWcent, 1);
  bus().Send(2213);
  EXPECT_EQ(shell().nZResample, 1);
  EXPECT_EQ(frame().viewFitMode, 2);
  bus().Send(2213);
  EXPECT_EQ(shell().nZResample, 0);
}

// The fit a mode change re-applies is the new mode's: the adjustment view's
// quarter, the same a later F gives, whatever the alignment offsets.
TEST_F(LoadedPair, ModeChangeFitsToTheNewModesArea) {
  currentAlignment().alignOffsetX = 20;
  for (int margin : {5, 0}) {
    SCOPED_TRACE(testing::Message() << "margin " << margin);
    frame().paneMargin = margin;
    bus().Send(2010);
    bus().Send(2003);
    const PixelSize client = container().ClientDeviceSize();
    EXPECT_EQ(shell().zoomPercent, *FitZoom(FitReferenceSize(0, client.width, client.height, margin), {120, 80}));
    bus().Send(2006);
    const int quarter = *FitZoom(FitReferenceSize(10, client.width, client.height, margin), {120, 80});
    EXPECT_EQ(shell().zoomPercent, quarter);
    EXPECT_EQ(bus().DrainPosted(), 0);
    bus().Send(2003);
    EXPECT_EQ(shell().zoomPercent, quarter);
    const QRect p1 = container().pane(1)->geometry();
    EXPECT_LE(p1.width(), client.width / 2 - 2 * margin);
    EXPECT_LE(p1.height(), client.height / 2 - 2 * margin);
  }
}

TEST_F(LoadedPair, ZoomIsRefusedBeyondTheLargestImageAndInATinyWindow) {
  shell().zoomPercent = 60000;  // 120 x 600 = 72,000 pixels wide: too large
  bus().Send(2004);
  EXPECT_EQ(shell().zoomPercent, 60000);
  shell().zoomPercent = 100;
  t->window->resize(10, 10);
  container().resize(12, 12);
  bus().Send(2027);
  EXPECT_EQ(shell().zoomPercent, 100);
}

TEST_F(LoadedPair, ScrollingMovesAllPanesWithinTheRange) {
  shell().zoomPercent = 1000;
  bus().Send(2077);  // 1200 x 800 eyes
  ViewPaneState& v = view();
  ASSERT_GT(v.viewMaxScrollX, 0);
  container().Scroll(Qt::Horizontal, ScrollRequest::PageForward);
  EXPECT_EQ(v.viewScrollX, std::min(50, v.viewMaxScrollX));
  container().Scroll(Qt::Horizontal, ScrollRequest::ThumbPosition, 100000);
  EXPECT_EQ(v.viewScrollX, v.viewMaxScrollX);
  // A zoom-out pulls a scroll position beyond the new range back.
  bus().Send(2002);
  EXPECT_LE(v.viewScrollX, v.viewMaxScrollX);
}

TEST_F(LoadedPair, PanesPaintTheirImages1To1) {
  bus().Send(2009);  // colour anaglyph in pane 0
  ViewPane* pane = container().pane(0);
  QImage shot = pane->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  const PackedDib* composed = ViewImages().composed->get();
  ASSERT_TRUE(composed);
  QImage expected = DibToQImage(composed);
  EXPECT_EQ(shot.size(), expected.size() / pane->devicePixelRatioF());
  // The top-left pixel of the image is the pane's top-left pixel.
  EXPECT_EQ(shot.pixelColor(0, 0).rgb(), expected.pixelColor(0, 0).rgb());
  EXPECT_EQ(shot.pixelColor(5, 7).rgb(), expected.pixelColor(5, 7).rgb());
  // The cross-hair inverts the pixels under it.
  view().crossHairShown = 1;
  QImage inverted = pane->grab().toImage();
  view().crossHairShown = 0;
  QColor under = expected.pixelColor(shot.width() / 2, 3);
  EXPECT_EQ(inverted.pixelColor(shot.width() / 2, 3).rgb(), qRgb(255 - under.red(), 255 - under.green(), 255 - under.blue()));
}

TEST_F(LoadedPair, MovingTheWindowOneLineFlipsTheRowParity) {
  shell().zoomPercent = 1000;
  bus().Send(2077);
  bus().Send(2007);  // interlaced rows, larger than the pane
  ViewPane* pane = container().pane(0);
  t->window->move(100, 100);
  QApplication::processEvents();
  pane->CurrentSource();
  const int flag = view().interlaceRowFlag, y = view().paneSourceY;
  t->window->move(100, 101);
  QApplication::processEvents();
  pane->CurrentSource();
  EXPECT_NE(view().interlaceRowFlag, flag);
  EXPECT_EQ(std::abs(view().paneSourceY - y), 1);
}

TEST(DisplayModeTable, CommandsAndTheirModes) {
  EXPECT_EQ(DisplayModeOfCommand(1526).colorKind, 5);
  EXPECT_EQ(DisplayModeOfCommand(2230).mode, 28);
  EXPECT_EQ(DisplayModeOfCommand(2002).mode, -1);
  EXPECT_TRUE(IsZoomCommand(2187));
  EXPECT_FALSE(IsZoomCommand(2010));
}

}  // namespace
}  // namespace lentiva
