// The panes' tools and the navigator on a loaded pair, driven by mouse
// events as the window system sends them: a crop reaches 2066 with its
// rectangle, a Shift stroke 2240 with its points, an edge click turns the
// picture unless the picture is dragged; the navigator's miniature, frame,
// drag limits and close box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "core/clone_brush.h"
#include "shell/files/next_picture.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/navigator.h"
#include "shell/view/view_container.h"
#include "shell/view/view_layout.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/display_mode.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

// A mouse move without a button, as the window system sends it.
void Hover(QWidget* w, QPoint p) {
  QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  Hover(w, from);
  QTest::mousePress(w, Qt::LeftButton, {}, from);
  QTest::mouseMove(w, to);
  QTest::mouseRelease(w, Qt::LeftButton, {}, to);
}

struct ToolsOnPair : ::testing::Test {
  std::string folder = test::FreshFolder("tools_pair");
  std::unique_ptr<TestFrame> t;
  std::vector<int> turns;
  void SetUp() override {
    ASSERT_TRUE(test::WriteJpeg(folder + "a_L.jpg", test::GradientDib(120, 80, 1).get()));
    ASSERT_TRUE(test::WriteJpeg(folder + "a_R.jpg", test::GradientDib(120, 80, 60).get()));
    t = std::make_unique<TestFrame>(true);
    frame().leftFileName = folder + "a_L.jpg";
    frame().rightFileName = folder + "a_R.jpg";
    bus().Send(2072);
    ASSERT_TRUE(pairRecords().BothLoaded());
    bus().DrainPosted();
    bus().Send(2002);
    ASSERT_EQ(shell().zoomPercent, 100);
    cropState() = CropState{};
    for (int id : {2069, 2070}) bus().SetHandler(id, [this](int id, intptr_t) { turns.push_back(id); });
  }
  void TearDown() override { t.reset(); }
  CommandBus& bus() { return t->window->bus(); }
  ViewContainer& container() { return *t->window->viewContainer(); }
  ViewPane* pane(int id) { return container().pane(id); }
  // The pane point of an image point (pane pixels are device pixels here).
  QPoint At(int id, int ix, int iy) {
    PaneSource s = pane(id)->CurrentSource();
    return {ix - s.x, iy - s.y};
  }
  // Zooms in until the picture no longer fits the panes.
  void ZoomUntilOverflow() {
    for (int zoom = 200; zoom <= 3200 && view().viewOverflow == 0; zoom *= 2) {
      shell().zoomPercent = zoom;
      t->window->RebuildView(zoom, shell().displayMode);
    }
    ASSERT_NE(view().viewOverflow, 0);
  }
};

TEST_F(ToolsOnPair, ADrawnCropIsMovedAndSends2066WithItsRectangle) {
  std::vector<int> sent;
  bus().SetHandler(2066, [&](int, intptr_t) {
    const CropState& c = cropState();
    sent = {c.CropLeft, c.CropTop, c.CropRight, c.CropBottom};
  });
  bus().Send(2022);
  ASSERT_EQ(frame().viewToolState, 1);
  Hover(pane(1), At(1, 10, 10));
  EXPECT_EQ(pane(1)->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(t->ui->status[0], "(10,10)");
  Drag(pane(1), At(1, 10, 10), At(1, 50, 40));
  EXPECT_EQ(frame().viewToolState, 11);
  EXPECT_EQ(t->ui->status[0], "(10,10)-(50,40) [40 X 30]");
  EXPECT_TRUE(sent.empty());
  // Moved 10 right and 5 down in the other pane, then applied.
  Drag(pane(2), At(2, 60, 60), At(2, 70, 65));
  EXPECT_EQ(sent, (std::vector<int>{20, 15, 60, 45}));
  EXPECT_EQ(frame().viewToolState, 0);
  EXPECT_TRUE(container().tools().Figures().empty());
}

TEST_F(ToolsOnPair, APresetBoxAtTheOriginWaitsForTheUserBeforeItIsApplied) {
  frame().TrimingSize[0] = 60, frame().TrimingSize[1] = 40;
  frame().nTrimress = 0;
  bus().Send(2061);
  EXPECT_EQ(frame().viewToolState, 11);
  EXPECT_EQ(GetDibWidth(pairRecords().stereoPair.left->image.get()), 120);  // not cropped yet
  Drag(pane(1), At(1, 5, 5), At(1, 5, 5));
  EXPECT_EQ(frame().viewToolState, 0);
  EXPECT_EQ(GetDibWidth(pairRecords().stereoPair.left->image.get()), 60);
  EXPECT_EQ(GetDibHeight(pairRecords().stereoPair.right->image.get()), 40);
}

TEST_F(ToolsOnPair, AShiftStrokeStampsTheViewAndSends2240WithItsPoints) {
  std::vector<ClonePoint> points;
  bus().SetHandler(2240, [&](int, intptr_t) {
    points.assign(shell().cloneStrokePoints.begin(), shell().cloneStrokePoints.begin() + shell().cloneStrokeCount);
  });
  frame().shiftKeyDown = 1;
  frame().cloneBrushSize = 20, frame().cloneBrushShape = 0;  // stamps 5 pixels apart
  Hover(pane(1), At(1, 40, 40));
  QTest::mousePress(pane(1), Qt::LeftButton, {}, At(1, 40, 40));
  for (int x : {50, 52, 60}) QTest::mouseMove(pane(1), At(1, x, 40));
  QTest::mouseRelease(pane(1), Qt::LeftButton, {}, At(1, 60, 40));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, 50);
  EXPECT_EQ(points[1].x, 60);
  EXPECT_EQ(points[1].y, 40);
  EXPECT_EQ(frame().shiftKeyDown, 0);
  // The preview moved the left view's pixel under the brush centre into the right view.
  const ViewState& v = viewState();
  const int row = GetDibHeight(v.viewRightImage.get()) - 1 - 40;
  EXPECT_EQ(0, std::memcmp(DibRow(v.viewRightImage.get(), row) + 3 * 50, DibRow(v.viewLeftImage.get(), row) + 3 * 50, 3));
}

