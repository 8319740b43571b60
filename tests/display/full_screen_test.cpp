// The frame's full-screen commands and the launch of the viewers, with the
// viewers replaced by recorders.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScrollBar>
#include <QToolBar>

#include "core/settings.h"
#include "shell/state/pair_records.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/base/toolbar_sets.h"
#include "shell/state/shell_state.h"
#include "shell/view/display_commands.h"
#include "shell/view/view_container.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

class FullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    NewFrameWithAPair();
    fullScreenState() = {};
    saved = stereoViewers();
    StereoViewers v;
    v.runPageFlip = [this](MainFrame&) { ran.push_back("w3d"); };
    v.runNvidia = [this](MainFrame&) { ran.push_back("nvidia:" + std::to_string(frame().pageFlipViewerActive)); };
    v.runVision3d = [this](MainFrame&) { ran.push_back("vision"); };
    v.confirmTextureSize = [this](MainFrame&) { return confirm; };
    v.openOpenGl = [this](MainFrame&) {
      ran.push_back("opengl");
      frame().openGlWindowOpen = 1;
    };
    v.closeOpenGl = [this] {
      ran.push_back("close-opengl");
      frame().openGlWindowOpen = 0;
    };
    v.replaceOpenGl = [this] { ran.push_back("replace-opengl"); };
    // The window's client: 800 x 600 over the view, the screen when full.
    v.openGlClientSize = [] { return view().viewFullScreen ? PixelSize{1600, 900} : PixelSize{800, 600}; };
    v.redrawOpenGl = [this] { ran.push_back("redraw-opengl"); };
    SetStereoViewers(v);
  }
  void TearDown() override {
    SetStereoViewers(saved);
    t.reset();
    WriteSettingString("W3DDriver", "");
  }
  void NewFrameWithAPair() {
    t = std::make_unique<test::TestFrame>();
    PairRecords& p = pairRecords();
    p.slotRecordA.image = test::GradientDib(64, 48, 1);
    p.slotRecordB.image = test::GradientDib(64, 48, 2);
    p.slotRecordA.loaded = p.slotRecordB.loaded = 1;
    frame().leftLoaded = frame().rightLoaded = 1;
  }
  void Send(int id) {
    t->window->bus().Send(id);
    QApplication::processEvents();
  }
  std::unique_ptr<test::TestFrame> t;
  StereoViewers saved;
  std::vector<std::string> ran;
  int confirm = 1;
};

TEST_F(FullScreen, EnterTwiceReturnsToTheWindowWithTheSameFit) {
  MainFrame& f = *t->window;
  frame().viewFitMode = 1;
  Send(2018);
  EXPECT_EQ(view().viewFullScreen, 1);
  EXPECT_EQ(frame().cursorHidden, 1);
  EXPECT_TRUE(f.viewContainer()->isWindow());
  EXPECT_NE(f.centralWidget(), f.viewContainer());
  Send(2018);
  EXPECT_EQ(view().viewFullScreen, 0);
  EXPECT_EQ(frame().cursorHidden, 0);
  EXPECT_EQ(f.centralWidget(), f.viewContainer());
  EXPECT_EQ(t->display, (std::vector<int>{2003, 2003}));
  EXPECT_TRUE(f.isVisible());
}

TEST_F(FullScreen, DoubleFullScreenSidesAndTheSecondMonitor) {
  Send(2084);
  EXPECT_EQ(fullScreenState().dualScreenSide, 2);
  EXPECT_EQ(fullScreenState().pendingDualScreenSide, 0);
  Send(2018);
  EXPECT_EQ(fullScreenState().dualScreenSide, 0) << "the next plain Enter goes back to one window";
  Send(2083);
  EXPECT_EQ(fullScreenState().dualScreenSide, 1);
  Send(2259);  // refused while full screen
  Send(2052);  // Esc leaves full screen
  EXPECT_EQ(view().viewFullScreen, 0);
  EXPECT_TRUE(t->window->isVisible());
  Send(2259);
  EXPECT_EQ(view().viewFullScreen, 1);
  EXPECT_TRUE(t->window->viewContainer()->isWindow()) << "the one container moved, none is left behind";
  Send(2052);
  EXPECT_EQ(t->window->centralWidget(), t->window->viewContainer());
}

