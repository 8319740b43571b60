// Batch settings files and the job file of a split run, against the bytes the
// Windows program writes and reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

#include "batch/batch_settings_file.h"
#include "batch/batch_start.h"
#include "core/frames_borders.h"
#include "tests/support/fifo.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Puts CRLF after every line, the last one included, to match the bytes SaveBatchSettings writes.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// Sets values of most groups away from their defaults, together with a few that belong to groups
// that are switched off. Those must not show up in the golden bytes, so the test covers what is
// left out as well as what is written.
BatchOptions GoldenOptions() {
  BatchOptions o;
  o.InputOrientation_R = 3;
  o.Resize = 1;
  o.Absolute1 = 2;
  o.nAutoCrop = 1;
  o.InputFileType = 4;
  o.OutputFileType = 13;
  o.OutputFileExt = 1;
  o.CropLeft = -5;
  o.Sharpen = 20;
  o.Gamma_L = 150;
  o.FilePrefix = "3D_é";
  o.OutputFolder = "/photos/out";
  o.RightImageFolder = "/photos/droite";
  o.TargetSizeOn = 0;
  o.nQuality = 85;
  o.nSamnail = 1;
  o.NoCompressionGhosting = 1;
  o.nGensyoku = 4;  // not written for JPEG
  o.AutoAlignment = 1;
  o.nAutopara = 2;
  // Two settings in one number: 15000 plus a coefficient of 125. PackedMatcherFieldsAreHeldEach
  // below shows the ranges.
  o.nBarrel = 15125;
  o.nReport = 1;
  // The last digit is the choice and the rest are tenths: 5003 is 500 tenths with choice 3.
  o.nDeviation = 5003;
  o.ValueAlignOn = 0;
  o.alignment.Rotation_L = 12;  // not written: values off
  o.AddText = 1;
  BatchTextHolders& t = o.text;
  t.TextPosition = 3, t.TextPositionXoffset = 1, t.TextPositionYoffset = 2, t.TextPositionDepth = 4;
  TextBandStyle& st = t.style;
  st.UseTextZone = 1, st.ZoneHeight = 12, st.ZoneColor = 255, st.UseShadow = 1, st.UseShadowX = 2, st.UseShadowY = 3;
  st.ShadowColor = 0x202020, st.TextColor = 0xFFFFFF, st.FontAntialiase = 1;
  t.InputText = "Vacances 2026";
  st.font.lfHeight = -24;
  st.font.lfWeight = 700;
  // Kept as the number 255 and not reduced to 1; the golden line is FontItalic=255.
  st.font.lfItalic = 255;
  st.font.lfCharSet = 128;
  // The size of 32 bounds the copy to the face name's array, terminator included.
  std::snprintf(st.font.lfFaceName, 32, "%s", "DejaVu Sans");
  return o;
}

// The order of the keys is part of what is checked, since the test compares whole files. Colours
// are written in decimal: 0x202020 becomes 2105376. ColorDepth, TargetSize, Rotation_L and the
// border and logo keys are missing because their groups do not apply to these options.
// ResizeWidth=640 and the other values that GoldenOptions does not set come from the defaults of a
// new job.
const std::string kGolden = Lines({
    "[Data]", "MultiConvFile=1", "InputOrientation_L=0", "InputOrientation_R=3", "Resize=1", "Absolute=0",
    "Absolute1=2", "AutoCrop=1", "Crop=0", "InputFileType=4", "OutputFileType=13", "OutputFileExt=1",
    "ResizeWidth=640", "ResizeHeight=480", "CropLeft=-5", "CropTop=0", "CropRight=0", "CropBottom=0",
    "SharpenOn=0", "AutoColorAdjustment=0", "Sharpen=20", "GammaOn=0", "Gamma_L=150", "Gamma_R=100", "Swap=0",
    "RightImageFolderOn=0", "FilePrefix=3D_é", "OutputFolder=/photos/out", "RightImageFolder=/photos/droite",
    "TargetSizeOn=0", "JpegQuality=85", "AddThumbnail=1", "RemadeThumbnail=0", "NoCompressionGhosting=1",
    "SaveBorders=0", "AddLogo=0", "AutoAlignment=1", "AutoAlignArrange=2", "AutoAlignBarrel=15125",
    "AutoAlignReport=1", "AutoAlignDeviation=5003", "ValueAlignOn=0", "AddText=1", "TextPosition=3",
    "TextPositionXoffset=1", "TextPositionY-offset=2", "TextPositionDepth=4", "UseTextZone=1", "ZoneHeight=12",
    "ZoneColor=255", "UseShadow=1", "UseShadowX=2", "UseShadowY=3", "ShadowColor=2105376", "TextColor=16777215",
    "FontAntialiase=1", "InputText=Vacances 2026", "FontHeight=-24", "FontWidth=0", "FontEscapement=0",
    "FontOrientation=0", "FontWeight=700", "FontItalic=255", "FontUnderline=0", "FontStrikeOut=0",
    "FontCharSet=128", "FontOutPrecision=0", "FontClipPrecision=0", "FontQuality=0", "FontPitchAndFamily=0",
    "FontFaceName=DejaVu Sans"});

