// What the display and zoom commands ask of the frame, in order: which ones
// build the view images, which lay the view out, which do neither. The
// page-flip viewer takes new eyes without a layout of the hidden view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/view/display_commands.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "tests/support/test_env.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

// The frame's side of the display commands, recorded by the shared fake.
struct RecordedFrame {
  test::FakeFrameServices services;
  // Bound to the fake's own vector, so the host callbacks below and the fake append to one list
  // and their relative order can be compared. It has to stay declared after services, since
  // members are initialised in declaration order.
  std::vector<std::string>& calls = services.calls;
  DisplayHost Host() {
    DisplayHost host{services};
    // With margin 0 and side by side, each eye gets half the width and the full height, 200 x 300.
    // A 100 x 50 eye then fits at 300 / 50 = 600 % by height and 200 / 100 = 200 % by width, the
    // zooms the fit cases expect.
    host.viewClientSize = [] { return PixelSize{400, 300}; };
    host.referencePaneSize = [] { return PixelSize{200, 150}; };
    host.leftEyeSize = [] { return PixelSize{100, 50}; };
    host.pairLoaded = [] { return true; };
    host.openGlClientSize = [] { return PixelSize{300, 300}; };
    host.redrawOpenGlWindow = [this] { calls.push_back("redraw gl"); };
    host.updateTitleAndStatus = [this](int zoom) { calls.push_back("title " + std::to_string(zoom)); };
    return host;
  }
};

using Calls = std::vector<std::string>;

TEST(DisplayRebuildGolden, WhichCommandsBuildAndWhichLayOut) {
  struct Case {
    const char* what;
    // A mode command with fitMode 1, 2 or 3 sends 2003, 2174 or 2186 instead of building. The fake
    // only records that send, so no build follows it in the expected calls.
    int id, fitMode;
    bool openGl, pageFlip;
    Calls expected;
  } cases[] = {
      {"mode, explicit zoom", 2011, 0, false, false, {"build 100 5", "relayout"}},
      {"mode, fit", 2011, 1, false, false, {"send 2003"}},
      {"mode, height fit", 2010, 2, false, false, {"send 2174"}},
      {"mode, width fit", 2010, 3, false, false, {"send 2186"}},
      {"mode, OpenGL window open", 2010, 0, true, false, {"close gl", "build 100 0", "relayout"}},
      {"zoom in", 2004, 0, false, false, {"build 110 0", "relayout"}},
      {"rebuild", 2077, 0, false, false, {"build 100 0", "relayout"}},
      {"height fit", 2174, 0, false, false, {"build 600 0", "relayout", "post 2185"}},
      {"width fit", 2186, 0, false, false, {"build 200 0", "relayout", "post 2187"}},
      {"second height fit", 2185, 0, false, false, {"build 600 0", "relayout"}},
      {"zoom in, page flip", 2004, 0, false, true, {"build 110 0"}},
      {"zoom in, page flip, another mode", 2004, 0, false, true, {"build 110 0"}},
      {"zoom in, OpenGL window", 2004, 0, true, false, {"redraw gl", "title 110"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The commands work on global state, so the reset must come before the case's own settings, or
    // the zoom and flags of the previous case would leak in.
    test::ResetProgramState();
    frame().viewFitMode = c.fitMode;
    frame().paneMargin = 0;
    frame().openGlWindowOpen = c.openGl ? 1 : 0;
    frame().pageFlipViewerActive = c.pageFlip ? 1 : 0;
    frame().fullScreenWidth = 800;
    frame().fullScreenHeight = 600;
    // Under the page flip the build is still asked for with 0, not 22. The plain page-flip case
    // can't show this, as its mode is 0 anyway.
    if (std::string(c.what).find("another mode") != std::string::npos) shell().displayMode = 22;
    // Declared before the commands so that it outlives them: the host's callbacks hold its
    // address.
    RecordedFrame recorded;
    DisplayCommands commands(recorded.Host());
    if (IsDisplayModeCommand(c.id))
      commands.RunModeCommand(c.id);
    else
      commands.RunZoomCommand(c.id);
    EXPECT_EQ(recorded.calls, c.expected);
  }
  // The last case leaves the OpenGL flag set, which later tests in this process would otherwise
  // see.
  test::ResetProgramState();
}

// On the frame: the pane takes the new images' size only where the view was
// laid out again.
TEST(DisplayRebuildGolden, TheFrameLaysTheViewOutWhereItRebuildsIt) {
  const std::string folder = test::FreshFolder("rebuild_golden");
  ASSERT_TRUE(test::WriteJpeg(folder + "a_L.jpg", test::GradientDib(120, 80, 1).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "a_R.jpg", test::GradientDib(120, 80, 2).get()));
  struct Case {
    const char* what;
    int id;
    bool pageFlip;
    QSize pane;
  } cases[] = {
      {"the edit menu's rebuild", 2236, false, QSize(180, 120)},
      {"the zoom's rebuild", 2077, false, QSize(180, 120)},
      {"a zoom step under the page flip", 2004, true, QSize(120, 80)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestFrame t(true);
    frame().leftFileName = folder + "a_L.jpg";
    frame().rightFileName = folder + "a_R.jpg";
    t.window->bus().Send(2072);
    ASSERT_TRUE(pairRecords().BothLoaded());
    // Runs the fit posted by the load now, so that it can't change the zoom later.
    t.window->bus().DrainPosted();
    t.window->bus().Send(2002);
    ASSERT_EQ(t.window->viewContainer()->pane(1)->geometry().size(), QSize(120, 80));
    // Set directly, without a command, so the pane stays 120 x 80 until a layout runs; at 150 % a
    // new layout gives 180 x 120.
    shell().zoomPercent = 150;
    frame().pageFlipViewerActive = c.pageFlip ? 1 : 0;
    frame().fullScreenWidth = 800;
    frame().fullScreenHeight = 600;
    t.window->bus().Send(c.id);
    frame().pageFlipViewerActive = 0;
    // Without this check the page-flip case would also pass if the command did nothing, since its
    // pane is expected to stay unchanged.
    EXPECT_GT(GetDibWidth(ViewImages().left->get()), 120) << "the images were built";
    EXPECT_EQ(t.window->viewContainer()->pane(1)->geometry().size(), c.pane);
  }
}

}  // namespace
}  // namespace lentiva
