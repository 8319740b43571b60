// The bus's path around every command: a handler that lets an exception out
// fails as that command, a command working on the pair on another thread
// holds every other command, and the steps a command takes even when refused
// run before the guards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <new>
#include <stdexcept>

#include "shell/edit/edit_install.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/base/undo_push.h"
#include "shell/view/display_commands.h"
#include "stereo/display_mode.h"
#include "tests/shell/fake_frame_services.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

TEST(CommandFailure, AHandlerThatThrowsFailsAsItsCommandAndTheNextOneRuns) {
  FrameState state;
  state.leftLoaded = state.rightLoaded = 1;
  CommandBus bus(state);
  int putBack = 0;
  std::vector<std::pair<int, CommandFailure>> reports;
  std::vector<int> after, ran;
  bus.SetCheckpoint([&]() -> std::function<void()> { return [&] { ++putBack; }; });
  bus.SetFailureReport([&](int id, CommandFailure f) { reports.push_back({id, f}); });
  bus.SetAfterCommand([&](int id) { after.push_back(id); });
  bus.SetHandler(2266, [](int, intptr_t) { throw std::bad_alloc(); });
  bus.SetHandler(2023, [](int, intptr_t) { throw std::runtime_error("no"); });
  bus.SetHandler(2200, [](int, intptr_t) { throw std::bad_array_new_length(); });
  bus.SetHandler(2004, [&](int id, intptr_t) { ran.push_back(id); });
  // A chain: the step that fails is put back and said; its sender goes on.
  bus.SetHandler(2234, [&](int id, intptr_t) {
    bus.Send(2200);
    EXPECT_TRUE(bus.Running());
    ran.push_back(id);
  });
  bus.Send(2266);
  bus.Send(2023);
  bus.Send(2004);
  bus.Send(2234);
  EXPECT_EQ(reports, (std::vector<std::pair<int, CommandFailure>>{
                         {2266, CommandFailure::OutOfMemory}, {2023, CommandFailure::Error}, {2200, CommandFailure::OutOfMemory}}));
  EXPECT_EQ(putBack, 3);
  EXPECT_EQ(ran, (std::vector<int>{2004, 2234}));
  EXPECT_EQ(after, (std::vector<int>{2266, 2023, 2004, 2234})) << "the windows hear of failed commands too";
  EXPECT_FALSE(bus.Running());
  // The after step failing for memory is said as well.
  bus.SetAfterCommand([](int) { throw std::bad_alloc(); });
  bus.Send(2004);
  EXPECT_EQ(reports.back(), std::make_pair(2004, CommandFailure::OutOfMemory));
  EXPECT_FALSE(CommandFailureText(CommandFailure::OutOfMemory).empty());
}

// Every command of the table while another thread works on the pair.
TEST(CommandFailure, WhileAThreadWorksOnThePairNoCommandRunsAndPostedOnesWait) {
  FrameState state;
  state.leftLoaded = state.rightLoaded = 1;
  CommandBus bus(state);
  std::vector<int> ran;
  int notified = 0;
  bus.SetPostNotifier([&] { ++notified; });
  for (const CommandInfo& c : AllCommands()) bus.SetHandler(c.id, [&](int id, intptr_t) { ran.push_back(id); });
  bus.SetHandler(2234, [&](int id, intptr_t) {
    ran.push_back(id);
    CommandBus::PairWork busy(bus);
    EXPECT_TRUE(bus.PairWorkRunning());
    for (const CommandInfo& c : AllCommands()) bus.Send(c.id);
    bus.Post(2069);
    bus.Post(2008);
    EXPECT_EQ(bus.DrainPosted(), 0) << "the event loop's drain during the wait runs nothing";
  });
  bus.Send(2234);
  EXPECT_EQ(ran, std::vector<int>{2234});
  EXPECT_FALSE(bus.PairWorkRunning());
  EXPECT_EQ(notified, 2) << "once when posted, once when the work ended";
  EXPECT_EQ(bus.DrainPosted(), 2);
  EXPECT_EQ(ran, (std::vector<int>{2234, 2069, 2008}));
}

TEST(CommandFailure, TheFirstStepsRunForEveryCommandBeforeItsGuards) {
  FrameState state;  // no pair, single image, the OpenGL window open: every guard ends its command
  state.singleImageMode = 1;
  state.openGlWindowOpen = 1;
  CommandBus bus(state);
  std::vector<int> before;
  bus.SetBeforeGuards([&](int id) { before.push_back(id); });
  for (const CommandInfo& c : AllCommands()) bus.Send(c.id);
  bus.Send(9999);  // not in the table
  std::vector<int> all;
  for (const CommandInfo& c : AllCommands()) all.push_back(c.id);
  EXPECT_EQ(before.size(), all.size());
  for (size_t k = 0; k < std::min(before.size(), all.size()); ++k) ASSERT_EQ(before[k], all[k]);
}

