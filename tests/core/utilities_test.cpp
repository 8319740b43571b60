// Settings, texts, parameter files, the temporary folder, progress and the
// small helpers of the image library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/decimal_text.h"
#include "core/popularity_palette.h"
#include "core/progress.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "core/window_placement.h"
#include "platform/folder_hold.h"
#include "platform/private_dir.h"
#include "platform/settings_store.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The text argument is overwritten whatever the outcome, so the stale value is gone even when the
// read fails. Wiping the store first matters: the error code is expected only while no store
// exists. After the first write a missing key counts as success and gives an empty text, or 0 as a
// number.
TEST(Settings, TextNumbersAndMissingKey) {
  platform::StoreDeleteAll();
  std::string text = "stale";
  EXPECT_NE(ReadSettingString("nQuality", text), 0) << "no store yet: the store's error code";
  EXPECT_EQ(text, "");

  EXPECT_EQ(WriteSettingString("nQuality", "123"), 0);
  EXPECT_EQ(ReadSettingString("nQuality", text), 0);
  EXPECT_EQ(text, "123");
  EXPECT_EQ(ReadSettingString("nothing", text), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(ReadSettingInt("nothing"), 0);
  WriteSettingInt("nAdjustv", -4);
  EXPECT_EQ(ReadSettingInt("nAdjustv"), -4);
  // Lists and long records are kept whole.
  std::string record = "3\t0\t0\t0\t15132390\t0\t1\t1\t1\t2105376\t1\t0\t0\t" + std::string(400, 'T') + "\t0\t0\t";
  WriteSettingString("textset", record);
  ReadSettingString("textset", text);
  EXPECT_EQ(text, record);
}

// Leading blanks and a sign are accepted, reading stops at the first other character ("-3x" gives
// -3) and text without digits gives 0. 99999999999 does not fit 32 bits and is held at INT32_MAX,
// a case the C library's atoi leaves undefined.
TEST(Settings, ParseIntIsAtoi) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"", 0}, {"  42", 42}, {"-3x", -3}, {"+7", 7}, {"abc", 0}, {"5100", 5100}, {"99999999999", INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(ParseInt(c.text), c.value) << c.text;
}

TEST(Settings, FontIsSixtyBytesAndWrongSizesAreIgnored) {
  LogFont font;
  std::memset(&font, 0, sizeof font);
  font.lfHeight = 18;
  std::strcpy(font.lfFaceName, "Times New Roman");
  WriteSettingFont("LOGFONT", font);
  std::vector<uint8_t> raw;
  platform::StoreReadBinary("LOGFONT", raw);
  EXPECT_EQ(raw.size(), 60u);

  font.lfHeight = 99;
  EXPECT_EQ(ReadSettingFont("LOGFONT", font), 0);
  EXPECT_EQ(font.lfHeight, 18);
  // A record one byte short is ignored: the read still returns 0 and leaves the caller's font as
  // it was, so the height of 18 and the face name from the read before survive.
  platform::StoreWriteBinary("LOGFONT", std::vector<uint8_t>(59, 1));
  EXPECT_EQ(ReadSettingFont("LOGFONT", font), 0);
  EXPECT_EQ(font.lfHeight, 18);
  EXPECT_STREQ(font.lfFaceName, "Times New Roman");
}

// A stored font's hostile numbers are held as the batch settings file holds
// them: sizes to pixels, angles to a turn, the weight to 1000.
TEST(Settings, StoredFontNumbersAsRead) {
  // Five numbers start outside their ranges to show that each is held at its own limit and keeps
  // its sign. Angles are in tenths of a degree, so a full turn is 3600: 5000 comes back as 3600
  // and -5000 as -3600. The italic byte passes through unchanged.
  LogFont stored;
  std::memset(&stored, 0, sizeof stored);
  stored.lfHeight = INT32_MIN, stored.lfWidth = INT32_MAX;
  stored.lfEscapement = 5000, stored.lfOrientation = -5000, stored.lfWeight = 2000;
  stored.lfItalic = 255;
  std::strcpy(stored.lfFaceName, "DejaVu Sans");
  WriteSettingFont("LOGFONT", stored);
  LogFont font{};
  ASSERT_EQ(ReadSettingFont("LOGFONT", font), 0);
  EXPECT_EQ(std::vector<int>({font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight}),
            std::vector<int>({-65535, 65535, 3600, -3600, 1000}));
  EXPECT_EQ(font.lfItalic, 255);
  EXPECT_STREQ(font.lfFaceName, "DejaVu Sans");
}