// A stamp copies only its square to the screen: what the window shows after
// a few stamps (scrolled, at the image's edges) is what a whole new screen
// copy of the stamped view shows.
TEST_F(ToolsOnPair, StampsRedrawTheirSquareAsAWholeNewCopyWould) {
  struct Case {
    int mode, pane;
  };
  for (Case c : {Case{SideBySide, 2}, Case{GrayAnaglyph, 0}, Case{ColorAnaglyph, 0}}) {
    SCOPED_TRACE(c.mode);
    shell().displayMode = c.mode;
    currentAlignment().alignOffsetX = 6, currentAlignment().alignOffsetY = -4;  // anaglyph origins apart
    shell().zoomPercent = 100;
    t->window->RebuildView(100, c.mode);
    ZoomUntilOverflow();
    container().Scroll(Qt::Horizontal, ScrollRequest::PageForward);
    container().Scroll(Qt::Vertical, ScrollRequest::LineForward);
    RebuildCloneBrush(0, 30, 50, shell().zoomPercent);
    QApplication::processEvents();  // nothing left to draw but the stamps
    ViewPane* p = pane(c.pane);
    const QRect place(p->mapTo(t->window.get(), QPoint(0, 0)), p->size());
    auto onScreen = [&] {
      return p->screen()->grabWindow(t->window->winId(), place.x(), place.y(), place.width(), place.height())
          .toImage()
          .convertToFormat(QImage::Format_RGB32);
    };
    const QImage before = onScreen();
    ASSERT_FALSE(before.isNull());
    const PaneSource s = p->CurrentSource();
    const PackedDib* image = p->Image();
    const int w = GetDibWidth(image), h = GetDibHeight(image);
    for (ToolPoint at : {ToolPoint{s.x + 40, s.y + 30}, ToolPoint{s.x + 3, s.y + 2}, ToolPoint{w - 2, h - 1},
                         ToolPoint{0, 0}, ToolPoint{s.x + 45, s.y + 33}}) {
      ToolOutcome stamp;
      stamp.stamp = at;
      container().ApplyToolOutcome(stamp);
    }
    const QImage shown = onScreen();
    ++view().imageGeneration;  // a whole new copy
    const QImage whole = p->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(shown, before);
    EXPECT_EQ(shown, whole);
  }
}

TEST_F(ToolsOnPair, TheStrokeCommandClonesTheLeftEyeIntoTheRightAsOneUndoStep) {
  frame().shiftKeyDown = 1;
  Drag(pane(1), At(1, 30, 30), At(1, 35, 30));
  const StereoPair& p = pairRecords().stereoPair;
  const PackedDib* L = p.left->image.get();
  const PackedDib* R = p.right->image.get();
  const int row = GetDibHeight(R) - 1 - 30;
  EXPECT_EQ(0, std::memcmp(DibRow(R, row) + 3 * 35, DibRow(L, row) + 3 * 35, 3));
  EXPECT_NE(p.right->undoImage, nullptr);
  EXPECT_EQ(shell().cloneStrokeCount, 0);
  bus().Send(2031);  // undo
  R = p.right->image.get();
  EXPECT_NE(0, std::memcmp(DibRow(R, row) + 3 * 35, DibRow(L, row) + 3 * 35, 3));
}

