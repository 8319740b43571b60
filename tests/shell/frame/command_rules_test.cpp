// The rules the command bus applies around every command: the slide show
// stops before a command that opens a dialog or changes the pictures, the
// show's timer never steps while a command works, and the windows that show
// the pair hear of each outermost command once it is done.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <set>

#include "core/path_utils.h"
#include "core/settings.h"
#include "shell/files/next_picture.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/frame/full_screen_commands.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/dialogs/align_result_dialog.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/stereo/align_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

using test::TestFrame;

// Commands that open a dialog or change the pictures without "..." in an
// item text and outside the open, save and edit groups.
const std::set<int> kOtherStoppers{2173, 2215, 2227, 2234, 2246, 2249, 2255, 2256, 2266, 2267,
                                   2268, 2178, 4226, 4227, 4228, 2075, 2076};

TEST(CommandRules, TheTableMarksEveryCommandThatStopsTheSlideShow) {
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.id);
    const bool stops = c.guards & kStopsSlideShow;
    const bool dialogOrPictures = c.kind != CommandKind::Internal && c.id != 2050 &&
                                  (std::string(c.menuText).find("...") != std::string::npos ||
                                   c.owner == CommandOwner::Open || c.owner == CommandOwner::Save ||
                                   c.owner == CommandOwner::Edit);
    if (dialogOrPictures || kOtherStoppers.count(c.id)) EXPECT_TRUE(stops);
    else EXPECT_FALSE(stops);
  }
}

TEST(CommandRules, EveryMarkedCommandStopsTheShowAndNoOtherDoes) {
  FrameState state;
  state.leftLoaded = state.rightLoaded = 1;
  CommandBus bus(state);
  int ran = 0;
  for (const CommandInfo& c : AllCommands()) bus.SetHandler(c.id, [&](int, intptr_t) { ++ran; });
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.id);
    shell().slideShowRunning = 1;
    bus.Send(c.id);
    EXPECT_EQ(shell().slideShowRunning, (c.guards & kStopsSlideShow) ? 0 : 1);
  }
  EXPECT_EQ(ran, int(AllCommands().size())) << "every guard passes";
  shell().slideShowRunning = 0;
}

TEST(CommandRules, RunningSpansTheOutermostCommandAndTheAfterStepFollowsIt) {
  FrameState state;
  state.leftLoaded = state.rightLoaded = 1;
  CommandBus bus(state);
  std::vector<std::pair<int, bool>> seen;
  std::vector<int> after;
  bus.SetHandler(2000, [&](int id, intptr_t) {
    seen.push_back({id, bus.Running()});
    bus.Send(2077);  // a chained step
  });
  bus.SetHandler(2077, [&](int id, intptr_t) { seen.push_back({id, bus.Running()}); });
  bus.SetAfterCommand([&](int id) {
    after.push_back(id);
    EXPECT_FALSE(bus.Running());
  });
  EXPECT_FALSE(bus.Running());
  bus.Send(2000);
  bus.Send(2068);  // no handler: nothing ran, nothing follows
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{2000, true}, {2077, true}}));
  EXPECT_EQ(after, std::vector<int>{2000});
  EXPECT_FALSE(bus.Running());
}