TEST_F(FullScreen, EscClosesTheProgramOutsideFullScreenOrAfterACommandLineStart) {
  frame().quitOnEsc = 1;
  frame().openedFromCommandLine = 1;
  Send(2018);
  ASSERT_EQ(view().viewFullScreen, 1);
  Send(2052);
  EXPECT_FALSE(t->window->isVisible());

  t = std::make_unique<test::TestFrame>();
  Send(2052);
  EXPECT_FALSE(t->window->isVisible()) << "Esc with the view in its window";
}

TEST_F(FullScreen, PageFlipWithoutTheW3dDriverSaysSoAndRefits) {
  frame().nVidia = 0;
  WriteSettingString("W3DDriver", "");
  Send(2017);
  ASSERT_EQ(t->ui->shown.size(), 1u);
  EXPECT_EQ(t->ui->shown[0], "Impossible de trouver le pilote stéréo Page-flip.");
  EXPECT_EQ(frame().pageFlipViewerActive, 0);
  EXPECT_EQ(t->display, std::vector<int>{2003}) << "the view images are built for the view again";
  EXPECT_TRUE(ran.empty());

  WriteSettingString("W3DDriver", "/opt/w3d");
  frame().viewFitMode = 2;
  Send(2017);
  EXPECT_EQ(ran, std::vector<std::string>{"w3d"});
  EXPECT_EQ(t->display, (std::vector<int>{2003, 2174, 2174}));
}

TEST_F(FullScreen, ViewersRunOnThePageFlipScreenAndTheCommandLineQuits) {
  frame().nVidia = 1;
  frame().viewFitMode = 3;
  Send(2017);
  EXPECT_EQ(ran, std::vector<std::string>{"nvidia:1"});
  EXPECT_EQ(frame().pageFlipViewerActive, 0);
  EXPECT_EQ(t->display, (std::vector<int>{2186, 2186}));
  frame().nVidia = 3;
  frame().quitOnEsc = frame().openedFromCommandLine = 1;
  Send(2017);
  EXPECT_EQ(ran.back(), "vision");
  EXPECT_FALSE(t->window->isVisible());
}

// Enter and Esc that reach the frame while a page-flip viewer runs inside F8
// are the viewer's: the view stays in its window and the frame is never
// closed under the viewer. Once it has returned, Esc closes the program.
TEST_F(FullScreen, EnterAndEscWhileAPageFlipViewerRunsLeaveTheFrameAlone) {
  for (int driver : {0, 1, 3}) {
    SCOPED_TRACE(driver);
    NewFrameWithAPair();
    WriteSettingString("W3DDriver", "/opt/w3d");
    frame().nVidia = driver;
    auto keysDuringTheViewer = [this](MainFrame& f) {
      for (int id : {2052, 2018, 2083, 2084}) f.bus().Send(id);
      QApplication::processEvents();  // the viewer's own loop runs
      ran.push_back("viewer");
    };
    stereoViewers().runPageFlip = stereoViewers().runNvidia = stereoViewers().runVision3d = keysDuringTheViewer;
    ran.clear();
    Send(2017);
    EXPECT_EQ(ran, std::vector<std::string>{"viewer"});
    EXPECT_TRUE(t->window->isVisible()) << "the frame was closed under the viewer";
    EXPECT_EQ(view().viewFullScreen, 0);
    EXPECT_EQ(fullScreenState().pendingDualScreenSide, 0);
    EXPECT_EQ(frame().pageFlipViewerActive, 0);
    Send(2052);
    EXPECT_FALSE(t->window->isVisible());
  }
}

TEST_F(FullScreen, OpenGlWindowOpensAndF8ClosesIt) {
  frame().nVidia = 2;
  confirm = 0;
  Send(2017);
  EXPECT_TRUE(ran.empty()) << "the user declined shrinking";
  confirm = 1;
  Send(2017);
  EXPECT_EQ(ran, std::vector<std::string>{"opengl"});
  EXPECT_EQ(frame().openGlWindowOpen, 1);
  Send(2018);  // the window places itself again
  EXPECT_EQ(ran.back(), "replace-opengl");
  EXPECT_EQ(view().viewFullScreen, 1);
  EXPECT_EQ(t->window->centralWidget(), t->window->viewContainer()) << "the view stays in the frame";
  Send(2017);
  EXPECT_EQ(ran.back(), "close-opengl");
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  Send(2259);
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  // A display-mode command closes it too.
  Send(2018);
  Send(2017);
  ASSERT_EQ(frame().openGlWindowOpen, 1);
  t->window->bus().Send(2011);
  EXPECT_EQ(ran.back(), "close-opengl");
}

