// The command bus: the prelude (mouse tool, Shift, guards), sent and posted
// commands, and the frame's stub handlers reached through keys and menus.
#include <gtest/gtest.h>

#include <QMenu>

#include <QApplication>
#include <QKeyEvent>

#include "shell/base/command_bus.h"
#include "shell/frame/key_router.h"
#include "shell/frame/main_frame.h"
#include "shell/state/shell_state.h"
#include "tests/shell/scripted_ui.h"

namespace lentiva {
namespace {

// Records where each command ends up: ran holds the ids that reached a handler, pane those
// forwarded to the mouse tool. Both eyes count as loaded, so a test that wants the pair guard to
// refuse must clear one. The bus is built on state, which therefore has to be declared before it.
struct Bus : ::testing::Test {
  FrameState state;
  CommandBus bus{state};
  std::vector<int> ran, pane;
  void SetUp() override {
    for (CommandOwner o : {CommandOwner::Open, CommandOwner::Save, CommandOwner::Display, CommandOwner::Edit,
                           CommandOwner::Align, CommandOwner::AutoAlign, CommandOwner::Navigate, CommandOwner::Tools,
                           CommandOwner::FullScreen, CommandOwner::Frame, CommandOwner::Batch, CommandOwner::Browser,
                           CommandOwner::Publish})
      bus.SetOwnerHandler(o, [this](int id, intptr_t) { ran.push_back(id); });
    bus.SetPaneForwarder([this](int id, intptr_t) { pane.push_back(id); });
    state.leftLoaded = state.rightLoaded = 1;
  }
};

TEST_F(Bus, MouseToolSeesEveryCommandFirstAndEscEndsThere) {
  state.viewToolState = 1;  // free crop
  // With a tool active 2052 goes to the pane and stops there, while 2004 goes on to its handler as
  // well. Without a tool the pane gets nothing and 2052 reaches its handler.
  bus.Send(2052);
  bus.Send(2004);
  EXPECT_EQ(pane, (std::vector<int>{2052, 2004}));
  EXPECT_EQ(ran, std::vector<int>{2004});
  state.viewToolState = 0;
  bus.Send(2052);
  EXPECT_EQ(pane.size(), 2u);
  EXPECT_EQ(ran, (std::vector<int>{2004, 2052}));
}

TEST_F(Bus, ShiftIsReleasedBeforeEveryCommandButTheCloneStroke) {
  int released = 0;
  bus.SetShiftRelease([&] { ++released; });
  state.shiftKeyDown = 1;
  bus.Send(2240);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(state.shiftKeyDown, 1);
  // The release callback only counts, so the cleared flag is the bus's own work.
  bus.Send(2013);  // nudge up
  EXPECT_EQ(released, 1);
  EXPECT_EQ(state.shiftKeyDown, 0);
  EXPECT_EQ(ran, (std::vector<int>{2240, 2013}));
}

TEST_F(Bus, GuardsEndCommandsSilently) {
  state.rightLoaded = 0;
  bus.Send(2001);  // save: needs a pair
  bus.Send(2010);  // display mode
  bus.Send(2000);  // open: always allowed
  EXPECT_EQ(ran, std::vector<int>{2000});
  state.rightLoaded = 1;
  state.singleImageMode = 1;
  bus.Send(2012);  // exchange left and right: not for one picture
  bus.Send(2031);  // undo works
  state.singleImageMode = 0;
  state.openGlWindowOpen = 1;
  bus.Send(2022);  // free crop: not with the OpenGL window
  bus.Send(2060);
  bus.Send(2004);
  // The list carries over from the steps above: one eye missing let only 2000 through,
  // single-image mode added 2031, and the OpenGL window added 2004 but stopped 2022 and 2060.
  EXPECT_EQ(ran, (std::vector<int>{2000, 2031, 2004}));
  // Unknown ids and Ctrl+E's 2068 reach no handler.
  bus.Send(2068);
  bus.Send(9999);
  EXPECT_EQ(ran.size(), 3u);
}

TEST_F(Bus, DialogsAndEditsStopTheSlideShowInternalLoadsDoNot) {
  shell().slideShowRunning = 1;
  bus.Send(2069);  // next picture
  bus.Send(2058);  // the load it sends
  EXPECT_EQ(shell().slideShowRunning, 1);
  bus.Send(2057);  // preferences...
  EXPECT_EQ(shell().slideShowRunning, 0);
  // Set again because 2057 ended the show; otherwise the next check could not tell whether 2050
  // keeps it running.
  shell().slideShowRunning = 1;
  bus.Send(2050);  // page-flip setup keeps it
  EXPECT_EQ(shell().slideShowRunning, 1);
  bus.Send(2122);  // rotate
  EXPECT_EQ(shell().slideShowRunning, 0);
}

// The queue starts as 2072, 2004. Running 2072 posts 1531 behind 2004 and sends 2077, which runs
// at once, inside it. Then come 2004 and 1531, and the latter posts 2002, which the same drain
// still runs. The drain counts four because 2077 was sent, not posted.
TEST_F(Bus, PostedCommandsRunInOrderAfterTheSender) {
  int notified = 0;
  bus.SetPostNotifier([&] { ++notified; });
  bus.SetHandler(2072, [this](int id, intptr_t) {
    ran.push_back(id);
    bus.Post(1531);  // the display command after the load
    bus.Send(2077);  // a chained step runs inside
  });
  bus.SetHandler(1531, [this](int id, intptr_t) {
    ran.push_back(id);
    bus.Post(2002);
  });
  bus.Post(2072);
  bus.Post(2004);
  EXPECT_TRUE(ran.empty());
  // Two posts before a drain give a single notification, so one wake-up has to serve the whole
  // queue.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(bus.DrainPosted(), 4);
  EXPECT_EQ(ran, (std::vector<int>{2072, 2077, 2004, 1531, 2002}));
  EXPECT_FALSE(bus.HasPosted());
}

TEST(KeyRouting, ByActiveWindow) {
  EXPECT_EQ(RouteForWindow("LENTIVA", false), KeyRoute::FrameAccelerators);
  EXPECT_EQ(RouteForWindow("dgaslist", false), KeyRoute::BrowserAccelerators);
  EXPECT_EQ(RouteForWindow("dgaslist", true), KeyRoute::NoAccelerators) << "typed letters of a rename";
  EXPECT_EQ(RouteForWindow("ANALUX", false), KeyRoute::NoAccelerators);
  EXPECT_EQ(RouteForWindow("CLONE", false), KeyRoute::ToFrameKeys);
  EXPECT_EQ(RouteForWindow("GLID", false), KeyRoute::ToFrameKeys);
}

// sendEvent delivers before it returns and does not take the event over, so the events can live on
// the stack and callers can check the result right away.
void Press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(target, &release);
}

TEST(KeyRouting, FrameKeysReachTheirHandlersThroughTheFilter) {
  FrameState state;
  MainFrame window(state, std::make_unique<test::ScriptedUi>());
  // The router is never called by the test: it sees the keys as an event filter for as long as it
  // lives.
  KeyRouter router(window);
  std::vector<int> ran;
  for (int id : {2028, 2012}) window.bus().SetHandler(id, [&ran](int id, intptr_t) { ran.push_back(id); });
  Press(&window, Qt::Key_N);
  Press(&window, Qt::Key_X);  // needs a pair: nothing yet
  state.leftLoaded = state.rightLoaded = 1;
  Press(&window, Qt::Key_X);
  Press(&window, Qt::Key_E, Qt::ControlModifier);  // does nothing
  // 2012 appears once: the first X came before the pair was loaded and was refused, and Ctrl+E
  // added nothing.
  EXPECT_EQ(ran, (std::vector<int>{2028, 2012}));

  // From the clone-brush dialog keys go to the frame's own key handling.
  QWidget clone;
  // Routing goes by the object name, so a plain widget can stand for the dialog.
  clone.setObjectName("CLONE");
  state.shiftKeyDown = 1;
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
  QApplication::sendEvent(&clone, &release);
  EXPECT_EQ(state.shiftKeyDown, 0);
  Press(&clone, Qt::Key_N);
  EXPECT_EQ(ran.size(), 2u) << "no accelerators from that dialog";
}

TEST(KeyRouting, AnOpenMenuKeepsItsLetters) {
  FrameState state;
  MainFrame window(state, std::make_unique<test::ScriptedUi>());
  KeyRouter router(window);
  std::vector<int> ran;
  window.bus().SetHandler(2028, [&ran](int id, intptr_t) { ran.push_back(id); });
  window.show();
  QMenu menu(&window);
  menu.addAction(QStringLiteral("&Nouveau"));
  menu.popup(window.mapToGlobal(QPoint(10, 10)));
  // Without an active popup the key below would test nothing, hence the assertion.
  ASSERT_EQ(QApplication::activePopupWidget(), &menu);
  Press(&menu, Qt::Key_N);  // an accelerator outside the menu
  EXPECT_TRUE(ran.empty());
  menu.close();
  // The same key now reaches its handler, which shows that the open menu was what held it back.
  Press(&window, Qt::Key_N);
  EXPECT_EQ(ran, std::vector<int>{2028});
}

TEST(MainFrame, QuitClosesAndPostedStartRunsFromTheLoop) {
  FrameState state;
  MainFrame window(state, std::make_unique<test::ScriptedUi>());
  window.show();
  std::vector<int> ran;
  window.bus().SetHandler(2160, [&ran](int id, intptr_t) { ran.push_back(id); });
  window.bus().Post(2160);
  EXPECT_TRUE(ran.empty());
  // The test never drains the queue itself; the frame has to do so from the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, std::vector<int>{2160});
  // A sent command runs before Send returns, so the window is already hidden without another turn
  // of the loop.
  window.bus().Send(2053);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace lentiva