TEST(BatchSettingsFile, GoldenBytesAndRoundTrip) {
  const std::string dir = test::FreshFolder("mcv_golden");
  const std::string path = dir + "a.mcv";
  ASSERT_TRUE(SaveBatchSettings(path, GoldenOptions()));
  EXPECT_EQ(test::ReadFileBytes(path), kGolden);

  // Loaded into a fresh object, so whatever equals the golden options has come from the file or
  // from the defaults. The single checks name a field when something breaks; the second save then
  // compares every stored key at once.
  BatchOptions loaded;
  ASSERT_TRUE(LoadBatchSettings(path, loaded));
  EXPECT_EQ(loaded.text.style.font.lfItalic, 255);
  EXPECT_EQ(loaded.text.style.font.lfWeight, 700);
  EXPECT_STREQ(loaded.text.style.font.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(loaded.text.TextPositionYoffset, 2);  // the hyphenated key is read back
  EXPECT_EQ(loaded.text.style.ShadowColor, 0x202020u);
  EXPECT_EQ(loaded.FilePrefix, "3D_é");
  EXPECT_EQ(loaded.alignment.Rotation_L, 0);  // not in the file: kept
  const std::string again = dir + "b.mcv";
  // Saved under a new name: saving over a.mcv would keep lines already there and could hide a key
  // that was no longer written.
  ASSERT_TRUE(SaveBatchSettings(again, loaded));
  EXPECT_EQ(test::ReadFileBytes(again), kGolden);
}

// Every text and logo value distinct: each lands under the key that names it
// and comes back into the same field.
// Settings files read into a new job's options and saved again, against the
// bytes today's reader and writer make of them: an ordinary file, a hostile
// one (values out of range, negative, huge, not numbers, an unknown key), a
// sparse one (groups switched on with their values missing) and a GIF one.
// The places of the text and the logo are held to a side, as the window's
// settings hold them.
TEST(BatchSettingsFile, StoredFilesReadAndSavedAgain) {
  const std::string dir = test::FreshFolder("mcv_stored");
  for (const char* name : {"ordinary", "hostile", "sparse", "gif"}) {
    SCOPED_TRACE(name);
    const std::string stored = std::string(LENTIVA_TEST_DATA_DIR "/batch/stored/") + name;
    // A new object for each file, so that a value read from one cannot stand in for a value
    // missing from the next.
    BatchOptions o;
    ASSERT_TRUE(LoadBatchSettings(stored + ".mcv", o));
    const std::string saved = dir + name + ".mcv";
    ASSERT_TRUE(SaveBatchSettings(saved, o));
    // The expected bytes come from a stored companion file and not from the input, because held
    // values and missing keys make the saved file differ from the one that was read.
    EXPECT_EQ(test::ReadFileBytes(saved), test::ReadFileBytes(stored + ".saved.mcv"));
  }
}

// The job's tables name each key once, and a new job's values are their
// defaults and obey their rules.
TEST(BatchSettingsFile, TablesGiveTheNewJobsValues) {
  const BatchOptions first;
  // Shared by both loops, so a key used once in each table is caught as well as one repeated
  // within a table.
  std::set<std::string> keys;
  for (const StoredField<BatchOptions>& entry : kBatchOptionFields) {
    SCOPED_TRACE(entry.value.key);
    // insert gives false in .second when the key is already there.
    EXPECT_TRUE(keys.insert(entry.value.key).second);
    // The field is a pointer to member, so one loop can compare every option of the new job with
    // the default in its table row.
    EXPECT_EQ(first.*entry.field, entry.value.fallback);
    // A default that broke its own rule would be no use as the replacement for a value that breaks
    // it.
    EXPECT_TRUE(entry.value.Holds(entry.value.fallback));
  }
  for (const StoredField<BatchAlignmentValues>& entry : kBatchAlignmentFields) {
    SCOPED_TRACE(entry.value.key);
    EXPECT_TRUE(keys.insert(entry.value.key).second);
    EXPECT_EQ(first.alignment.*entry.field, entry.value.fallback);
  }
}

TEST(BatchSettingsFile, TextAndLogoValuesKeepTheirNames) {
  // The values differ from one another wherever the field allows it, so two keys swapped in the
  // table would put a wrong number on some line. Negative offsets are included to show that the
  // sign is kept.
  BatchOptions o;
  o.AddText = 1, o.AddLogo = 1;
  BatchTextHolders& t = o.text;
  t.TextPosition = 5, t.TextPositionXoffset = 11, t.TextPositionYoffset = -12, t.TextPositionDepth = 13;
  TextBandStyle& st = t.style;
  st.TextColor = 0x0A0B0C, st.FontAntialiase = 1, st.UseShadow = 0, st.UseShadowX = -4, st.UseShadowY = 7;
  st.ShadowColor = 0x202020, st.UseTextZone = 1, st.ZoneHeight = 44, st.ZoneColor = 0x0D0E0F;
  st.font.lfHeight = -21, st.font.lfWeight = 600;
  BatchLogoHolders& l = o.logo;
  l.LogoPosition = 2, l.LogoPositionXoffset = 31, l.LogoPositionYoffset = 32, l.LogoPositionDepth = -33;
  // The switch is off here while the height and colour are still set: both are expected in the
  // file all the same, since only AddLogo decides whether the group is written.
  l.style.UseLogoZone = 0, l.style.LogoZoneHeight = 34, l.style.LogoZoneColor = 0x112233;
  l.style.UseLogoTransparencyColor = 1, l.style.LogoTransparencyColor = 0x445566;
  const std::string path = test::FreshFolder("mcv_named") + "n.mcv";
  ASSERT_TRUE(SaveBatchSettings(path, o));
  const std::string bytes = test::ReadFileBytes(path);
  // Each line is searched with the line end before and after it. Without the leading one,
  // "ZoneColor=" would also match inside "LogoZoneColor=". The colours are the decimal form of the
  // values above, such as 0x0A0B0C = 10*65536 + 11*256 + 12 = 658188.
  for (const char* line :
       {"TextPosition=5", "TextPositionXoffset=11", "TextPositionY-offset=-12", "TextPositionDepth=13",
        "UseTextZone=1", "ZoneHeight=44", "ZoneColor=855567", "UseShadow=0", "UseShadowX=-4", "UseShadowY=7",
        "ShadowColor=2105376", "TextColor=658188", "FontAntialiase=1", "FontHeight=-21", "FontWeight=600",
        "LogoPosition=2", "LogoPositionXoffset=31", "LogoPositionYoffset=32", "LogoPositionDepth=-33",
        "UseLogoZone=0", "LogoZoneHeight=34", "LogoZoneColor=1122867", "UseLogoTransparencyColor=1",
        "LogoTransparencyColor=4478310"})
    EXPECT_NE(bytes.find(std::string("\n") + line + "\r\n"), std::string::npos) << line;
  // Read into a fresh object: the search above proves which key holds a value, and this half
  // proves which field the key fills.
  BatchOptions back;
  ASSERT_TRUE(LoadBatchSettings(path, back));
  const BatchTextHolders& bt = back.text;
  const TextBandStyle& bs = bt.style;
  // Compared as one list, so a failure prints all the values side by side and a swap is easy to
  // see. The int casts on the colours avoid a narrowing conversion, which a braced list does not
  // allow.
  EXPECT_EQ(std::vector<int>({bt.TextPosition, bt.TextPositionXoffset, bt.TextPositionYoffset, bt.TextPositionDepth,
                              int(bs.TextColor), bs.FontAntialiase, bs.UseShadow, bs.UseShadowX, bs.UseShadowY,
                              int(bs.ShadowColor), bs.UseTextZone, bs.ZoneHeight, int(bs.ZoneColor),
                              bs.font.lfHeight, bs.font.lfWeight}),
            std::vector<int>({5, 11, -12, 13, 0x0A0B0C, 1, 0, -4, 7, 0x202020, 1, 44, 0x0D0E0F, -21, 600}));
  const BatchLogoHolders& bl = back.logo;
  EXPECT_EQ(std::vector<int>({bl.LogoPosition, bl.LogoPositionXoffset, bl.LogoPositionYoffset, bl.LogoPositionDepth,
                              bl.style.UseLogoZone, bl.style.LogoZoneHeight, int(bl.style.LogoZoneColor),
                              bl.style.UseLogoTransparencyColor, int(bl.style.LogoTransparencyColor)}),
            std::vector<int>({2, 31, 32, -33, 0, 34, 0x112233, 1, 0x445566}));
}

// A file written elsewhere, its keys holding the values they name.
TEST(BatchSettingsFile, NamedValuesOfAnotherProgramsFileLoadIntoTheirFields) {
  BatchOptions o;
  // The expected values are fixed by the stored file, not by this program's own writer. A round
  // trip would still pass if writing and reading mixed up two keys in the same way; this test
  // would not.
  ASSERT_TRUE(LoadBatchSettings(LENTIVA_TEST_DATA_DIR "/batch/named_text_logo.mcv", o));
  const TextBandStyle& st = o.text.style;
  EXPECT_EQ(o.text.TextPosition, 4);
  EXPECT_EQ(o.text.TextPositionXoffset, 11);
  // Read from the key spelled with a hyphen, the one that GoldenBytesAndRoundTrip also checks; a
  // reader looking for the plain spelling would leave it at 0.
  EXPECT_EQ(o.text.TextPositionYoffset, -7);
  EXPECT_EQ(o.text.TextPositionDepth, 3);
  EXPECT_EQ(st.UseTextZone, 1);
  EXPECT_EQ(st.ZoneHeight, 40);
  EXPECT_EQ(st.ZoneColor, 0x808080u);
  EXPECT_EQ(st.UseShadow, 1);
  EXPECT_EQ(st.UseShadowX, 2);
  EXPECT_EQ(st.UseShadowY, -3);
  EXPECT_EQ(st.ShadowColor, 0x202020u);
  EXPECT_EQ(st.TextColor, 0xE6E6E6u);
  EXPECT_EQ(st.FontAntialiase, 1);
  EXPECT_EQ(o.text.InputText, "Vacances");
  EXPECT_EQ(st.font.lfHeight, -20);
  EXPECT_EQ(st.font.lfWeight, 700);
  EXPECT_EQ(st.font.lfPitchAndFamily, 18);
  EXPECT_STREQ(st.font.lfFaceName, "Arial");
  const BatchLogoHolders& l = o.logo;
  EXPECT_EQ(l.LogoPosition, 1);
  EXPECT_EQ(l.LogoPositionXoffset, 5);
  EXPECT_EQ(l.LogoPositionYoffset, 6);
  EXPECT_EQ(l.LogoPositionDepth, -2);
  EXPECT_EQ(l.style.UseLogoZone, 1);
  EXPECT_EQ(l.style.LogoZoneHeight, 30);
  EXPECT_EQ(l.style.LogoZoneColor, 0xFFu);
  EXPECT_EQ(l.style.UseLogoTransparencyColor, 1);
  EXPECT_EQ(l.style.LogoTransparencyColor, 0xFFFFFFu);
  EXPECT_EQ(l.LogoFile, "/logos/l.png");
}

// Each on/off switch of the job reads as its check box takes it: 0 or 1 as
// stored, any other number as its default.
TEST(BatchSettingsFile, SwitchesReadAsTheirCheckBoxesTakeThem) {
  using B = BatchOptions;
  // Ties a key to the field it must fill and to the value expected when the stored number is
  // neither 0 nor 1.
  struct Switch {
    const char* key;
    int B::*field;
    int fallback;
  };
  // AutoCrop is the only row whose default is 1: a stored 7 turns it on, while the same 7 leaves
  // every other switch off.
  const Switch switches[] = {
      {"Resize", &B::Resize, 0},
      {"Absolute", &B::Absolute, 0},
      {"AutoCrop", &B::nAutoCrop, 1},
      {"Crop", &B::Crop, 0},
      {"SharpenOn", &B::SharpenOn, 0},
      {"GammaOn", &B::GammaOn, 0},
      {"Swap", &B::Swap, 0},
      {"RightImageFolderOn", &B::RightImageFolderOn, 0},
      {"TargetSizeOn", &B::TargetSizeOn, 0},
      {"AddThumbnail", &B::nSamnail, 0},
      {"RemadeThumbnail", &B::nRethum, 0},
      {"NoCompressionGhosting", &B::NoCompressionGhosting, 0},
      {"SaveBorders", &B::SaveBorders, 0},
      {"AddLogo", &B::AddLogo, 0},
      {"AutoAlignment", &B::AutoAlignment, 0},
      {"AutoAlignReport", &B::nReport, 0},
      {"ValueAlignOn", &B::ValueAlignOn, 0},
      {"AddText", &B::AddText, 0},
  };
  // Looks for the first output type that counts as an anaglyph instead of fixing its number here,
  // so the test still holds if the list of types is reordered.
  int anaglyph = 0;
  while (!IsAnaglyphOutputType(anaglyph)) ++anaglyph;
  const std::string path = test::FreshFolder("mcv_switches") + "s.mcv";
  for (const Switch& sw : switches) {
    // Besides 0 and 1, the list takes in both ends of the 32-bit range, which std::stoi below can
    // still convert.
    for (const char* stored : {"0", "1", "2", "-1", "7", "2147483647", "-2147483648"}) {
      SCOPED_TRACE(std::string(sw.key) + "=" + stored);
      // A JPEG anaglyph (automatic alignment on for its report): every switch is read.
      std::string file = "[Data]\nMultiConvFile=1\nOutputFileExt=1\nOutputFileType=" + std::to_string(anaglyph) + "\n";
      // Added for this key alone. Written for every row it would break the ValueAlignOn one,
      // because automatic alignment switches the values off.
      if (std::string(sw.key) == "AutoAlignReport") file += "AutoAlignment=1\n";
      file += std::string(sw.key) + "=" + stored + "\n";
      test::WriteFileBytes(path, file);
      // Made anew for each stored number, so a result cannot be left over from the number before.
      BatchOptions o;
      ASSERT_TRUE(LoadBatchSettings(path, o));
      const int value = std::stoi(stored);
      // Traced for "2": Swap falls back to 0 and AutoCrop to 1. For "0", AutoCrop reads 0, so its
      // default does not override a valid stored value.
      EXPECT_EQ(o.*sw.field, value == 0 || value == 1 ? value : sw.fallback);
    }
  }
}

// The switches and band heights of the decorations are held where read, so
// that a band's height (switch times height) stays a side.
TEST(BatchSettingsFile, DecorationSwitchesAndBandHeightsAreHeld) {
  const std::string path = test::FreshFolder("mcv_held") + "h.mcv";
  // AddLogo and AddText are both on, so that the keys of both decorations are read. Each value
  // lies outside its range, some above and some below.
  test::WriteFileBytes(path, "[Data]\nMultiConvFile=1\nAddLogo=1\nUseLogoZone=2105376\nLogoZoneHeight=15132390\n"
                             "UseLogoTransparencyColor=-1\nAddText=1\nUseTextZone=-3\nZoneHeight=-9\n"
                             "FontAntialiase=7\nFontHeight=2147483647\nFontWeight=99999\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(path, o));
  // These switches go to the nearest end, 2105376 to 1 and -1 to 0, where the job's own switches
  // fall back to a default instead.
  EXPECT_EQ(o.logo.style.UseLogoZone, 1);
  // 15132390 is cut to 65535, the largest side. Multiplied by a switch of 0 or 1, it can grow no
  // further.
  EXPECT_EQ(o.logo.style.LogoZoneHeight, 65535);
  EXPECT_EQ(o.logo.style.UseLogoTransparencyColor, 0);
  EXPECT_EQ(o.text.style.UseTextZone, 0);
  EXPECT_EQ(o.text.style.ZoneHeight, 0);
  EXPECT_EQ(o.text.style.FontAntialiase, 1);
  EXPECT_EQ(o.text.style.font.lfHeight, 65535);
  // The weight has an upper end of its own, 1000, and does not share the 65535 of the height.
  EXPECT_EQ(o.text.style.font.lfWeight, 1000);
}

// The border widths and the space between the halves are pixels and the
// switches 0/1, so that a border made with them sums no width past a side;
// the widths on the screen are those the border dialog takes.
TEST(BatchSettingsFile, BorderWidthsAndSwitchesAreHeld) {
  const std::string path = test::FreshFolder("mcv_border_held") + "b.mcv";
  // SaveBorders=1 is needed for the border keys to be read at all. The widths close to 2147483647
  // are chosen because adding any two of them would overflow an int.
  test::WriteFileBytes(path, "[Data]\nMultiConvFile=1\nSaveBorders=1\nShowBorder=9\nBorderOuterDisplay=-4\n"
                             "BorderOuterSave=2147483647\nBorderMiddleRoundCorners=-1\nBorderMiddleDisplay=2000000000\n"
                             "BorderMiddleSave=2147483000\nBorderInnerDisplay=70000\nBorderInnerSave=2147483647\n"
                             "BorderLRSpace=2147483647\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(path, o));
  const BorderStyle& b = o.borders;
  // ASSERT, so that AddBorder below is not reached with widths that were not held. Widths for the
  // screen end at 100 (70000 becomes 100), widths for saving and the space between the halves at
  // 65535, and negative ones at 0.
  ASSERT_EQ(std::vector<int>({b.ShowBorder, b.BorderOuterDisplay, b.BorderOuterSave, b.BorderMiddleRoundCorners,
                              b.BorderMiddleDisplay, b.BorderMiddleSave, b.BorderInnerDisplay, b.BorderInnerSave,
                              b.BorderLRSpace}),
            std::vector<int>({1, 0, 65535, 0, 100, 65535, 100, 65535, 65535}));
  // Too wide to make, refused without any sum overflowing.
  DibPtr image = CreateDib(8, 4, 24);
  // With three widths of 65535 on both sides and the space between the halves, the sum is 7 *
  // 65535 = 458745: far inside an int, yet too large for a border, so the call has to return
  // false. Both layouts are tried because each places the space along a different direction.
  EXPECT_FALSE(AddBorder(NoStatusSink(), image.get(), BorderSideBySide, b));
  EXPECT_FALSE(AddBorder(NoStatusSink(), image.get(), BorderAboveBelow, b));
}

// The rounded corners and the shadow are drawn for 1 alone: another stored
// value reads back as off, as it draws, not as on.
TEST(BatchSettingsFile, SwitchesTestedAgainstOneReadAsTheyDraw) {
  const std::string folder = test::FreshFolder("mcv_only_one");
  // The 4 is the telling case: it reads as 0 here, while ShowBorder=9 in the border test above
  // reads as 1. A shared rule for all decoration switches would break one of the two tests.
  for (const auto& [stored, read] : std::vector<std::pair<std::string, int>>{{"1", 1}, {"4", 0}, {"0", 0}, {"-1", 0}}) {
    test::WriteFileBytes(folder + "s.mcv", "[Data]\nMultiConvFile=1\nSaveBorders=1\nBorderMiddleRoundCorners=" + stored +
                                               "\nAddText=1\nUseShadow=" + stored + "\n");
    BatchOptions o;
    ASSERT_TRUE(LoadBatchSettings(folder + "s.mcv", o));
    EXPECT_EQ(o.borders.BorderMiddleRoundCorners, read) << stored;
    EXPECT_EQ(o.text.style.UseShadow, read) << stored;
  }
}

TEST(BatchSettingsFile, ListChoicesAndAlignmentValuesAreHeld) {
  const std::string path = test::FreshFolder("mcv_choices") + "c.mcv";
  // Most values lie just past an end of their list or far beyond it. OutputFileExt=-2 is held at
  // 0, the choice whose files carry ColorDepth, so ColorDepth=12 is read as well. AutoAlignment
  // and ValueAlignOn are both on, to have the matcher's keys and the alignment values read from
  // one file.
  test::WriteFileBytes(path, "[Data]\nMultiConvFile=1\nInputOrientation_L=9\nInputOrientation_R=-1\n"
                             "Absolute1=7\nInputFileType=40\nOutputFileType=28\nOutputFileExt=-2\n"
                             "AutoColorAdjustment=3\nColorDepth=12\nAutoAlignment=1\nAutoAlignArrange=5\n"
                             "AutoAlignBarrel=99999\nAutoAlignDeviation=-7\nValueAlignOn=1\n"
                             "Rotation_L=2147483647\nBarrel_R=-2147483648\nSize_L=2000000000\nSize_R=-5\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(path, o));
  // List choices go to the nearest end, not to the default: 9 becomes 5, and -1 below becomes 0.
  EXPECT_EQ(o.InputOrientation_L, 5);
  EXPECT_EQ(o.InputOrientation_R, 0);
  EXPECT_EQ(o.Absolute1, 2);
  EXPECT_EQ(o.InputFileType, 5);
  // 28 is one past the last output type, so this fixes 27 as the end of the list.
  EXPECT_EQ(o.OutputFileType, 27);
  EXPECT_EQ(o.OutputFileExt, 0);
  EXPECT_EQ(o.AutoColorAdjustment, 2);
  EXPECT_EQ(o.nGensyoku, 8);
  EXPECT_EQ(o.nAutopara, 2);
  // 99999 ends at the highest packed barrel, 15000 + 900.
  EXPECT_EQ(o.nBarrel, 15900);
  EXPECT_EQ(o.nDeviation, 0);
  // Automatic alignment wins over the values, which are read all the same.
  EXPECT_EQ(o.ValueAlignOn, 0);
  // Rotation and barrel values are held to the same distance on both sides of zero, -65535 to
  // 65535.
  EXPECT_EQ(o.alignment.Rotation_L, 65535);
  EXPECT_EQ(o.alignment.Barrel_R, -65535);
  // Sizes have their own range, 0 to 2000, around the 1000 that a new job starts with.
  EXPECT_EQ(o.alignment.Size_L, 2000);
  EXPECT_EQ(o.alignment.Size_R, 0);
}

// The packed matcher values hold each field they pack: a barrel coefficient
// of -900..900 tenths, on or off; a deviation choice of 0..4 and 0..500 tenths.
TEST(BatchSettingsFile, PackedMatcherFieldsAreHeldEach) {
  const std::string dir = test::FreshFolder("mcv_packed");
  const struct {
    // A coefficient is stored around one of two centres, 5000 and 15000. 12000 is 3000 below the
    // upper centre, so the coefficient is held at -900 and gives 14100. 6000 is 1000 above the
    // lower centre and becomes 5900. The centre itself is kept, so holding the coefficient does
    // not flip the on/off part.
    const char* barrel;
    int heldBarrel;
    // Tenths times ten plus the choice, each held by itself. 5009 is 500 tenths with choice 9,
    // which becomes 4: 5004. 5013 is 501 tenths with choice 3; the tenths go down to 500 and the
    // choice stays: 5003. Cutting the whole number at 5004 would have changed that choice.
    const char* deviation;
    int heldDeviation;
  } cases[] = {{"12000", 14100, "5009", 5004}, {"14099", 14100, "9", 4},       {"15900", 15900, "5013", 5003},
               {"15125", 15125, "301", 301},   {"4000", 4100, "5020", 5000},   {"6000", 5900, "-13", 0},
               {"5100", 5100, "4", 4}};
  // The same file is rewritten for each case, while the options are made anew.
  for (const auto& c : cases) {
    test::WriteFileBytes(dir + "p.mcv", std::string("[Data]\nMultiConvFile=1\nAutoAlignment=1\nAutoAlignBarrel=") +
                                            c.barrel + "\nAutoAlignDeviation=" + c.deviation + "\n");
    BatchOptions o;
    ASSERT_TRUE(LoadBatchSettings(dir + "p.mcv", o)) << c.barrel;
    EXPECT_EQ(o.nBarrel, c.heldBarrel) << c.barrel;
    EXPECT_EQ(o.nDeviation, c.heldDeviation) << c.deviation;
  }
  // A file without a barrel keeps the missing value's 0.
  test::WriteFileBytes(dir + "none.mcv", "[Data]\nMultiConvFile=1\nAutoAlignment=1\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(dir + "none.mcv", o));
  // 0 lies below 4100, the lowest held barrel, so this shows that a missing key is not pulled into
  // the range of the stored ones.
  EXPECT_EQ(o.nBarrel, 0);
}

// A quality outside 1..99, or none in a JPEG file, is the default 70, not the nearest end.
TEST(BatchSettingsFile, QualityOutsideItsRangeIsTheDefault) {
  const std::string dir = test::FreshFolder("mcv_quality");
  const struct {
    // The whole line is given and not just a number, so that the first case can leave the key out.
    const char* line;
    int quality;
  } cases[] = {{"", 70},           {"JpegQuality=0\n", 70},  {"JpegQuality=100\n", 70},
               {"JpegQuality=-4\n", 70}, {"JpegQuality=2147483647\n", 70},
               {"JpegQuality=1\n", 1},   {"JpegQuality=99\n", 99}};
  for (const auto& c : cases) {
    // OutputFileExt=1 with TargetSizeOn=0 makes this a file whose quality is read; with a target
    // size or another format the key would not count.
    test::WriteFileBytes(dir + "q.mcv", std::string("[Data]\nMultiConvFile=1\nOutputFileExt=1\nTargetSizeOn=0\n") + c.line);
    BatchOptions o;
    // Neither the default nor a value from the cases, so a quality left untouched by the load
    // would show up as 42. The first case depends on it: a missing quality in a JPEG file must
    // become 70 and not keep what was there.
    o.nQuality = 42;
    ASSERT_TRUE(LoadBatchSettings(dir + "q.mcv", o)) << c.line;
    EXPECT_EQ(o.nQuality, c.quality) << c.line;
  }
}

// Writing is conditional: the format picks between quality, colour depth and TIFF compression, and
// each switch adds the keys of its own group. Every case changes one thing on a new job and looks
// for keys that must or must not be there.
TEST(BatchSettingsFile, ConditionalGroupsFollowTheirSwitches) {
  const std::string dir = test::FreshFolder("mcv_groups");
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*set)(BatchOptions&);
    // Beginnings of lines, with a value only where the default itself is being checked.
    std::vector<const char*> present, absent;
  };
  const std::vector<Case> cases = {
      {"bmp", [](BatchOptions& o) { o.OutputFileExt = 0; }, {"ColorDepth="}, {"JpegQuality=", "TiffComp=", "TargetSizeOn="}},
      {"tiff", [](BatchOptions& o) { o.OutputFileExt = 4; }, {"ColorDepth=", "TiffComp="}, {"JpegQuality="}},
      {"jps", [](BatchOptions& o) { o.OutputFileExt = 2; }, {"JpegQuality=70"}, {"ColorDepth=", "TiffComp="}},
      // The MPO's eyes are JPEGs, but its files store the colour depth, as they always did.
      {"mpo", [](BatchOptions& o) { o.OutputFileExt = 6; }, {"ColorDepth="}, {"JpegQuality=", "TiffComp="}},
      {"das", [](BatchOptions& o) { o.OutputFileExt = 7; }, {"ColorDepth="}, {"JpegQuality=", "TiffComp="}},
      {"target", [](BatchOptions& o) { o.TargetSizeOn = 1; }, {"TargetSize=300000"}, {"JpegQuality=", "ColorDepth="}},
      {"plain", [](BatchOptions&) {}, {"JpegQuality=70"}, {"NoCompressionGhosting=", "Rotation_L=", "ShowBorder=",
                                                             "LogoFile=", "FontHeight=", "AutoAlignBarrel="}},
      {"values", [](BatchOptions& o) { o.ValueAlignOn = 1; }, {"Rotation_L=0", "Size_L=1000", "Position_V=0"}, {}},
      {"borders", [](BatchOptions& o) { o.SaveBorders = 1; }, {"ShowBorder=", "BorderLRSpaceColor="}, {}},
      {"logo", [](BatchOptions& o) { o.AddLogo = 1; o.logo.LogoFile = "/l.png"; }, {"LogoPosition=", "LogoFile=/l.png"}, {}},
  };
  for (const Case& c : cases) {
    BatchOptions o;
    c.set(o);
    // One file for each case. Saving leaves old keys in place, so with a shared file the keys of
    // an earlier case would still be there and the absent checks would fail.
    const std::string path = dir + c.name + ".mcv";
    ASSERT_TRUE(SaveBatchSettings(path, o));
    const std::string bytes = test::ReadFileBytes(path);
    // The leading line end ties the key to the start of a line, so a longer key that ends in the
    // same letters does not match.
    for (const char* key : c.present) EXPECT_NE(bytes.find(std::string("\n") + key), std::string::npos) << c.name << key;
    for (const char* key : c.absent) EXPECT_EQ(bytes.find(std::string("\n") + key), std::string::npos) << c.name << key;
  }
}

// Loading merges into the options it is given. Fields of a group that the file does not cover keep
// their values, while a key missing from a group that is read counts as 0, and a file that is not
// a batch settings file changes nothing.
TEST(BatchSettingsFile, LoadKeepsWhatTheFileDoesNotSay) {
  const std::string dir = test::FreshFolder("mcv_load");
  // BMP file: holds ColorDepth, no quality. Loading keeps the quality.
  BatchOptions bmp;
  // Choice 0 stores ColorDepth, which is nGensyoku, and leaves JpegQuality out.
  bmp.OutputFileExt = 0;
  bmp.nGensyoku = 3;
  ASSERT_TRUE(SaveBatchSettings(dir + "bmp.mcv", bmp));
  BatchOptions target;
  // Set to values that differ from the defaults, so that a field kept by the load can be told from
  // one reset to its default.
  target.nQuality = 42;
  target.alignment.Rotation_L = 7;
  target.ValueAlignOn = 1;
  ASSERT_TRUE(LoadBatchSettings(dir + "bmp.mcv", target));
  EXPECT_EQ(target.nQuality, 42);
  EXPECT_EQ(target.nGensyoku, 3);
  EXPECT_EQ(target.alignment.Rotation_L, 7);  // values kept but switched off
  // The switch itself is always in the file, so it is overwritten with the saved 0, although the
  // values it governs are kept.
  EXPECT_EQ(target.ValueAlignOn, 0);

  // Both alignment switches on: values come back off.
  test::WriteFileBytes(dir + "both.mcv", "[Data]\nMultiConvFile=1\nAutoAlignment=1\nValueAlignOn=1\nSize_L=990\n");
  BatchOptions both;
  ASSERT_TRUE(LoadBatchSettings(dir + "both.mcv", both));
  EXPECT_EQ(both.AutoAlignment, 1);
  EXPECT_EQ(both.ValueAlignOn, 0);
  // The value is still read: only the switch is turned off, so the number is there if it is
  // switched on again.
  EXPECT_EQ(both.alignment.Size_L, 990);
  EXPECT_EQ(both.ResizeWidth, 0);  // a missing key reads 0

  // Without MultiConvFile=1 nothing changes; a missing file neither.
  test::WriteFileBytes(dir + "hand.mcv", "[Data]\nMultiConvFile=2\nSharpen=5\n");
  BatchOptions untouched;
  // The marker must be exactly 1: a 2 makes the load fail before Sharpen=5 is taken over.
  EXPECT_FALSE(LoadBatchSettings(dir + "hand.mcv", untouched));
  EXPECT_FALSE(LoadBatchSettings(dir + "none.mcv", untouched));
  // Still the default of a new job, not the 5 from the refused file.
  EXPECT_EQ(untouched.Sharpen, 20);
}

// Border colours use all 32 bits, and the file holds them as signed decimals: 0xFFFFFFFF is
// written as -1 and 0x80000000 as -2147483648. Reading has to turn them back into the same bits
// and must not hold negative numbers at 0, as it does for widths.
TEST(BatchSettingsFile, BorderColoursAreStoredAsSignedNumbers) {
  const std::string dir = test::FreshFolder("mcv_border_colours");
  BatchOptions o;
  o.SaveBorders = 1;
  o.borders.BorderOuterColor = 0xFFFFFFFF;
  o.borders.BorderBackground = 0x80000000;
  // Below the sign bit a colour is the same number either way: 0x123456 is 1193046.
  o.borders.BorderLRSpaceColor = 0x123456;
  ASSERT_TRUE(SaveBatchSettings(dir + "c.mcv", o));
  const std::string bytes = test::ReadFileBytes(dir + "c.mcv");
  for (const char* line :
       {"\nBorderOuterColor=-1\r\n", "\nBorderBackground=-2147483648\r\n", "\nBorderLRSpaceColor=1193046\r\n"})
    EXPECT_NE(bytes.find(line), std::string::npos) << line;
  BatchOptions back;
  ASSERT_TRUE(LoadBatchSettings(dir + "c.mcv", back));
  EXPECT_EQ(back.borders.BorderOuterColor, 0xFFFFFFFFu);
  EXPECT_EQ(back.borders.BorderBackground, 0x80000000u);
  EXPECT_EQ(back.borders.BorderLRSpaceColor, 0x123456u);
}

// Saving updates the file in place and does not write it anew. Comments, unknown keys, other
// sections and keys that the current options do not use stay where they are; new keys go in after
// the last line of [Data], ahead of the next section.
TEST(BatchSettingsFile, StaleKeysAndOtherLinesStay) {
  const std::string dir = test::FreshFolder("mcv_stale");
  const std::string path = dir + "s.mcv";
  test::WriteFileBytes(path, "; mine\r\n[Data]\r\nJpegQuality=33\r\nExtra=yes\r\n[Other]\r\nK=1\r\n");
  BatchOptions o;
  // With a target size the quality is not written, so the old JpegQuality=33 is a stale key. It
  // must survive unchanged, neither removed nor updated.
  o.TargetSizeOn = 1;
  ASSERT_TRUE(SaveBatchSettings(path, o));
  const std::string bytes = test::ReadFileBytes(path);
  // Compares the start of the file: MultiConvFile follows Extra directly, which shows that the new
  // keys are added to [Data] and not at the end of the file.
  EXPECT_EQ(bytes.rfind("; mine\r\n[Data]\r\nJpegQuality=33\r\nExtra=yes\r\nMultiConvFile=1\r\n", 0), 0u);
  EXPECT_NE(bytes.find("TargetSize=300000\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[Other]\r\nK=1\r\n"), std::string::npos);
}

TEST(BatchSettingsFile, WindowsBytesReadAsCp1252) {
  const std::string dir = test::FreshFolder("mcv_cp1252");
  // In CP1252 the byte E9 is "é" and 80 is the euro sign. The sequence is not valid UTF-8, so the
  // reader can tell that it has to convert.
  test::WriteFileBytes(dir + "w.mcv", "[Data]\r\nMultiConvFile=1\r\nFilePrefix=\xE9t\xE9\x80\r\nAddText=1\r\n"
                                      "FontFaceName=Arial\r\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(dir + "w.mcv", o));
  // The options hold UTF-8, so the four bytes from the file come back as a longer string.
  EXPECT_EQ(o.FilePrefix, "été€");
  EXPECT_STREQ(o.text.style.font.lfFaceName, "Arial");
}

// A save the door refuses says why, and leaves what stands there.
TEST(BatchSettingsFile, AFailedSaveSaysTheDoorsReason) {
  const std::string dir = test::FreshFolder("mcv_fail");
  // MakeFifo gives back the path it made, so the comparison stops the test here if the pipe could
  // not be created.
  ASSERT_EQ(test::MakeFifo(dir + "fifo.mcv"), dir + "fifo.mcv");
  std::filesystem::create_directories(dir + "folder.mcv");
  // A folder that does not exist, a named pipe and a folder bearing the file's name. The parent
  // folders of the first are not created by the save.
  const std::pair<std::string, std::string> cases[] = {
      {"missing/sub/a.mcv", " : fichier ou dossier introuvable."},
      {"fifo.mcv", " n'est pas un fichier ordinaire."},
      {"folder.mcv", " n'est pas un fichier ordinaire."},
  };
  for (const auto& [name, reason] : cases) {
    // The pipe has to be refused before it is opened for writing: with no reader at the other end,
    // such an open would normally block and the test would hang.
    const platform::FileStatus saved = SaveBatchSettings(dir + name, BatchOptions{});
    EXPECT_FALSE(saved.ok()) << name;
    // The message names the full path and not just the file name, followed by the reason for that
    // case.
    EXPECT_EQ(saved.Text(), "« " + dir + name + " »" + reason);
  }
  // The pipe is still a pipe: the save has not put an ordinary file in its place.
  EXPECT_TRUE(std::filesystem::is_fifo(dir + "fifo.mcv"));
}

// The job file carries the settings and then the list: folder, count, start index and one numbered
// key per file. The second half feeds it counts and names that do not fit, which the load corrects
// instead of failing.
TEST(MultiLotFile, SevenFilesAndHostileValues) {
  const std::string dir = test::FreshFolder("lot");
  const std::string path = dir + "multi.2nd";
  MultiLotList list{"/photos/in/", 0, {"a0.jpg", "a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "a5.jpg", "a6.jpg"}};
  ASSERT_TRUE(SaveMultiLotFile(path, BatchOptions{}, list));
  const std::string bytes = test::ReadFileBytes(path);
  // The list follows the last settings key, AddText=0, within the same section. nProcess is the
  // number of files, so the keys run from file0 to file6.
  EXPECT_NE(bytes.find("AddText=0\r\nszProcessFolder=/photos/in/\r\nnProcess=7\r\nnIAll=0\r\nfile0=a0.jpg\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("file6=a6.jpg\r\n"), std::string::npos);
  // Guards against writing one key too many, numbered by the count itself.
  EXPECT_EQ(bytes.find("file7="), std::string::npos);
  MultiLotList back;
  ASSERT_TRUE(LoadMultiLotList(path, back));
  EXPECT_EQ(back.files, list.files);
  EXPECT_EQ(back.processFolder, "/photos/in/");

  // A count beyond the list's limit and names with folders.
  test::WriteFileBytes(dir + "bad.2nd", "[Data]\nszProcessFolder=/x/\nnProcess=999999\nnIAll=0\n"
                                        "file0=../../etc/passwd\nfile1=C:\\pics\\b.jpg\nfile2=..\n");
  ASSERT_TRUE(LoadMultiLotList(dir + "bad.2nd", back));
  // Only the part after the last slash or backslash is kept, so a name cannot lead out of the
  // process folder. ".." leaves no usable name and is dropped, and the numbers up to the huge
  // count that have no key add no entries. The load succeeds even though this file has no
  // MultiConvFile=1, which LoadBatchSettings would insist on.
  EXPECT_EQ(back.files, (std::vector<std::string>{"passwd", "b.jpg"}));
  test::WriteFileBytes(dir + "neg.2nd", "[Data]\nnProcess=-4\nfile0=a.jpg\n");
  ASSERT_TRUE(LoadMultiLotList(dir + "neg.2nd", back));
  // A negative count means no files, even though file0 is present. back still held two names from
  // the load before, so this also shows that the list is replaced and not added to.
  EXPECT_TRUE(back.files.empty());
}

}  // namespace
}  // namespace lentiva