TEST_F(ToolsOnPair, AnEdgeClickTurnsThePictureUnlessThePictureIsDragged) {
  const QPoint left(3, pane(1)->height() / 2);
  Hover(pane(1), left);
  QTest::mouseClick(pane(1), Qt::LeftButton, {}, left);
  EXPECT_EQ(turns, std::vector<int>{2070});
  const QPoint right(pane(1)->width() - 3, pane(1)->height() / 2);
  Hover(pane(1), right);
  QTest::mouseClick(pane(1), Qt::LeftButton, {}, right);
  EXPECT_EQ(turns, (std::vector<int>{2070, 2069}));
  turns.clear();
  ZoomUntilOverflow();
  view().viewScrollX = 0;
  const int before = view().viewScrollY;
  Drag(pane(1), {3, pane(1)->height() / 2}, {3 - 30, pane(1)->height() / 2});
  EXPECT_TRUE(turns.empty());
  EXPECT_EQ(view().viewScrollX, std::min(30, view().viewMaxScrollX));
  EXPECT_EQ(view().viewScrollY, before);
  EXPECT_EQ(container().horizontalBar()->value(), view().viewScrollX);
  QTest::mouseDClick(pane(1), Qt::LeftButton, {}, {10, 10});
  QTest::mouseRelease(pane(1), Qt::LeftButton, {}, {10, 10});
  EXPECT_EQ(turns, std::vector<int>{2069});
}

TEST_F(ToolsOnPair, EscapeEndsATool) {
  bus().Send(2022);
  Drag(pane(1), At(1, 10, 10), At(1, 50, 40));
  ASSERT_EQ(frame().viewToolState, 11);
  bus().Send(2052);
  EXPECT_EQ(frame().viewToolState, 0);
  EXPECT_TRUE(container().tools().Figures().empty());
  EXPECT_EQ(t->ui->status[0], "");
}


TEST_F(ToolsOnPair, AlignmentClicksReachTheAlignmentCommand) {
  int applied = 0;
  bus().SetHandler(2200, [&](int, intptr_t) { ++applied; });
  auto click = [&](int id, int x, int y) {
    Hover(pane(id), At(id, x, y));
    QTest::mouseClick(pane(id), Qt::LeftButton, {}, At(id, x, y));
  };
  // A segment in each eye: the right eye is turned and scaled onto the left one.
  currentAlignment() = {};
  bus().Send(2211);
  ASSERT_EQ(frame().viewToolState, 31);
  click(1, 20, 40);
  click(1, 100, 40);
  click(2, 20, 40);
  click(2, 60, 80);
  EXPECT_EQ(frame().viewToolState, 0);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(currentAlignment().alignRotationR, -450);
  EXPECT_EQ(currentAlignment().alignSizeR, 414);  // 80 / 56.57
  EXPECT_EQ(currentAlignment().alignRotationL, 0);
  // One point in each eye shifts the offsets only.
  currentAlignment() = {};
  bus().Send(2211);
  click(1, 30, 20);
  click(2, 40, 25);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(currentAlignment().alignOffsetX, 10);
  EXPECT_EQ(currentAlignment().alignOffsetY, -5);
}
// Counts the paints of one widget.
struct PaintCounter : QObject {
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(ToolsOnPair, TheGridDialogRepaintsThePanesAtOnce) {
  bus().Send(2242);
  QDialog* grid = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "GLID" && w->isVisible()) grid = qobject_cast<QDialog*>(w);
  ASSERT_TRUE(grid);
  QApplication::processEvents();
  PaintCounter left(pane(1)), right(pane(2));
  grid->findChild<QCheckBox*>("3238")->click();
  EXPECT_EQ(frame().gridShown, 1);
  QApplication::processEvents();
  EXPECT_GT(left.paints, 0) << "the grid is drawn without waiting for another repaint";
  EXPECT_GT(right.paints, 0);
  grid->close();
}