TEST(Settings, W3dDriverComesFromTheStore) {
  WriteSettingString("W3DDriver", "");
  EXPECT_EQ(IsW3dDriverInstalled(), 0);
  WriteSettingString("W3DDriver", "1");
  EXPECT_EQ(IsW3dDriverInstalled(), 1);
}

TEST(StringTable, KnownTextsAndUnknownIds) {
  EXPECT_EQ(LoadResString(2505), "Erreur");
  EXPECT_EQ(LoadResString(2515), "Attention");
  EXPECT_EQ(LoadResString(2588), "Impossible de créer un BMP.");
  EXPECT_EQ(LoadResString(2589), "Lecture en cours... %d %%");
  EXPECT_EQ(LoadResString(2788), "Times New Roman");
  EXPECT_EQ(LoadResString(-1), "");
  EXPECT_EQ(LoadResString(9999999), "");
  // Two texts fetched one after the other are both still valid.
  std::string text = LoadResString(2503), caption = LoadResString(2505);
  EXPECT_EQ(text, "Impossible d'ouvrir l'image");
  EXPECT_EQ(caption, "Erreur");
}

// Writes here return non-zero on success, the reverse of the settings writers above, which return
// 0. Keys are matched without regard to case, while the file keeps the spelling used by the write.
TEST(IniParams, ValuesOfTheDataSection) {
  std::string path = test::FreshFolder("ini_params") + "pair.alv";
  EXPECT_EQ(ReadIniInt(path, "Rotation_L"), 0);
  EXPECT_NE(WriteIniInt(path, "Rotation_L", -25), 0);
  EXPECT_NE(WriteIniString(path, "Comment", "à gauche"), 0);
  EXPECT_EQ(ReadIniInt(path, "rotation_l"), -25);
  std::string text;
  // The count returned is in bytes, not characters: "à gauche" has 8 characters but takes 9 bytes
  // in UTF-8.
  EXPECT_EQ(ReadIniString(path, "Comment", text), int(std::strlen("à gauche")));
  EXPECT_EQ(text, "à gauche");
  EXPECT_EQ(ReadIniString(path, "Missing", text), 0);
  WriteIniString(path, "Easy", "*5");
  EXPECT_EQ(ReadIniInt(path, "Easy"), 0);
  EXPECT_EQ(test::ReadFileBytes(path), "[Data]\r\nRotation_L=-25\r\nComment=à gauche\r\nEasy=*5\r\n");
}

// Six numbers, 0 to 5, are used in turn: the stored one plus one, with 5 going round to 0. Text
// that is no number counts as 0 and so gives 1, and -3 gives 0, which is why the store holds "0"
// after the last case.
TEST(TempFolder, NumberRotatesAcrossStarts) {
  struct Case {
    const char* stored;
    const char* name;
  } cases[] = {{"", "lva_tmp1"}, {"abc", "lva_tmp1"}, {"4", "lva_tmp5"}, {"5", "lva_tmp0"}, {"-3", "lva_tmp0"}};
  for (const Case& c : cases) {
    WriteSettingString("TmpFolderNum", c.stored);
    EXPECT_EQ(AdvanceTempFolderNumber(), c.name) << c.stored;
  }
  std::string text;
  ReadSettingString("TmpFolderNum", text);
  EXPECT_EQ(text, "0");
}