// With the OpenGL window open the zoom commands fit to its client, not to
// the view's halved panes, and have the window redraw instead of the view
// being rebuilt.
TEST_F(FullScreen, ZoomAndFitWithTheOpenGlWindowOpenDriveThatWindow) {
  frame().nVidia = 2;
  MainFrame& f = *t->window;
  f.bus().SetHandler(2003, [&f](int id, intptr_t) { f.displayCommands().RunZoomCommand(id); });
  Send(2017);
  ASSERT_EQ(frame().openGlWindowOpen, 1);
  f.bus().DrainPosted();  // the fit that follows the opening
  EXPECT_EQ(shell().zoomPercent, 1250) << "the 64 x 48 eye fills the 800 x 600 client";
  EXPECT_EQ(ran.back(), "redraw-opengl");
  const uint64_t builds = view().imageGeneration;
  ran.clear();
  Send(2004);  // F2
  EXPECT_EQ(shell().zoomPercent, 1375);
  EXPECT_EQ(ran, std::vector<std::string>{"redraw-opengl"});
  EXPECT_NE(t->ui->status[2].find("1375"), std::string::npos) << t->ui->status[2];
  Send(2003);  // F
  EXPECT_EQ(shell().zoomPercent, 1250);
  EXPECT_EQ(frame().viewFitMode, 1);
  EXPECT_EQ(ran.size(), 2u);
  EXPECT_NE(t->ui->status[2].find("1250"), std::string::npos) << t->ui->status[2];
  Send(2018);  // Enter: the window goes full screen and fits again
  EXPECT_EQ(view().viewFullScreen, 1);
  EXPECT_EQ(shell().zoomPercent, 1875) << "48 rows fill the 900 of the screen";
  EXPECT_EQ(ran.back(), "redraw-opengl");
  EXPECT_EQ(view().imageGeneration, builds) << "the view's images are not rebuilt for the window";
}

TEST_F(FullScreen, CursorKeyTogglesAndItsButtonShowsTheState) {
  // The cursor button, once the user has put it on the toolbar.
  SaveToolbarLayout(kStereoSet, {ToolbarButton{2030, 7, 0}});
  t->window->SetToolbarSet(kStereoSet);
  auto button = [&]() -> QAction* {
    for (QAction* a : t->window->toolbar()->actions())
      if (a->data().toInt() == 2030) return a;
    return nullptr;
  };
  ASSERT_NE(button(), nullptr);
  Send(2030);
  EXPECT_EQ(frame().cursorHidden, 1);
  EXPECT_TRUE(button()->isChecked());
  // A toolbar built while the cursor is hidden shows it at once.
  t->window->SetToolbarSet(kStereoSet);
  ASSERT_NE(button(), nullptr);
  EXPECT_TRUE(button()->isChecked());
  Send(2030);
  EXPECT_EQ(frame().cursorHidden, 0);
  EXPECT_FALSE(button()->isChecked());
  // Full screen hides the cursor, and the button follows.
  Send(2018);
  EXPECT_EQ(frame().cursorHidden, 1);
  EXPECT_TRUE(button()->isChecked());
  Send(2018);
  EXPECT_EQ(frame().cursorHidden, 0);
  EXPECT_FALSE(button()->isChecked());
  WriteSettingString(ToolbarLayoutSetting(kStereoSet), "");
}

// The double full screen from the primary screen of a fake screen list:
// both screens for the side-by-side modes, the second one alone for the others.
TEST(FullScreenArea, DoubleFullScreenByModeAndTheSmallMonitor) {
  const QRect primary(0, 0, 1280, 1024);
  struct Case {
    int side, mode;
    QRect area;
  } cases[] = {
      {1, 0, {0, 0, 2560, 1024}},  {1, 4, {0, 0, 2560, 1024}},     {1, 5, {1280, 0, 1280, 1024}},
      {1, 9, {1280, 0, 1280, 1024}}, {1, 30, {1280, 0, 1280, 1024}}, {2, 0, {-1280, 0, 2560, 1024}},
      {2, 5, {-1280, 0, 1280, 1024}}, {2, 20, {-1280, 0, 1280, 1024}}, {0, 5, primary},
  };
  for (const Case& c : cases) EXPECT_EQ(DualFullScreenArea(primary, c.side, c.mode), c.area) << c.side << "/" << c.mode;
  EXPECT_EQ(SmallMonitorIndex({primary, {1280, 0, 1920, 1080}, {3200, 0, 800, 480}}), 2);
  EXPECT_EQ(SmallMonitorIndex({{0, 0, 800, 480}, {800, 0, 1920, 1080}}), 0);
  EXPECT_EQ(SmallMonitorIndex({primary, {1280, 0, 1024, 768}}), 0) << "no small screen: the primary one";
  EXPECT_EQ(SmallMonitorIndex({primary, {1280, 0, 800, 480}, {2080, 0, 800, 480}}), 2) << "the last one counted";
}

