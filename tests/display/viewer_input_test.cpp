// The keys and gestures the full-screen viewers share, on a recording host.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "display/viewer_input.h"
#include "display/viewer_overlay.h"
#include "formats/das_file.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "shell/view/view_state.h"
#include "stereo/alignment_values.h"
#include "stereo/view_builder.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Drives ViewerInputController with key codes, mouse moves and timer ticks, and compares what it
// asks of its host with an expected list. The host turns each request into a short string such as
// "cmd2069" or "set1:2500", so both the requests and their order are checked. Results that do not
// pass through the host are read from the global state of the shell, the frame, the view and the
// viewers. As that state outlives a controller, the fixture resets it around each test, and tests
// set it up before the keys that depend on it. The last tests check the overlay texts built from
// the same flags.
struct RecordingHost : ViewerHost {
  void SendCommand(int id) override { log.push_back("cmd" + std::to_string(id)); }
  void Redraw() override { log.push_back("redraw"); }
  void DrawScrolled() override { log.push_back("draw"); }
  void SetTimer(int t, int ms) override {
    timers[t] = ms;
    log.push_back("set" + std::to_string(t) + ":" + std::to_string(ms));
  }
  void KillTimer(int t) override {
    timers.erase(t);
    log.push_back("kill" + std::to_string(t));
  }
  void Close() override { log.push_back("close"); }
  std::vector<std::string> log;
  std::map<int, int> timers;
};

class ViewerInputTest : public ::testing::Test {
 protected:
  // The flags and the stored scroll speed live outside the controller, so a value left by one test
  // would change the next one's start.
  void SetUp() override {
    test::ResetProgramState();
    viewerFlags(ViewerKind::W3d) = {};
    viewerFlags(ViewerKind::Nvidia) = {};
    viewerShared() = {};
    shell().panoramaMode = shell().slideShowRunning = 0;
    WriteSettingString("nScSpeed1", "");
  }
  void TearDown() override { test::ResetProgramState(); }
  RecordingHost host;
};

using Log = std::vector<std::string>;

// Each row gets a new controller and an empty log. The log is cleared before Shift goes down, so
// the rows with Shift also show that Shift alone asks nothing of the host.
TEST_F(ViewerInputTest, KeyTable) {
  struct Case {
    int code;
    bool shift;
    Log log;
    bool handled;
  };
  const Case cases[] = {
      {vk::kBack, false, {"cmd2070", "redraw"}, true},
      {vk::kSpace, false, {"cmd2069", "redraw"}, true},
      {vk::kReturn, false, {"close"}, true},
      {vk::kEscape, false, {"close"}, true},
      {vk::kHome, false, {"cmd2033", "redraw"}, true},
      {vk::kLeft, false, {"cmd2015", "redraw"}, true},
      {vk::kUp, false, {"cmd2013", "redraw"}, true},
      {vk::kRight, false, {"cmd2016", "redraw"}, true},
      {vk::kDown, false, {"cmd2014", "redraw"}, true},
      {'F', false, {"cmd2003", "redraw"}, true},
      {'J', false, {"cmd2002", "redraw"}, true},
      {'P', false, {"cmd2035", "redraw"}, true},
      {'Q', false, {"cmd2174", "redraw"}, true},
      {'R', false, {"cmd2213", "redraw"}, true},
      {'X', false, {"cmd2012", "redraw"}, true},
      {vk::kF2, false, {"cmd2004", "redraw"}, true},
      {vk::kF3, false, {"cmd2005", "redraw"}, true},
      {'Q', true, {"cmd2186", "redraw"}, true},  // 1081
      {'A', true, {}, false},                    // 1065: not in the table
      {'F', true, {}, false},
      {'Z', false, {}, false},
      {'I', false, {}, true},  // nothing to scroll
  };
  for (const Case& c : cases) {
    ViewerInputController input(ViewerKind::Nvidia, host);
    host.log.clear();
    if (c.shift) input.KeyDown(vk::kShift);
    EXPECT_EQ(input.KeyDown(c.code), c.handled) << c.code;
    EXPECT_EQ(host.log, c.log) << c.code << (c.shift ? " with Shift" : "");
    // The Shift state is kept in the viewer flags and not in the controller, so it would carry
    // over into the next row.
    input.KeyUp(vk::kShift);
  }
}