// Two runs at once: each holds its folder for its life. A folder another live
// run holds is skipped (the counter names the one taken, written at once), is
// never emptied and never removed by this run's end; a folder that no live run
// holds any more is emptied and taken.
TEST(TempFolder, ARunSkipsTheFolderAnotherLiveRunHolds) {
  const std::string base = platform::PrivateTempBase();
  ASSERT_FALSE(base.empty());
  const std::string theirs = base + "lva_tmp2";
  // The other run is played by a second hold in this same process, so the hold has to refuse
  // another taker even within one process.
  std::unique_ptr<platform::FolderHold> other = platform::FolderHold::Take(theirs);
  ASSERT_TRUE(other);
  test::WriteFileBytes(theirs + "/TMP.jpg", "the other run's picture");
  platform::FolderHold::Outcome outcome;
  EXPECT_FALSE(platform::FolderHold::Take(theirs, &outcome)) << "one folder, two holders";
  EXPECT_EQ(outcome, platform::FolderHold::Outcome::Busy);

  // From 1 the next number would be 2, but that folder is held, so the search moves on to 3.
  WriteSettingString("TmpFolderNum", "1");
  EXPECT_EQ(AdvanceTempFolderNumber(), "lva_tmp3");
  std::string text;
  ReadSettingString("TmpFolderNum", text);
  EXPECT_EQ(text, "3") << "written back at once";
  std::string mine;
  CreateTempFolder(mine);
  EXPECT_EQ(mine, base + "lva_tmp3/");
  EXPECT_TRUE(std::filesystem::is_empty(mine)) << "the folder holds only the run's own files";

  // This run's name pointing at the other's folder: not had, not removed.
  SetRunTempFolderName("lva_tmp2");
  std::string path;
  // A return of 0 has two meanings, told apart by the path: empty when no folder was had, filled
  // when the folder was already there.
  EXPECT_EQ(CreateTempFolder(path), 0);
  EXPECT_EQ(path, "");
  RemoveTempFolder();
  EXPECT_EQ(test::ReadFileBytes(theirs + "/TMP.jpg"), "the other run's picture");

  // The other run ends without removing its folder (killed, say): the folder
  // is free, and the next run to take it starts it empty.
  other.reset();
  EXPECT_EQ(CreateTempFolder(path), 0);
  EXPECT_EQ(path, base + "lva_tmp2/");
  EXPECT_FALSE(std::filesystem::exists(theirs + "/TMP.jpg"));
  EXPECT_FALSE(platform::FolderHold::Take(theirs)) << "held by this run now";
  RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists(theirs));
  // The folder taken earlier under this name still exists. It has to go, because the next test
  // steps from 2 to lva_tmp3 and expects to create it anew.
  SetRunTempFolderName("lva_tmp3");
  RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists(base + "lva_tmp3"));
}

TEST(TempFolder, CreatedPrivateReusedAndRemovedWithoutFollowingLinks) {
  WriteSettingString("TmpFolderNum", "2");
  AdvanceTempFolderNumber();
  std::string path;
  EXPECT_EQ(CreateTempFolder(path), 1);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.back(), '/');
  EXPECT_NE(path.find("/lva_tmp3/"), std::string::npos);
  EXPECT_TRUE(platform::IsPrivateFolder(path.substr(0, path.size() - 1)));
  std::string again;
  EXPECT_EQ(CreateTempFolder(again), 0);
  EXPECT_EQ(again, path);

  std::string outside = test::FreshFolder("outside");
  test::WriteFileBytes(outside + "keep.jpg", "x");
  // The link leads out of the temporary folder: removal must delete the link itself and leave the
  // file behind it alone.
  symlink(outside.c_str(), (path + "link").c_str());
  test::WriteFileBytes(path + "TMP00.JPG", "y");
  RemoveTempFolder();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::exists(outside + "keep.jpg"));

  // A folder of that name that is not private is never used.
  mkdir(path.c_str(), 0755);
  EXPECT_EQ(CreateTempFolder(again), 0);
  EXPECT_EQ(again, "");
  rmdir(path.c_str());
}

