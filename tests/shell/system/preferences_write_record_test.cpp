// What the preferences pages and the slide-show panel's interval write to the
// settings store, and keep, for ordinary and hostile typed values, against a
// record kept in tests/data/settings/ (LENTIVA_GOLDEN_OUT=<file> writes the
// record anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/settings.h"
#include "platform/settings_store.h"
#include "shell/files/slide_show_open_dialog.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/system/preferences_pages.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Each text goes through Applied once, in this order, and gives one line of the record, so adding,
// dropping or moving an entry changes the record too. Besides plain numbers there are signs,
// leading blanks, trailing letters, fractions and numbers beyond an int.
const char* const kTyped[] = {
    "",    "0",     "1",    "-1",   "2",    "3",    "4",    "5",     "63",    "64",         "65",
    "98",  "99",    "100",  "101",  "164",  "2047", "2048", "2049",  "3600",  "3601",       "9999",
    "abc", " 12",   "12ab", "+7",   "-0",   "007",  "1.5",  "-99",   "4.25",  "2147483647", "-2147483648",
    "99999999999", "-99999999999", "\t3", "1,2"};

// The quotes keep an empty stored text apart from a missing key: the first gives "", the second
// (none).
std::string Stored(const char* name) {
  std::string v;
  if (ReadSettingString(name, v) != 0) return "(none)";
  return "\"" + v + "\"";
}

// Each call starts from an emptied store and a fresh frame, so a line depends on its own typed
// text and not on the one before.
std::string Applied(const std::string& typed) {
  platform::StoreDeleteAll();
  frame() = FrameState{};
  shell().border.ShowBorder = 0;
  // Spacing and input kind are numbers in the page values, so they get the parsed text; the other
  // fields take the text as typed.
  const int number = ParseInt(typed);

  GeneralPageValues general = ReadGeneralPage();
  general.slideTime = typed;
  general.undoDepth = typed;
  ApplyGeneralPage(general, 0, 0);

  ViewPageValues view = ReadViewPage();
  view.spacing = number;
  view.margin = typed;
  view.thumbnailSize = typed;
  ApplyViewPage(view);

  AlignPageValues align = ReadAlignPage();
  align.inputKind = number;
  align.sharpness = typed;
  align.alignStep = typed;
  // The same for every typed text, so that lines differ by the typed value alone.
  align.windowChoice = 3;
  align.deviation = typed;
  align.barrelText = typed;
  ApplyAlignPage(align);

  const FrameState& f = frame();
  std::string line = "typed \"" + typed + "\":";
  for (const char* key : {"SlideTime", "nUndoBC", "nWcent", "nWaku", "ExtraSize", "Listview", "nAutopara",
                          "nSharpness", "nAdjustv", "nDeviation", "nBarrel"})
    line += std::string(" ") + key + "=" + Stored(key);
  // After the bar come the values kept in memory, which may differ from the stored ones;
  // panelInterval is computed from the typed text directly, not through a page.
  line += " | SlideTime=" + std::to_string(f.SlideTime) + " nUndoBC=" + std::to_string(f.nUndoBC) +
          " nWcent=" + std::to_string(f.nWcent) + " nWaku=" + std::to_string(f.nWaku) +
          " paneMargin=" + std::to_string(f.paneMargin) + " ExtraSize=" + std::to_string(f.ExtraSize) +
          " alignStep=" + std::to_string(f.alignStep) + " nSharpness=" + std::to_string(f.nSharpness) +
          " panelInterval=" + std::to_string(SlideIntervalFromText(typed));
  return line + "\n";
}

TEST(PreferencesWriteRecord, TypedValuesAreWrittenAsRecorded) {
  std::string actual;
  for (const char* typed : kTyped) actual += Applied(typed);
  platform::StoreDeleteAll();
  frame() = FrameState{};
  // Written before the record is read, so a first record can be made where none exists yet.
  if (const char* out = std::getenv("LENTIVA_GOLDEN_OUT")) test::WriteFileBytes(out, actual);
  const std::string expected =
      test::ReadFileBytes(std::string(LENTIVA_TEST_DATA_DIR) + "/settings/preferences_write_record.txt");
  ASSERT_FALSE(expected.empty()) << "the record is missing";
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace lentiva