// The digit 0 stands for a step of 10, and codes from 96 up count the same way: 96 + 3 gives 3 and
// 96 gives 10.
TEST_F(ViewerInputTest, DigitsSetTheStepWithoutRedrawAndTogglesRedraw) {
  ViewerInputController input(ViewerKind::W3d, host);
  for (auto [code, step] : {std::pair{'5', 5}, {'0', 10}, {96 + 3, 3}, {96, 10}}) {
    input.KeyDown(code);
    EXPECT_EQ(frame().alignStep, step) << code;
  }
  EXPECT_TRUE(host.log.empty());
  input.KeyDown(vk::kF5);
  input.KeyDown('H');
  input.KeyDown(vk::kF1);
  EXPECT_EQ(viewerFlags(ViewerKind::W3d).infoShown, 1);
  EXPECT_EQ(viewerFlags(ViewerKind::W3d).helpShown, 0);
  EXPECT_EQ(host.log, (Log{"redraw", "redraw", "redraw"}));
  EXPECT_EQ(viewerFlags(ViewerKind::Nvidia).infoShown, 0) << "the W3D viewer keeps its own set";
}

// Two flags are involved: Space in the W3D viewer clears the shell's slide-show flag, while Back
// in the NVIDIA viewer leaves the viewers' shared one set.
TEST_F(ViewerInputTest, W3dStepKeysEndItsSlideShow) {
  shell().slideShowRunning = 1;
  ViewerInputController input(ViewerKind::W3d, host);
  input.KeyDown(vk::kSpace);
  EXPECT_EQ(shell().slideShowRunning, 0);
  viewerShared().viewerSlideShowRunning = 1;
  ViewerInputController nvidia(ViewerKind::Nvidia, host);
  nvidia.KeyDown(vk::kBack);
  EXPECT_EQ(viewerShared().viewerSlideShowRunning, 1);
}

// Times are in tenths of a second: a SlideTime of 25 sets 2500 ms and a list entry of 7 sets 700
// ms. In list mode the step command comes before the timer is set again, so the new interval can
// be that of the entry just reached. A second A stops the show.
TEST_F(ViewerInputTest, SlideShowKeyTimerAndList) {
  frame().SlideTime = 25;
  ViewerInputController input(ViewerKind::Vision3d, host);
  input.KeyDown('A');
  EXPECT_EQ(host.log, (Log{"cmd2069", "redraw", "set1:2500"}));
  host.log.clear();
  input.Timer(kSlideShowTimer);
  EXPECT_EQ(host.log, (Log{"cmd2069", "redraw"}));
  host.log.clear();
  frame().slideShowListMode = 1;
  frame().slideShowEntryInterval = 7;
  input.Timer(kSlideShowTimer);
  EXPECT_EQ(host.log, (Log{"cmd2069", "kill1", "set1:700", "redraw"})) << "each list entry brings its interval";
  host.log.clear();
  input.KeyDown('A');
  EXPECT_EQ(host.log, (Log{"kill1"}));
  EXPECT_EQ(viewerShared().viewerSlideShowRunning, 0);
}

// Start() takes list mode from 2 to 1 and drops a Shift left over from before. The log holds only
// the timer, 4 x 100 ms, with no step command and no redraw.
TEST_F(ViewerInputTest, ListStartedWithTheViewerStepsAtOnce) {
  frame().slideShowListMode = 2;
  frame().slideShowEntryInterval = 4;
  viewerFlags(ViewerKind::W3d).shiftDown = 1;
  ViewerInputController input(ViewerKind::W3d, host);
  input.Start();
  EXPECT_EQ(frame().slideShowListMode, 1);
  EXPECT_EQ(shell().slideShowRunning, 1);
  EXPECT_EQ(viewerFlags(ViewerKind::W3d).shiftDown, 0);
  EXPECT_EQ(host.log, (Log{"set1:400"}));
}

// Only the sign of the wheel counts: -240 gives one step, as 120 does. Each step sets the settle
// timer again, and the full redraw with command 2077 waits for a tick that saw no step since the
// one before.
TEST_F(ViewerInputTest, WheelBySignAndTheSettleTimer) {
  ViewerInputController input(ViewerKind::Nvidia, host);
  input.Wheel(120);
  input.Wheel(-240);
  EXPECT_EQ(host.log, (Log{"cmd2004", "redraw", "set2:300", "cmd2005", "redraw", "set2:300"}));
  EXPECT_EQ(shell().fastRenderPending, 1);
  host.log.clear();
  input.Timer(kZoomSettleTimer);  // a step since the last tick
  EXPECT_TRUE(host.log.empty());
  input.Timer(kZoomSettleTimer);  // the first quiet tick
  EXPECT_EQ(host.log, (Log{"kill2", "cmd2077", "redraw"}));
  EXPECT_EQ(shell().fastRenderPending, 0);
  EXPECT_EQ(viewerShared().zoomStepCount, 0);

  host.log.clear();
  ViewerInputController vision(ViewerKind::Vision3d, host);
  vision.Wheel(-1);
  EXPECT_EQ(host.log, (Log{"cmd2005", "redraw"})) << "no settle timer in the 3D Vision viewer";
}