// The first two arguments are the work done and the total: 1 of 4 gives 25, and a total of 0 is
// reported as 0 percent instead of dividing by it. The object travels as an integer, with 0
// standing for none.
TEST(Progress, ImportPluginCallbackReportsToTheObjectItIsHanded) {
  struct Percents : ProgressStop {
    void Progress(int percent, ProgressPhase) override { seen.push_back(percent); }
    std::vector<int> seen;
  } percents;
  EXPECT_EQ(SusieProgressCallback(1, 0, reinterpret_cast<intptr_t>(&percents)), 0);
  EXPECT_EQ(SusieProgressCallback(1, 4, reinterpret_cast<intptr_t>(&percents)), 0);
  EXPECT_EQ(SusieProgressCallback(3, 4, 0), 0);  // without an object nothing is reported
  EXPECT_EQ(percents.seen, (std::vector<int>{0, 25}));
}

// Values are in hundredths. Digits past the second decimal are cut, not rounded (12.345 gives
// 1234), and a comma is no decimal sign: "1,5" reads as 15 and gives 1500.
TEST(DecimalText, Hundredths) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12.5", 1250}, {"-0.5", -50}, {"0.05", 5}, {"3", 300},   {"1,5", 1500},
               {"", 0},        {"0.005", 0}, {"12.345", 1234}, {"007", 700}, {"abc", 0}};
  for (const Case& c : cases) EXPECT_EQ(ParseDecimalHundredths(c.text), c.value) << c.text;
}

TEST(PopularityPalette, MostFrequentFirstThenBlack) {
  DibPtr one = CreateDib(10, 10, 24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      uint8_t* p = DibRow(one.get(), y) + 3 * x;
      p[0] = 0x3C, p[1] = 0x7F, p[2] = 0xC9;  // blue, green, red
    }
  // Each channel is cut to its upper four bits before counting: 0xC9 becomes 0xC0, 0x7F becomes
  // 0x70 and 0x3C becomes 0x30. One colour therefore fills one entry.
  EXPECT_EQ(BuildPopularityPalette(one.get()), 1);
  const PopularityPalette& pal = popularityPalette();
  EXPECT_EQ(pal.red[0], 0xC0);
  EXPECT_EQ(pal.green[0], 0x70);
  EXPECT_EQ(pal.blue[0], 0x30);
  for (int i = 1; i < 256; ++i) ASSERT_EQ(pal.red[i] | pal.green[i] | pal.blue[i], 0) << i;

  DibPtr pal8 = CreateDib(4, 4, 8);
  EXPECT_EQ(BuildPopularityPalette(pal8.get()), 0);
  EXPECT_EQ(popularityPalette().red[0], 0xC0) << "kept as it was";
}

TEST(PopularityPalette, ManyColoursCoarsenTheMask) {
  // 2,000 distinct colours at the 0xF0 mask force a coarser one.
  DibPtr dib = CreateDib(200, 200, 24);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      uint8_t* p = DibRow(dib.get(), y) + 3 * x;
      // The index packs four bits per channel, so i = 0x123 gives blue 0x30, green 0x20 and red
      // 0x10. The 40,000 pixels go through all 4096 colours at least nine times.
      int i = (y * 200 + x) % 4096;
      p[0] = uint8_t((i & 15) << 4), p[1] = uint8_t(((i >> 4) & 15) << 4), p[2] = uint8_t(((i >> 8) & 15) << 4);
    }
  EXPECT_EQ(BuildPopularityPalette(dib.get()), 1);
  for (int i = 0; i < 256; ++i) {
    const PopularityPalette& pal = popularityPalette();
    // Five clear low bits mean a mask of 0xE0 or coarser, which leaves at most 8 levels in the
    // channel.
    ASSERT_EQ(pal.red[i] & 0x1F, 0) << i;
    ASSERT_EQ(pal.blue[i] & 0x1F, 0) << i;
  }
}

TEST(WindowPlacement, CentredAndKeptOnScreen) {
  int x, y;
  CenteredWindowOrigin({0, 0, 400, 300}, 1920, 1080, x, y);
  EXPECT_EQ(x, 760);
  EXPECT_EQ(y, 390);
  // This window is taller than the screen: centring would put y at -10, and it is held at 0. The
  // expected x is 0 too, not the 10 that centring the width alone would give.
  CenteredWindowOrigin({0, 0, 1900, 1100}, 1920, 1080, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace
}  // namespace lentiva
