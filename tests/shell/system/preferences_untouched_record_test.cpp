// What OK on the preferences pages leaves in the settings store when the user
// touched nothing: the values the pages show, stored at the ends of their
// ranges, beyond them and as hostile text, read by the start, shown by the
// pages and taken back by OK untouched, against a record kept in
// tests/data/settings/ (LENTIVA_GOLDEN_OUT=<file> writes the record anew).
#include <gtest/gtest.h>

#include <QSettings>
#include <cstdlib>
#include <string>

#include "core/decoration_settings.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "platform/settings_store.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "shell/system/preferences_pages.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The numbers the pages show and write back.
const char* const kKeys[] = {"SlideTime", "nUndoBC",  "nWinMax",    "nRethum",  "nNopage", "nExifToolBackup",
                             "GaibuHiki", "nWcent",   "ExtraSize",  "nWaku",    "n2action", "nTrimress",
                             "nAutopara", "nSharpness", "nBarrel",  "APWindow", "APSpeed", "nReport",
                             "nDeviation", "nInfinity", "nAutoCrop", "nKantyo", "nNotuserot", "nAdjustv"};

const char* const kStored[] = {"(none)", "",     "0",     "1",     "-1",    "2",     "3",     "4",
                               "5",      "9",    "63",    "64",    "65",    "98",    "99",    "100",
                               "101",    "164",  "165",   "199",   "2048",  "2049",  "3600",  "3601",
                               "5003",   "5004", "5005",  "5013",  "5900",  "5901",  "14975", "15901",
                               "20000",  "2147483647", "-2147483648", "abc", " 7"};

std::string Stored(const char* name) {
  std::string v;
  if (ReadSettingString(name, v) != 0) return "(none)";
  return "\"" + v + "\"";
}

// The store holding `value` under every key, read by the start, every page
// shown and taken back with OK: what the store then holds under each key.
std::string Untouched(const char* value) {
  {
    // Stored in one go, as the start reads them.
    QSettings file(QString::fromStdString(platform::StoreFilePath()), QSettings::IniFormat);
    file.clear();
    if (std::string(value) != "(none)")
      for (const char* key : kKeys) file.setValue(key, QString::fromUtf8(value));
    file.sync();
    EXPECT_EQ(file.status(), QSettings::NoError);
  }
  SetRunTempFolderName("lva_tmp_prefs_record");
  decorations() = DecorationSettings{};
  frame() = FrameState{};
  StartEnvironment env;
  env.programFolder = "/opt/lentiva";
  {
    platform::StoreSession session;
    LoadFrameSettings(frame(), env);
  }

  const bool emptied = ApplyGeneralPage(ReadGeneralPage(), 0, 0);
  ApplyViewPage(ReadViewPage());
  ApplyCropPage(ReadCropPage());
  ApplyAlignPage(ReadAlignPage());
  std::string line = std::string("stored ") + value + ":";
  for (const char* key : kKeys) line += std::string(" ") + key + "=" + Stored(key);
  if (std::string(value) == "(none)")
    for (const char* key : {"Docomo", "Exiftool", "Susie32Plugin", "GaibuFile", "SlideSoundPlayer", "Listview",
                            "TrimingSize", "Autopano"})
      line += std::string(" ") + key + "=" + Stored(key);
  return line + (emptied ? " (history emptied)" : "") + "\n";
}

TEST(PreferencesUntouchedRecord, OkWithoutChangesWritesAsRecorded) {
  std::string actual;
  for (const char* value : kStored) actual += Untouched(value);
  platform::StoreDeleteAll();
  frame() = FrameState{};
  if (const char* out = std::getenv("LENTIVA_GOLDEN_OUT")) test::WriteFileBytes(out, actual);
  const std::string expected =
      test::ReadFileBytes(std::string(LENTIVA_TEST_DATA_DIR) + "/settings/preferences_untouched_record.txt");
  ASSERT_FALSE(expected.empty()) << "the record is missing";
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace lentiva