// A small DAS container of two real JPEG files.
std::string MakeDas(const std::string& name) {
  // The checks here are EXPECT because a function that returns a value cannot use ASSERT, which
  // returns without one.
  const std::string dir = test::TestRoot() + "tmp/";
  DibPtr l = test::GradientDib(32, 24, 1), r = test::GradientDib(32, 24, 2);
  EXPECT_TRUE(test::WriteJpeg(dir + "l.jpg", l.get()));
  EXPECT_TRUE(test::WriteJpeg(dir + "r.jpg", r.get()));
  const std::string das = dir + name;
  EXPECT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, dir + "l.jpg", dir + "r.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  return das;
}

// With offsets 7 and -3 the file gets -7 and -3, or 7 and 3 when the eyes are swapped: X is
// negated only without the swap, Y only with it. The message does not follow the swap; it shows
// both values negated, X=-7 and Y=3, in either case.
TEST_F(ViewerInputTest, YWritesTheAlignmentWithTheSignsOfTheSwap) {
  const std::string das = MakeDas("pair.das");
  viewState().leftViewPath = das;
  currentAlignment().alignOffsetX = 7;
  currentAlignment().alignOffsetY = -3;
  for (int swapped : {0, 1}) {
    shell().eyesSwapped = swapped;
    ViewerInputController input(ViewerKind::Nvidia, host);
    input.KeyDown('Y');
    DasContents contents;
    // The header is read back from the disk, so the check covers the written file and not just the
    // state in memory.
    ASSERT_TRUE(ReadDasContents(das, false, contents));
    EXPECT_EQ(contents.header.offsetX, swapped ? 7 : -7);
    EXPECT_EQ(contents.header.offsetY, swapped ? 3 : -3);
    ViewerFlags& flags = viewerFlags(ViewerKind::Nvidia);
    EXPECT_EQ(flags.messagePending, 1);
    EXPECT_EQ(flags.messageText, "(" + das + ") Informations de Position (X=-7,Y=3) ont été écrites.");
  }
  // Not a DAS file: the message says so.
  viewState().leftViewPath = test::TestRoot() + "tmp/l.jpg";
  ViewerInputController input(ViewerKind::Nvidia, host);
  input.KeyDown('Y');
  EXPECT_EQ(viewerFlags(ViewerKind::Nvidia).messageText,
            LoadResString(2566) + " « " + viewState().leftViewPath + " » n'est pas un fichier DAS.");
  // During a slide show Y does nothing.
  viewerFlags(ViewerKind::Nvidia).messageText.clear();
  // The message was emptied just above, so finding it still empty shows that Y wrote none.
  viewerShared().viewerSlideShowRunning = 1;
  host.log.clear();
  input.KeyDown('Y');
  EXPECT_TRUE(host.log.empty());
  EXPECT_TRUE(viewerFlags(ViewerKind::Nvidia).messageText.empty());
}

class AutoScrollTest : public ViewerInputTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it clears the shared viewer state and the stored speed that the
    // next lines fill in.
    ViewerInputTest::SetUp();
    viewerShared().viewerScrollable = 1;
    view().viewMaxScrollX = 20;
    frame().pageFlipWidth = 100;
    WriteSettingString("nScSpeed1", "10000");  // 10 pixels a turn, no delay
  }
  std::vector<int> Turns(ViewerInputController& input, int n) {
    std::vector<int> positions{view().viewScrollX};
    for (int i = 0; i < n; ++i) {
      input.Timer(kAutoScrollTimer);
      positions.push_back(view().viewScrollX);
    }
    return positions;
  }
};

TEST_F(AutoScrollTest, BouncesBetweenTheEndsAndWrapsInPanoramaMode) {
  ViewerInputController input(ViewerKind::Nvidia, host);
  input.KeyDown('I');
  ASSERT_TRUE(input.autoScrolling());
  // The range is 0 to 20 with 10 pixels a turn: the scroll reaches 20, turns back to 0 and turns
  // again.
  EXPECT_EQ(Turns(input, 4), (std::vector<int>{10, 20, 10, 0, 10}));
  input.KeyDown('Z');
  EXPECT_FALSE(input.autoScrolling());

  shell().panoramaMode = 1;
  view().viewScrollX = 105;
  input.KeyDown('I');  // first turn at once: 115
  // The next turn would reach 125; less the 120 of the wrap, that leaves 5.
  EXPECT_EQ(Turns(input, 1), (std::vector<int>{115, 5})) << "wrapped by max + screen = 120";
}