TEST(NavigatorFit, MiniatureAndVisibleFrame) {
  EXPECT_EQ(FitIntoBox({2000, 1000}, {200, 200}).width, 200);
  EXPECT_EQ(FitIntoBox({2000, 1000}, {200, 200}).height, 100);
  EXPECT_EQ(FitIntoBox({1000, 2000}, {200, 180}).width, 90);
  EXPECT_EQ(FitIntoBox({1000, 2000}, {200, 180}).height, 180);
  // Never a side of 0 pixels.
  EXPECT_EQ(FitIntoBox({5000, 1}, {200, 200}).height, 1);
  EXPECT_EQ(FitIntoBox({1, 5000}, {200, 200}).width, 1);
  EXPECT_EQ(FitIntoBox({100, 100}, {0, 0}).width, 1);
  // Scrolled to the end, the frame's right edge is the miniature's.
  NavigatorFrame f = VisibleFrame({2000, 1000}, {200, 100}, 0, 40, 1500, 0, {500, 400});
  EXPECT_EQ(f, (NavigatorFrame{150, 40, 200, 80}));
}

TEST_F(ToolsOnPair, AutomaticScrollRunsInTheViewOrIsHandedToTheOpenGlWindow) {
  ZoomUntilOverflow();
  std::vector<int> messages;
  nextPictureHooks().sendOpenGlMessage = [&](int message) { messages.push_back(message); };
  frame().openGlWindowOpen = 1;
  bus().Send(2175);
  bus().Send(2188);
  EXPECT_EQ(messages, (std::vector<int>{1034, 1035}));
  EXPECT_FALSE(container().autoScrolling());
  frame().openGlWindowOpen = 0;
  bus().Send(2175);
  EXPECT_TRUE(container().autoScrolling());
  EXPECT_EQ(messages.size(), 2u);
  nextPictureHooks().sendOpenGlMessage = nullptr;
}

