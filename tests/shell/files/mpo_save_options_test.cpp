// The MPO options of the MPO save dialog: which controls show, the values
// read, clamped on closing and written to the settings.
#include "shell/files/mpo_save_options.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"

namespace lentiva::test {
namespace {

// frame() and shell() hand out state shared by the whole test program. The fixture copies both,
// gives each test default values and puts the copies back, so the order of the tests does not
// matter.
class MpoSaveOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFrame = frame();
    savedShell = shell();
    frame() = FrameState{};
    shell() = ShellState{};
  }
  void TearDown() override {
    frame() = savedFrame;
    shell() = savedShell;
  }
  FrameState savedFrame;
  ShellState savedShell;
};

TEST(MpoPanelControls, ByExifKindResizeAndTime) {
  // The rules behind the rows: samnail 1 hides everything, and type 0 leaves only the type
  // buttons. With type 1 the resize box and the time choice show, the border follows resize and
  // the date fields follow time.
  struct Case {
    int samnail, type, resize, time;
    bool typeButtons, resizeBox, border, exifTime, dates;
  } cases[] = {
      {1, 1, 1, 1, false, false, false, false, false},  // Exif kept: all hidden
      {0, 0, 1, 1, true, false, false, false, false},   // FUJIFILM: only the kind
      {0, 1, 0, 0, true, true, false, true, false},
      {0, 1, 1, 0, true, true, true, true, false},
      {0, 1, 0, 1, true, true, false, true, true},
      {0, 1, 1, 1, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    const MpoPanelVisibility v = MpoPanelControls(c.samnail, c.type, c.resize, c.time);
    // Prints the four inputs as digits, so a failure in the fourth row reads 0110.
    SCOPED_TRACE(testing::Message() << c.samnail << c.type << c.resize << c.time);
    EXPECT_EQ(v.typeButtons, c.typeButtons);
    EXPECT_EQ(v.resizeBox, c.resizeBox);
    EXPECT_EQ(v.border, c.border);
    EXPECT_EQ(v.exifTime, c.exifTime);
    EXPECT_EQ(v.dateEdits, c.dates);
  }
}

TEST_F(MpoSaveOptionsTest, ClicksStoreAndWriteAtOnce) {
  SetMpoType(1);
  SetMpoResize(true);
  SetMpoExifTime(true);
  EXPECT_EQ(shell().nMpotype, 1);
  EXPECT_EQ(frame().n3dsresize, 1);
  EXPECT_EQ(shell().n3Dtime, 1);
  EXPECT_EQ(ReadSettingInt("nMpotype"), 1);
  EXPECT_EQ(ReadSettingInt("n3dsresize"), 1);
  EXPECT_EQ(ReadSettingInt("n3Dtime"), 1);
  // The date fields need type 1 as well as time 1, so this also shows that the panel reads what
  // the setters have just stored.
  EXPECT_TRUE(CurrentMpoPanelControls().dateEdits);
  SetMpoType(0);
  SetMpoResize(false);
  SetMpoExifTime(false);
  EXPECT_EQ(ReadSettingInt("nMpotype"), 0);
  EXPECT_EQ(ReadSettingInt("n3dsresize"), 0);
  EXPECT_EQ(ReadSettingInt("n3Dtime"), 0);
  // Type 0 is what hides the box. With type 1 it would show even while resize is 0.
  EXPECT_FALSE(CurrentMpoPanelControls().resizeBox);
}

TEST_F(MpoSaveOptionsTest, OpensWithStoredValuesAndAValidDate) {
  shell().nMpotype = 1;
  frame().n3dsresize = 1;
  shell().n3dswaku = 12;
  shell().n3Dtime = 1;
  // 31 February does not exist. The options opened from it must show the month's last day, 28 in
  // 2023, with year and month kept.
  shell().mpoExifDateTime = {2023, 2, 31, 10, 0, 0};
  const MpoSaveOptions o = CurrentMpoSaveOptions();
  EXPECT_EQ(o.type, 1);
  EXPECT_EQ(o.resize, 1);
  EXPECT_EQ(o.border, 12);
  EXPECT_EQ(o.exifTime, 1);
  EXPECT_EQ(o.year, 2023);
  EXPECT_EQ(o.month, 2);
  EXPECT_EQ(o.day, 28);
}

TEST_F(MpoSaveOptionsTest, ClosingClampsTheDateAndWritesTheBorder) {
  // The fields arrive as text. The year is held within 2000 to 2100, the month within 1 to 12, and
  // the day within the length of that month, so day 40 of December becomes 31. The border has 0 as
  // its lower limit.
  struct Case {
    const char *border, *year, *month, *day;
    int wantBorder, y, m, d;
  } cases[] = {
      {"8", "2012", "6", "15", 8, 2012, 6, 15},
      {"0", "0", "0", "0", 0, 2000, 1, 1},         // 0 or less: lower limits
      {"-5", "1999", "-3", "-1", 0, 2000, 1, 1},
      {"20", "2200", "13", "40", 20, 2100, 12, 31},
      {"x", "abc", "", "", 0, 2000, 1, 1},          // not numbers
      {"4", "2024", "2", "30", 4, 2024, 2, 29},     // leap year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.border);
    // Set anew for each case, so that a result left by the case before cannot pass. The 1s are
    // replaced in every row or clamped to the expected value, and the 7 shows that the hour is not
    // touched.
    shell().mpoExifDateTime = {1, 1, 1, 7, 8, 9};
    StoreMpoClosingValues(c.border, c.year, c.month, c.day);
    EXPECT_EQ(shell().n3dswaku, c.wantBorder);
    EXPECT_EQ(ReadSettingInt("n3dswaku"), c.wantBorder);
    const auto& t = shell().mpoExifDateTime;
    EXPECT_EQ(t[0], c.y);
    EXPECT_EQ(t[1], c.m);
    EXPECT_EQ(t[2], c.d);
    EXPECT_EQ(t[3], 7);  // the time is left to the save
  }
}

}  // namespace
}  // namespace lentiva::test