// While the scroll runs the keys mean something else: Left sets the direction and Up and Down the
// speed, and P changes the mode without going through the host. F2 ends the scroll.
TEST_F(AutoScrollTest, KeysDuringTheScroll) {
  ViewerInputController input(ViewerKind::W3d, host);
  input.KeyDown('I');
  host.log.clear();
  input.KeyDown('X');
  EXPECT_EQ(host.log, (Log{"cmd2012"})) << "the eyes swap and the scroll goes on";
  EXPECT_TRUE(input.autoScrolling());
  input.KeyDown(vk::kLeft);
  EXPECT_EQ(input.autoScrollDirection(), -1);
  input.KeyDown(vk::kUp);  // faster: no delay, so one more pixel
  EXPECT_EQ(input.autoScrollSpeed().step, 11);
  input.KeyDown(vk::kDown);  // slower
  EXPECT_EQ(input.autoScrollSpeed().step, 10);
  input.KeyDown('P');
  EXPECT_EQ(shell().panoramaMode, 1) << "toggled directly, no command";
  input.KeyDown(vk::kF2);
  EXPECT_FALSE(input.autoScrolling());
  std::string speed;
  ReadSettingString("nScSpeed1", speed);
  // One step faster and one slower cancel out: 10 pixels and no delay are stored as 10 x 1000 + 0.
  EXPECT_EQ(speed, "10000");
}

// A stored speed is the step times 1000 plus the delay. Faster takes 10 off the delay and slower
// adds 10, but neither may cross into the thousands: 1995 + 10 would read as step 2 with delay 5,
// so it stops at 1999. With a step above 1 and no delay, slower takes a pixel away instead, from
// 3000 to 2000.
TEST_F(AutoScrollTest, SpeedRulesKeepTheStoredValueReadable) {
  struct Case {
    const char* start;
    std::vector<int> keys;  // vertical scroll: Right faster, Left slower
    const char* stored;
  };
  const Case cases[] = {
      {"1005", {vk::kRight}, "1000"},   // the delay would go below 0 (995 reads as step 0)
      {"1020", {vk::kRight}, "1010"},
      {"3000", {vk::kLeft}, "2000"},
      {"1995", {vk::kLeft}, "1999"},    // the delay would spill into the step
      {"1000", {vk::kLeft, vk::kLeft}, "1020"},
  };
  view().viewMaxScrollY = 50;
  frame().pageFlipHeight = 100;
  for (const Case& c : cases) {
    WriteSettingString("nScSpeed1", c.start);
    ViewerInputController input(ViewerKind::Nvidia, host);
    input.KeyDown(vk::kShift);
    input.KeyDown('I');
    ASSERT_TRUE(input.autoScrolling()) << c.start;
    for (int k : c.keys) input.KeyDown(k);
    // The scroll has to end before the setting is read back.
    input.MousePress(MouseButton::Left, 0, 0);  // a click stops it
    std::string stored;
    ReadSettingString("nScSpeed1", stored);
    EXPECT_EQ(stored, c.stored) << c.start;
  }
}

