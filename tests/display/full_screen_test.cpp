// The frame's full-screen commands and the launch of the viewers, with the
// viewers replaced by recorders.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/settings.h"
#include "shell/files/pair_records.h"
#include "shell/state/shell_state.h"
#include "shell/view/display_commands.h"
#include "shell/view/full_screen_commands.h"
#include "shell/view/view_container.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

class FullScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    t = std::make_unique<test::TestFrame>();
    PairRecords& p = pairRecords();
    p.slotRecordA.image = test::GradientDib(64, 48, 1);
    p.slotRecordB.image = test::GradientDib(64, 48, 2);
    p.slotRecordA.loaded = p.slotRecordB.loaded = 1;
    frame().leftLoaded = frame().rightLoaded = 1;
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

TEST_F(FullScreen, CursorKeyToggles) {
  Send(2030);
  EXPECT_EQ(frame().cursorHidden, 1);
  Send(2030);
  EXPECT_EQ(frame().cursorHidden, 0);
}

}  // namespace
}  // namespace lentiva