TEST_F(ToolsOnPair, TheNavigatorFitsShowsDragsWithoutWrapAndHidesOnClose) {
  Navigator* n = container().navigator();
  bus().Send(2028);
  ASSERT_TRUE(n->isVisible());
  EXPECT_EQ(frame().navigatorShown, 1);
  ASSERT_NE(n->thumbnail(), nullptr);
  EXPECT_EQ(GetDibWidth(n->thumbnail()), n->width());
  EXPECT_EQ(GetDibHeight(n->thumbnail()), n->height());
  EXPECT_EQ(n->width() * 80, n->height() * 120);
  // A 2000 x 1000 picture in a 200 x 180 navigator.
  DibPtr keep = std::move(viewState().viewLeftImage);
  viewState().viewLeftImage = CreateDib(2000, 1000, 24);
  n->resize(200, 180);
  n->Rebuild();
  EXPECT_EQ(n->width(), 200);
  EXPECT_EQ(n->height(), 100);
  // Moving the window makes the miniature of the picture shown now.
  viewState().viewLeftImage = CreateDib(1000, 1000, 24);
  n->move(n->pos() + QPoint(30, 20));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(n->width(), n->height());
  ASSERT_NE(n->thumbnail(), nullptr);
  EXPECT_EQ(GetDibWidth(n->thumbnail()), GetDibHeight(n->thumbnail()));
  viewState().viewLeftImage = std::move(keep);
  n->Rebuild();
  // Dragging far beyond the miniature stops at the scroll limits, also in panorama mode.
  ZoomUntilOverflow();
  shell().panoramaMode = 1;
  const QPoint middle(n->width() / 2, n->height() / 2);
  QTest::mousePress(n, Qt::LeftButton, {}, middle);
  QTest::mouseMove(n, middle + QPoint(5000, 5000));
  EXPECT_EQ(view().viewScrollX, view().viewMaxScrollX);
  EXPECT_EQ(view().viewScrollY, view().viewMaxScrollY);
  QTest::mouseMove(n, middle - QPoint(5000, 5000));
  QTest::mouseRelease(n, Qt::LeftButton, {}, middle - QPoint(5000, 5000));
  EXPECT_EQ(view().viewScrollX, 0);
  EXPECT_EQ(view().viewScrollY, 0);
  shell().panoramaMode = 0;
  // The close box hides it through the frame; the window stays.
  n->close();
  EXPECT_FALSE(n->isVisible());
  EXPECT_EQ(frame().navigatorShown, 0);
  EXPECT_EQ(container().navigator(), n);
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// In full screen the full-screen view is the main window: showing the
// navigator, a re-layout while it is shown and the end of an automatic scroll
// make it active again, never the frame behind it.
TEST_F(ToolsOnPair, InFullScreenTheViewIsMadeActiveAgainNotTheFrame) {
  bus().Send(2018);
  ASSERT_TRUE(container().isWindow());
  MainFrame& f = *t->window;
  // The window that has the focus, not the shared activation of a frame and
  // the windows it owns.
  auto focused = [](QWidget& w) { return QTest::qWaitFor([&w] { return QGuiApplication::focusWindow() == w.windowHandle(); }); };
  auto frameActive = [&] {
    f.activateWindow();
    return focused(f);
  };
  ASSERT_TRUE(frameActive());
  bus().Send(2028);  // the navigator
  ASSERT_TRUE(container().navigator()->isVisible());
  EXPECT_TRUE(focused(container()));
  ASSERT_TRUE(frameActive());
  container().Relayout();  // a re-layout rebuilds the navigator
  EXPECT_TRUE(focused(container()));
  bus().Send(2028);
  ZoomUntilOverflow();
  ASSERT_TRUE(frameActive());
  bus().Send(2175);
  ASSERT_TRUE(container().autoScrolling());
  QTest::keyClick(pane(ReferencePaneOf(shell().displayMode)), Qt::Key_Q);
  ASSERT_FALSE(container().autoScrolling());
  EXPECT_TRUE(focused(container()));
  bus().Send(2018);
  EXPECT_FALSE(container().isWindow());
}

// A navigator shown in the frame belongs to the full-screen view once the
// view goes full screen, and to the frame again after.
TEST_F(ToolsOnPair, TheNavigatorFollowsTheViewIntoFullScreen) {
  bus().Send(2028);
  Navigator* n = container().navigator();
  ASSERT_TRUE(n->isVisible());
  ASSERT_NE(n->windowHandle(), nullptr);
  EXPECT_EQ(n->windowHandle()->transientParent(), t->window->windowHandle());
  bus().Send(2018);
  ASSERT_TRUE(container().isWindow());
  EXPECT_TRUE(n->isVisible());
  EXPECT_EQ(n->windowHandle()->transientParent(), container().windowHandle());
  bus().Send(2018);
  EXPECT_EQ(n->windowHandle()->transientParent(), t->window->windowHandle());
  bus().Send(2028);
}

// Rirodazav's tilt dialog belongs to the full-screen view, which a window
// manager then keeps it in front of.
TEST_F(ToolsOnPair, TheTiltDialogOfRirodazavBelongsToTheFullScreenView) {
  bus().Send(2235);
  ASSERT_TRUE(container().isWindow());
  QDialog* tilt = nullptr;
  for (QDialog* d : container().findChildren<QDialog*>())
    if (d->windowTitle() == "Rirodazav" && d->isVisible()) tilt = d;
  ASSERT_NE(tilt, nullptr);
  EXPECT_EQ(tilt->window()->parentWidget(), &container());
  bus().Send(2009);  // another mode closes it
  bus().Send(2018);
  EXPECT_FALSE(container().isWindow());
}

// Margins that leave the panes no pixel (borders stored 100 pixels wide
// each in a window too small for them) say why instead of leaving the view
// black; with room again the pair shows.
TEST(ViewWithoutRoom, SaysWhyInPlaceOfABlackView) {
  const std::string folder = test::FreshFolder("no_room_pair");
  ASSERT_TRUE(test::WriteJpeg(folder + "a_L.jpg", test::GradientDib(120, 80, 1).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "a_R.jpg", test::GradientDib(120, 80, 60).get()));
  TestFrame t(true);
  ViewContainer& view = *t.window->viewContainer();
  frame().paneMargin = 300;
  frame().leftFileName = folder + "a_L.jpg";
  frame().rightFileName = folder + "a_R.jpg";
  t.window->bus().Send(2072);
  ASSERT_TRUE(pairRecords().BothLoaded());
  t.window->bus().DrainPosted();
  view.Relayout();
  auto drawn = [&] {
    const QImage shot = view.grab().toImage();
    const QRgb background = shot.pixel(0, 0);
    int other = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) other += shot.pixel(x, y) != background;
    return other;
  };
  EXPECT_GT(drawn(), 100) << "the words";
  EXPECT_EQ(view.pane(1)->width(), 0);

  frame().paneMargin = 5;
  t.window->bus().Send(2003);
  EXPECT_GT(view.pane(1)->width(), 0);
  EXPECT_GT(drawn(), 100) << "the pair";
}

}  // namespace
}  // namespace lentiva