TEST_F(ViewerInputTest, DragsFollowThePointer) {
  viewerShared().viewerScrollable = 1;
  view().viewMaxScrollX = 50;
  view().viewMaxScrollY = 50;
  view().viewScrollX = view().viewScrollY = 10;
  ViewerInputController w3d(ViewerKind::W3d, host);
  w3d.MousePress(MouseButton::Left, 100, 100);
  w3d.MouseMove(90, 95);
  // The picture follows the pointer: 10 pixels to the left raise the scroll position from 10 to
  // 20.
  EXPECT_EQ(view().viewScrollX, 20);
  EXPECT_EQ(view().viewScrollY, 15);
  w3d.MouseMove(200, 200);
  // 20 less the 110 pixels moved would be -90.
  EXPECT_EQ(view().viewScrollX, 0) << "limited to the range";
  w3d.MouseRelease(MouseButton::Left);
  ViewerInputController nvidia(ViewerKind::Nvidia, host);
  // The long drag above also changed the vertical position, so it is set again for the NVIDIA
  // viewer.
  view().viewScrollY = 10;
  nvidia.MousePress(MouseButton::Left, 0, 100);
  nvidia.MouseMove(0, 105);
  EXPECT_EQ(view().viewScrollY, 15) << "rows count from the bottom";
  nvidia.MouseRelease(MouseButton::Left);
  host.log.clear();
  nvidia.MousePress(MouseButton::Right, 0, 100);
  nvidia.MouseMove(0, 90);
  nvidia.MouseMove(0, 95);
  // Each move gives one zoom step whatever its length: 10 pixels up zoom in once, 5 down zoom out
  // once.
  EXPECT_EQ(host.log, (Log{"cmd2004", "redraw", "cmd2005", "redraw"}));
  // Not scrollable: the left button does not drag.
  viewerShared().viewerScrollable = 0;
  // The right button is released first, so that only the scrollable flag can keep the left one
  // from dragging.
  nvidia.MouseRelease(MouseButton::Right);
  nvidia.MousePress(MouseButton::Left, 0, 0);
  EXPECT_FALSE(nvidia.dragging());
}

TEST_F(ViewerInputTest, OverlayTexts) {
  // The facts are filled by position, so their order here must match the struct's members. The
  // offsets 3 and -2 appear in the line negated, as x=-3 y=2.
  OverlayFacts facts{"a.jpg", "b.jpg", 640, 480, 50, 3, -2, 0, "", 0};
  ViewerFlags flags;
  flags.infoShown = 1;
  EXPECT_EQ(BuildOverlayTexts(ViewerKind::W3d, facts, flags).topLine,
            "Gauche(a.jpg) Droite(b.jpg) Taille d'image affichée(640 x 480) Zoom(50%) Alignement(x=-3 y=2)     "
            "[DivU3Z]");
  facts.panoramaMode = 1;
  const std::string panorama = BuildOverlayTexts(ViewerKind::Nvidia, facts, flags).topLine;
  EXPECT_TRUE(panorama.ends_with("y=2) Mode Panorama     [NVIDIA WinXP]")) << panorama;
  flags.messagePending = 1;
  flags.messageText = "written";
  // A waiting message takes the place of the information line, and building the texts clears its
  // pending flag. The call therefore changes the flags it is given.
  EXPECT_EQ(BuildOverlayTexts(ViewerKind::Nvidia, facts, flags).topLine, "written");
  EXPECT_EQ(flags.messagePending, 0) << "shown once";

  // The comment shows when the information line does not, unless hidden or too short.
  flags.infoShown = 0;
  facts.comment = "Un commentaire";
  EXPECT_EQ(BuildOverlayTexts(ViewerKind::W3d, facts, flags).topLine, "Un commentaire");
  // One character is too short to count as a comment.
  facts.comment = "x";
  EXPECT_EQ(BuildOverlayTexts(ViewerKind::W3d, facts, flags).topLine, "");
  facts.comment = "Un commentaire";
  facts.hideComment = 1;
  EXPECT_EQ(BuildOverlayTexts(ViewerKind::W3d, facts, flags).topLine, "");
  flags.helpShown = 1;
  const OverlayTexts help = BuildOverlayTexts(ViewerKind::W3d, facts, flags);
  ASSERT_EQ(help.helpLines.size(), 23u);
  EXPECT_EQ(help.helpLines.front(), "[Échap] ou [Entrée]:Sortie");
}

// The two pictures differ in size by one pixel each way, so the line shows which of them gave the
// size: the right one, whose title also stands first.
TEST_F(ViewerInputTest, TheVision3dLineNamesTheRightViewFirst) {
  viewState().leftViewTitle = "gauche.jpg";
  viewState().rightViewTitle = "droite.jpg";
  viewState().viewLeftImage = CreateDib(40, 30, 24);
  viewState().viewRightImage = CreateDib(41, 31, 24);
  ViewerFlags flags;
  flags.infoShown = 1;
  const std::string line =
      BuildOverlayTexts(ViewerKind::Vision3d, CurrentOverlayFacts(ViewerKind::Vision3d), flags).topLine;
  EXPECT_TRUE(line.starts_with("Gauche(droite.jpg) Droite(gauche.jpg) ")) << line;
  EXPECT_NE(line.find("(41 x 31)"), std::string::npos);
  // 22 is the five spaces and the 17 characters of the tag.
  EXPECT_EQ(line.substr(line.size() - 22), "     [NVIDIA 3D Vison]");
}

}  // namespace
}  // namespace lentiva
