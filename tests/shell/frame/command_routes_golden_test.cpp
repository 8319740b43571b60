// Which group of handlers each command of the table reaches on the frame. The
// table below is what the frame routes today; a change to it is a change of
// behaviour, never a side effect of how the routes are written.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "shell/files/next_picture.h"
#include "shell/frame/batch_wizard_hook.h"
#include "shell/frame/browser_hook.h"
#include "shell/base/command_bus.h"
#include "shell/base/command_table.h"
#include "shell/frame/publish_hook.h"
#include "tests/shell/shell_fixtures.h"

namespace lentiva {
namespace {

// Keys are the names RoutedGroupOf returns, so a group renamed here must be renamed there too. The
// second test also fetches "batch", "browser" and "publish" with at(), which throws if a key is
// gone. The map is a function-local static, built on the first call, so the returned reference
// stays valid for the whole run.
const std::map<std::string, std::vector<int>>& GoldenGroups() {
  static const std::map<std::string, std::vector<int>> groups = {
      {"open", {1600, 2000, 2019, 2058, 2072, 2144, 2149, 2151, 2152, 2153, 2154, 2155, 2182}},
      {"save", {2001, 2055, 2105, 2106, 2107, 2108, 2109, 2118, 2166, 2229}},
      {"display", {1521, 1522, 1523, 1524, 1525, 1526, 1527, 1531, 2002, 2003, 2004, 2005, 2006, 2007, 2008, 2009,
                   2010, 2011, 2024, 2025, 2026, 2027, 2077, 2103, 2110, 2111, 2112, 2113, 2114, 2115, 2169, 2170,
                   2171, 2172, 2174, 2185, 2186, 2187, 2189, 2190, 2191, 2210, 2213, 2230, 2235, 2244, 2245}},
      {"full screen", {2017, 2018, 2030, 2052, 2083, 2084, 2176, 2259}},
      {"edit", {2022, 2023, 2029, 2031, 2032, 2034, 2037, 2038, 2039, 2056, 2060, 2061, 2062, 2063, 2064, 2065,
                2066, 2086, 2087, 2091, 2104, 2122, 2123, 2124, 2128, 2129, 2131, 2165, 2167, 2181, 2204, 2205,
                2206, 2207, 2208, 2209, 2218, 2219, 2220, 2225, 2240, 2241, 2242, 2252, 2253, 2257, 2258, 4237}},
      {"small dialogs", {2054, 2173, 2236}},
      {"align", {1530, 2013, 2014, 2015, 2016, 2021, 2033, 2079, 2080, 2081, 2082, 2090, 2127, 2161, 2162, 2200,
                 2211, 2212, 2215, 2216, 2221, 2227, 2255, 2256, 2267, 2268}},
      {"automatic alignment", {2234, 2266}},
      {"navigate", {2012, 2035, 2069, 2070, 2071, 2074, 2088, 2089, 2126, 2158, 2159, 2160, 2175, 2177, 2178, 2179,
                    2188, 2233}},
      {"navigator", {2028}},
      {"tools", {2050, 2051, 2057, 2073, 2075, 2076, 4226, 4227, 4228, 4231, 4233, 4235, 4236}},
      {"frame", {2053}},
      {"file properties", {2078}},
      {"geotag", {2246, 2248, 2249, 2250, 2269}},
      {"batch", {2119, 2120, 2121, 2125, 2145, 2156, 2183, 2228, 2261, 2262, 2263, 2264, 2265}},
      {"browser", {2036, 2141}},
      {"publish", {2020, 2059, 2067, 2157, 2199, 2202, 2203, 2251}},
      {"", {2068}},  // reaches no handler
  };
  return groups;
}

// Linear search through the groups in key order. An id listed under two groups would yield the one
// whose name sorts first.
std::string GoldenGroupOf(int id) {
  for (const auto& [group, ids] : GoldenGroups())
    for (int i : ids)
      if (i == id) return group;
  // RoutedGroupOf can never return this text, so a command added to the table but not listed above
  // fails the comparison. Returning "" here would let a new command without a handler pass
  // unnoticed.
  return "not in the golden table";
}

// The group of an id's row in the table, when the frame installed a handler
// for that group.
std::string RoutedGroupOf(const CommandBus& bus, int id) {
  // A new CommandOwner needs an entry here as well as a group in GoldenGroups.
  static const std::map<CommandOwner, std::string> names = {
      {CommandOwner::Open, "open"},
      {CommandOwner::Save, "save"},
      {CommandOwner::Display, "display"},
      {CommandOwner::FullScreen, "full screen"},
      {CommandOwner::Edit, "edit"},
      {CommandOwner::SmallDialogs, "small dialogs"},
      {CommandOwner::Align, "align"},
      {CommandOwner::AutoAlign, "automatic alignment"},
      {CommandOwner::Navigate, "navigate"},
      {CommandOwner::Navigator, "navigator"},
      {CommandOwner::Tools, "tools"},
      {CommandOwner::Frame, "frame"},
      {CommandOwner::FileProperties, "file properties"},
      {CommandOwner::Geotag, "geotag"},
      {CommandOwner::Batch, "batch"},
      {CommandOwner::Browser, "browser"},
      {CommandOwner::Publish, "publish"},
  };
  const CommandInfo* command = FindCommand(id);
  // The null test has to come first because the others read the row. An unknown id, a row without
  // an owner and an owner without an installed handler all give "", the key under which 2068 is
  // listed.
  if (!command || command->owner == CommandOwner::None || !bus.HasOwnerHandler(command->owner)) return "";
  auto name = names.find(command->owner);
  // The fallback text equals no golden key, so an owner left out of the names fails the test
  // rather than dereferencing end().
  return name == names.end() ? "an owner without a name" : name->second;
}

TEST(CommandRoutesGolden, EveryCommandReachesTheGroupItReachesToday) {
  std::set<int> golden;
  for (const auto& [group, ids] : GoldenGroups()) golden.insert(ids.begin(), ids.end());
  test::TestFrame tf(true);
  std::set<int> table;
  for (const CommandInfo& c : AllCommands()) {
    SCOPED_TRACE(c.id);
    table.insert(c.id);
    EXPECT_EQ(RoutedGroupOf(tf.window->bus(), c.id), GoldenGroupOf(c.id));
  }
  // The loop walks the table's own ids only. An id that is still listed as golden but has left the
  // table shows up here and nowhere else.
  EXPECT_EQ(golden, table) << "the golden table names every command of the table once";
}

// The parts that may be missing are reached through their hooks: with a hook
// installed each of its commands reaches it on the frame, with none they do
// nothing.
TEST(CommandRoutesGolden, TheOptionalPartsGetTheirCommandsOnTheFrame) {
  test::TestFrame tf;
  // Both eyes are only marked as loaded, with no picture behind them, so that commands guarded on
  // a loaded pair get through to their hooks.
  frame().leftLoaded = frame().rightLoaded = 1;
  std::map<std::string, std::vector<int>> reached;
  // The hooks outlive the test and capture the local map by reference, so each one has to be
  // emptied again before the test returns.
  SetBatchWizardHook([&](QWidget*, int id) { reached["batch"].push_back(id); });
  SetFileBrowserHook([&](MainFrame&, int id) { reached["browser"].push_back(id); });
  SetPublishHook([&](MainFrame&, int id) { reached["publish"].push_back(id); });
  // This hook is not handed a command id, so it records 2158 itself. That command belongs to the
  // "navigate" group, which is why sendAll sends it separately.
  nextPictureHooks().runListBuilder = [&](QWidget*) { reached["list builder"].push_back(2158); };
  auto sendAll = [&] {
    for (const char* group : {"batch", "browser", "publish"})
      for (int id : GoldenGroups().at(group)) tf.window->bus().Send(id);
    tf.window->bus().Send(2158);
  };
  sendAll();
  SetBatchWizardHook({});
  SetFileBrowserHook({});
  SetPublishHook({});
  nextPictureHooks().runListBuilder = {};
  // Comparing vectors checks number and order too: "browser" must hold exactly 2036 then 2141, so
  // a command delivered twice fails.
  for (const char* group : {"batch", "browser", "publish"}) EXPECT_EQ(reached[group], GoldenGroups().at(group)) << group;
  EXPECT_EQ(reached["list builder"], std::vector<int>{2158});

  // The lookups above leave keys in the map even for empty lists, and empty() below counts keys.
  // Without this clear the last check could not pass.
  reached.clear();
  sendAll();
  EXPECT_TRUE(reached.empty());
}

}  // namespace
}  // namespace lentiva
