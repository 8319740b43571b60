// Every command of the table reaches a handler of the frame, so that one
// without a handler cannot pass unseen: only 2068 (sent by Ctrl+E, taken by
// no one) has none.
#include <gtest/gtest.h>

#include <vector>

#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

TEST(CommandHandlers, EveryTableCommandButCtrlEReachesAHandler) {
  test::TestFrame tf(true);
  std::vector<int> without;
  for (const CommandInfo& c : AllCommands())
    if (!tf.window->bus().HasHandler(c.id)) without.push_back(c.id);
  EXPECT_EQ(without, std::vector<int>{2068});
}

// Each command goes to the handler of the owner its row names: every owner of
// the table has one on the frame, and only 2068 has no owner.
TEST(CommandHandlers, EveryOwnerOfTheTableHasItsHandlerOnTheFrame) {
  test::TestFrame tf(true);
  std::vector<int> ownerless, unserved;
  for (const CommandInfo& c : AllCommands()) {
    if (c.owner == CommandOwner::None)
      ownerless.push_back(c.id);
    else if (!tf.window->bus().HasOwnerHandler(c.owner))
      unserved.push_back(c.id);
  }
  EXPECT_EQ(ownerless, std::vector<int>{2068});
  EXPECT_EQ(unserved, std::vector<int>{});
}

TEST(CommandHandlers, AnOwnerHandlerCountsButNotForCommandsOfNoOwner) {
  FrameState state;
  CommandBus bus(state);
  EXPECT_FALSE(bus.HasHandler(2000));
  bus.SetOwnerHandler(CommandOwner::Open, [](int, intptr_t) {});
  bus.SetOwnerHandler(CommandOwner::None, [](int, intptr_t) {});
  EXPECT_TRUE(bus.HasHandler(2000));
  EXPECT_FALSE(bus.HasHandler(2068));
  EXPECT_FALSE(bus.HasHandler(1)) << "no command of the table";
  bus.SetHandler(2068, [](int, intptr_t) {});
  EXPECT_TRUE(bus.HasHandler(2068));
}

}  // namespace
}  // namespace lentiva