TEST_F(FullScreen, NoScrollBarIsShownInFullScreen) {
  PairRecords& p = pairRecords();
  p.slotRecordA.image = test::GradientDib(1600, 1200, 1);
  p.slotRecordB.image = test::GradientDib(1600, 1200, 2);
  t->window->RebuildView(100, shell().displayMode);
  ViewContainer* v = t->window->viewContainer();
  auto barsShown = [v] {
    int n = 0;
    for (QScrollBar* bar : v->findChildren<QScrollBar*>()) n += bar->isVisible();
    return n;
  };
  ASSERT_EQ(barsShown(), 2) << "the eyes overflow the panes";
  Send(2018);
  ASSERT_EQ(view().viewFullScreen, 1);
  t->window->RebuildView(100, shell().displayMode);
  EXPECT_EQ(barsShown(), 0);
  EXPECT_GT(view().viewMaxScrollX, 0) << "the scroll ranges are still computed";
  t->window->RebuildView(120, shell().displayMode);  // as after F2
  EXPECT_EQ(barsShown(), 0);
  Send(2018);
  t->window->RebuildView(100, shell().displayMode);
  EXPECT_EQ(barsShown(), 2);
}

// Rirodazav as the other mode commands: the companions and the OpenGL window
// closed, the view full screen with the tilt dialog, then the fit.
TEST_F(FullScreen, RirodazavGoesFullScreenWithItsDialogAndFits) {
  t.reset();  // one frame at a time: each takes the title sink over
  t = std::make_unique<test::TestFrame>(true);
  PairRecords& p = pairRecords();
  p.slotRecordA.image = test::GradientDib(400, 300, 1);
  p.slotRecordB.image = test::GradientDib(400, 300, 2);
  p.slotRecordA.loaded = p.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  frame().viewFitMode = 1;
  frame().openGlWindowOpen = 1;
  Send(2235);
  EXPECT_EQ(ran, std::vector<std::string>{"close-opengl"});
  EXPECT_EQ(shell().displayMode, 9);
  EXPECT_EQ(view().viewFullScreen, 1);
  EXPECT_TRUE(t->window->viewContainer()->isWindow());
  QPointer<QDialog> holo;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Rirodazav") holo = qobject_cast<QDialog*>(w);
  ASSERT_TRUE(holo) << "the tilt dialog";
  EXPECT_TRUE(holo->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(view().viewMaxScrollX, 0) << "fitted: the eyes do not overflow";
  EXPECT_EQ(view().viewMaxScrollY, 0);
  // Refused in single-image mode.
  Send(2018);
  frame().singleImageMode = 1;
  Send(2235);
  EXPECT_EQ(view().viewFullScreen, 0);
  EXPECT_EQ(shell().displayMode, 9);
  if (holo) holo->close();
}

// Ctrl+O's single picture closes the OpenGL window before it loads.
TEST_F(FullScreen, SinglePictureClosesTheOpenGlWindow) {
  const std::string folder = test::FreshFolder("single");
  ASSERT_TRUE(test::WriteJpeg(folder + "one.jpg", test::GradientDib(40, 30, 3).get()));
  frame().nVidia = 2;
  Send(2017);
  ASSERT_EQ(frame().openGlWindowOpen, 1);
  t->ui->names.push_back(folder + "one.jpg");
  Send(2182);
  t->window->bus().DrainPosted();
  EXPECT_EQ(ran.back(), "close-opengl");
  EXPECT_EQ(frame().openGlWindowOpen, 0);
  EXPECT_EQ(frame().singleImageMode, 1);
}

}  // namespace
}  // namespace lentiva