// Over the whole table: which dialogs each command closes before its guards.
TEST(CommandFailure, DisplayModeCommandsCloseTheirCompanionDialogsFirst) {
  std::vector<std::string> closed;
  test::FakeFrameServices services;
  DisplayHost host{services};
  host.modelessDialog = [&](const std::string& name, bool open) {
    EXPECT_FALSE(open);
    closed.push_back(name);
  };
  DisplayCommands display(std::move(host));
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.id);
    closed.clear();
    display.RunFirstSteps(c.id);
    std::vector<std::string> expected;
    if (IsDisplayModeCommand(c.id)) expected = {"INTERVAL"};
    if (c.id == 2235) expected = {"CLONE", "ANALUX", "HOLO", "INTERVAL"};
    EXPECT_EQ(closed, expected);
  }
}

// On the frame: F9 in single-image mode closes "Affichage alterné"; the
// Rirodazav mode with an eye missing closes its four dialogs.
TEST(CommandFailure, RefusedModeCommandsStillCloseTheirDialogsOnTheFrame) {
  test::TestFrame t;
  EditWindow window{*t.window};
  window.window = t.window.get();
  window.bus = &t.window->bus();
  window.state = &frame();
  window.view = [] { return nullptr; };
  window.createAntiGhostDialog = [&t] {
    auto* d = new QDialog(t.window.get());
    d->setAttribute(Qt::WA_DeleteOnClose);
    return d;
  };
  auto openAll = [&] {
    for (const char* name : {"INTERVAL", "HOLO", "CLONE", "ANALUX"}) ShowModelessDialog(window, name, true);
  };
  auto open = [] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> names;
    for (const char* name : {"INTERVAL", "HOLO", "CLONE", "ANALUX"})
      if (ModelessDialogOpen(name)) names.push_back(name);
    return names;
  };
  openAll();
  ASSERT_EQ(open().size(), 4u);
  frame().singleImageMode = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  t.window->bus().Send(2010);
  EXPECT_EQ(open(), (std::vector<std::string>{"CLONE", "ANALUX"}));
  openAll();
  frame().singleImageMode = 0;
  frame().rightLoaded = 0;
  t.window->bus().Send(2235);
  EXPECT_TRUE(open().empty());
  EXPECT_NE(shell().displayMode, Rirodazav) << "refused";
  for (const char* name : {"INTERVAL", "HOLO", "CLONE", "ANALUX"}) CloseModelessDialog(name);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// On the frame: an edit that took its undo step and then ran out of memory
// leaves the eyes, the undo step and the modified flag as they were, and
// says so.
TEST(CommandFailure, TheFrameGivesTheEyesBackAfterAFailedEdit) {
  test::TestFrame t;
  PairRecords& pr = pairRecords();
  pr.slotRecordA.image = test::GradientDib(8, 6, 1), pr.slotRecordA.loaded = 1;
  pr.slotRecordB.image = test::GradientDib(8, 6, 2), pr.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
  frame().imageModified = 0;
  const int steps = undoHistories().undoHistoryCount;
  const PackedDib* left = pr.stereoPair.left->image.get();
  const PackedDib* right = pr.stereoPair.right->image.get();
  t.window->bus().SetHandler(2023, [](int, intptr_t) {
    StereoPair& p = pairRecords().stereoPair;
    PushUndoState(p, undoHistories(), 5, {}, frame().imageModified);
    p.left->image = test::GradientDib(4, 3, 3);  // the left eye done, the right one fails
    throw std::bad_alloc();
  });
  t.window->bus().Send(2023);
  EXPECT_EQ(pr.stereoPair.left->image.get(), left);
  EXPECT_EQ(pr.stereoPair.right->image.get(), right);
  EXPECT_FALSE(pr.stereoPair.left->undoImage);
  EXPECT_FALSE(pr.stereoPair.right->undoImage);
  EXPECT_EQ(undoHistories().undoHistoryCount, steps);
  EXPECT_EQ(frame().imageModified, 0);
  EXPECT_EQ(t.ui->shown, std::vector<std::string>{CommandFailureText(CommandFailure::OutOfMemory)});
}

}  // namespace
}  // namespace lentiva