// A frame on four small pictures with the slide show stepping every 100 ms.
struct SlideShowDuringCommands : ::testing::Test {
  std::string folder = test::FreshFolder("rules");
  std::unique_ptr<TestFrame> t;
  void SetUp() override {
    slideShow() = SlideShowState{};
    t = std::make_unique<TestFrame>();
    frame().SlideTime = 1;
  }
  void TearDown() override {
    shell().slideShowRunning = 0;
    t.reset();
    slideShow() = SlideShowState{};
  }
  void OpenFolder(int size) {
    // Two pairs of one scene each, the right eye moved.
    for (auto [left, right, seed] : {std::tuple{"A.jpg", "B.jpg", 1}, std::tuple{"C.jpg", "D.jpg", 2}}) {
      DibPtr eye = test::TexturedEye(size, size * 3 / 4, seed);
      ASSERT_TRUE(test::WriteJpeg(folder + left, eye.get()));
      ASSERT_TRUE(test::WriteJpeg(folder + right, test::Transformed(eye.get(), 0.5, 1.0, 6, 5).get()));
    }
    frame().leftFileName = folder + "A.jpg";
    frame().rightFileName = folder + "B.jpg";
    t->window->bus().Send(2072);
    t->window->bus().DrainPosted();
    ASSERT_TRUE(pairRecords().BothLoaded());
  }
  std::string Left() const { return GetFileNamePart(pairRecords().stereoPair.left->path); }
  QTimer* Timer() const { return t->window->findChild<QTimer*>("slideShowTimer"); }
  // Starts the show and waits for its first step.
  void StartShow() {
    const std::string before = Left();
    t->window->bus().Send(2071);
    ASSERT_EQ(shell().slideShowRunning, 1);
    QElapsedTimer clock;
    clock.start();
    while (Left() == before && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(Left(), before) << "the show steps";
  }
  // A stand-in for `id` that waits in the event loop as a dialog or a worker
  // would, and notes the pictures it sees change meanwhile.
  void WaitingHandler(int id, std::vector<std::string>& changes) {
    t->window->bus().SetHandler(id, [this, &changes](int, intptr_t) {
      const std::string shown = Left();
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < 600) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (Left() != shown) changes.push_back(Left());
      }
    });
  }
};

TEST_F(SlideShowDuringCommands, CommandsThatOpenADialogOrChangeThePicturesStopItFirst) {
  OpenFolder(40);
  for (int id : {2234, 2215, 2255, 2256, 2266, 2227, 2267, 2268, 2173, 2057}) {
    SCOPED_TRACE(id);
    StartShow();
    std::vector<std::string> changes;
    WaitingHandler(id, changes);
    t->window->bus().Send(id);
    EXPECT_EQ(shell().slideShowRunning, 0);
    EXPECT_TRUE(changes.empty()) << "stepped to " << changes.front();
  }
}

TEST_F(SlideShowDuringCommands, TheTimerWaitsWhileAnyCommandWorks) {
  OpenFolder(40);
  StartShow();
  std::vector<std::string> changes;
  WaitingHandler(2004, changes);  // zoom in keeps the show
  t->window->bus().Send(2004);
  EXPECT_TRUE(changes.empty()) << "stepped to " << changes.front();
  EXPECT_EQ(shell().slideShowRunning, 1);
  const std::string after = Left();
  QSignalSpy tick(Timer(), &QTimer::timeout);
  QElapsedTimer clock;
  clock.start();
  while (Left() == after && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_NE(Left(), after) << "the show goes on afterwards";
}

// Alt+A as the menu sends it while the show steps: the alignment works on
// the shown pair behind its progress dialog, and no step replaces the eyes
// under it.
TEST_F(SlideShowDuringCommands, AutomaticAlignmentRunsOnTheShownPair) {
  ShellState& s = shell();
  s.aligner.featureMatcherKind = 0, s.aligner.APSpeed = 0, s.aligner.nReport = 0, s.aligner.nBarrel = 5100;
  s.aligner.nNotuserot = 0, s.aligner.stereoWindowMode = 0, s.aligner.nAutopara = 0;
  OpenFolder(320);
  StartShow();
  const std::string left = pairRecords().stereoPair.left->path;
  t->window->bus().Send(2234);
  EXPECT_EQ(shell().slideShowRunning, 0);
  EXPECT_EQ(pairRecords().stereoPair.left->path, left) << "no step during the alignment";
  delete alignResultDialog();
}

// The OpenGL window hears of every outermost command that ran while it is open.
TEST(CommandRules, AnOpenOpenGlWindowIsRefreshedAfterEachCommand) {
  TestFrame t(false);
  StereoViewers saved = stereoViewers();
  int refreshed = 0;
  stereoViewers().refreshOpenGl = [&] { ++refreshed; };
  frame().leftLoaded = frame().rightLoaded = 1;
  t.window->bus().SetHandler(2056, [&](int, intptr_t) { t.window->bus().Send(2077); });
  t.window->bus().Send(2056);
  EXPECT_EQ(refreshed, 0) << "no window open";
  frame().openGlWindowOpen = 1;
  t.window->bus().Send(2056);
  t.window->bus().Send(2068);  // no handler
  EXPECT_EQ(refreshed, 1);
  frame().openGlWindowOpen = 0;
  stereoViewers() = saved;
}

}  // namespace
}  // namespace lentiva
