// Batch settings files and the job file of a split run, against the bytes the
// Windows program writes and reads.
#include <gtest/gtest.h>

#include "batch/batch_settings_file.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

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
  o.nBarrel = 15125;
  o.nReport = 1;
  o.nDeviation = 5003;
  o.ValueAlignOn = 0;
  o.alignment.Rotation_L = 12;  // not written: values off
  o.AddText = 1;
  o.text.values = {3, 1, 2, 4, 1, 12, 255, 1, 2, 3, 0x202020, 0xFFFFFF, 1};
  o.text.InputText = "Vacances 2026";
  o.text.font.lfHeight = -24;
  o.text.font.lfWeight = 700;
  o.text.font.lfItalic = 255;
  o.text.font.lfCharSet = 128;
  std::snprintf(o.text.font.lfFaceName, 32, "%s", "DejaVu Sans");
  return o;
}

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

  BatchOptions loaded;
  ASSERT_TRUE(LoadBatchSettings(path, loaded));
  EXPECT_EQ(loaded.text.font.lfItalic, 255);
  EXPECT_EQ(loaded.text.font.lfWeight, 700);
  EXPECT_STREQ(loaded.text.font.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(loaded.text.values[2], 2);  // the hyphenated key is read back
  EXPECT_EQ(loaded.FilePrefix, "3D_é");
  EXPECT_EQ(loaded.alignment.Rotation_L, 0);  // not in the file: kept
  const std::string again = dir + "b.mcv";
  ASSERT_TRUE(SaveBatchSettings(again, loaded));
  EXPECT_EQ(test::ReadFileBytes(again), kGolden);
}

TEST(BatchSettingsFile, ConditionalGroupsFollowTheirSwitches) {
  const std::string dir = test::FreshFolder("mcv_groups");
  struct Case {
    const char* name;
    void (*set)(BatchOptions&);
    std::vector<const char*> present, absent;
  };
  const std::vector<Case> cases = {
      {"bmp", [](BatchOptions& o) { o.OutputFileExt = 0; }, {"ColorDepth="}, {"JpegQuality=", "TiffComp=", "TargetSizeOn="}},
      {"tiff", [](BatchOptions& o) { o.OutputFileExt = 4; }, {"ColorDepth=", "TiffComp="}, {"JpegQuality="}},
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
    const std::string path = dir + c.name + ".mcv";
    ASSERT_TRUE(SaveBatchSettings(path, o));
    const std::string bytes = test::ReadFileBytes(path);
    for (const char* key : c.present) EXPECT_NE(bytes.find(std::string("\n") + key), std::string::npos) << c.name << key;
    for (const char* key : c.absent) EXPECT_EQ(bytes.find(std::string("\n") + key), std::string::npos) << c.name << key;
  }
}

TEST(BatchSettingsFile, LoadKeepsWhatTheFileDoesNotSay) {
  const std::string dir = test::FreshFolder("mcv_load");
  // BMP file: holds ColorDepth, no quality. Loading keeps the quality.
  BatchOptions bmp;
  bmp.OutputFileExt = 0;
  bmp.nGensyoku = 3;
  ASSERT_TRUE(SaveBatchSettings(dir + "bmp.mcv", bmp));
  BatchOptions target;
  target.nQuality = 42;
  target.alignment.Rotation_L = 7;
  target.ValueAlignOn = 1;
  ASSERT_TRUE(LoadBatchSettings(dir + "bmp.mcv", target));
  EXPECT_EQ(target.nQuality, 42);
  EXPECT_EQ(target.nGensyoku, 3);
  EXPECT_EQ(target.alignment.Rotation_L, 7);  // values kept but switched off
  EXPECT_EQ(target.ValueAlignOn, 0);

  // Both alignment switches on: values come back off.
  test::WriteFileBytes(dir + "both.mcv", "[Data]\nMultiConvFile=1\nAutoAlignment=1\nValueAlignOn=1\nSize_L=990\n");
  BatchOptions both;
  ASSERT_TRUE(LoadBatchSettings(dir + "both.mcv", both));
  EXPECT_EQ(both.AutoAlignment, 1);
  EXPECT_EQ(both.ValueAlignOn, 0);
  EXPECT_EQ(both.alignment.Size_L, 990);
  EXPECT_EQ(both.ResizeWidth, 0);  // a missing key reads 0

  // Without MultiConvFile=1 nothing changes; a missing file neither.
  test::WriteFileBytes(dir + "hand.mcv", "[Data]\nMultiConvFile=2\nSharpen=5\n");
  BatchOptions untouched;
  EXPECT_FALSE(LoadBatchSettings(dir + "hand.mcv", untouched));
  EXPECT_FALSE(LoadBatchSettings(dir + "none.mcv", untouched));
  EXPECT_EQ(untouched.Sharpen, 20);
}

TEST(BatchSettingsFile, BorderColoursAreStoredAsSignedNumbers) {
  const std::string dir = test::FreshFolder("mcv_border_colours");
  BatchOptions o;
  o.SaveBorders = 1;
  o.borders.BorderOuterColor = 0xFFFFFFFF;
  o.borders.BorderBackground = 0x80000000;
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

TEST(BatchSettingsFile, StaleKeysAndOtherLinesStay) {
  const std::string dir = test::FreshFolder("mcv_stale");
  const std::string path = dir + "s.mcv";
  test::WriteFileBytes(path, "; mine\r\n[Data]\r\nJpegQuality=33\r\nExtra=yes\r\n[Other]\r\nK=1\r\n");
  BatchOptions o;
  o.TargetSizeOn = 1;
  ASSERT_TRUE(SaveBatchSettings(path, o));
  const std::string bytes = test::ReadFileBytes(path);
  EXPECT_EQ(bytes.rfind("; mine\r\n[Data]\r\nJpegQuality=33\r\nExtra=yes\r\nMultiConvFile=1\r\n", 0), 0u);
  EXPECT_NE(bytes.find("TargetSize=300000\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("[Other]\r\nK=1\r\n"), std::string::npos);
}

TEST(BatchSettingsFile, WindowsBytesReadAsCp1252) {
  const std::string dir = test::FreshFolder("mcv_cp1252");
  test::WriteFileBytes(dir + "w.mcv", "[Data]\r\nMultiConvFile=1\r\nFilePrefix=\xE9t\xE9\x80\r\nAddText=1\r\n"
                                      "FontFaceName=Arial\r\n");
  BatchOptions o;
  ASSERT_TRUE(LoadBatchSettings(dir + "w.mcv", o));
  EXPECT_EQ(o.FilePrefix, "été€");
  EXPECT_STREQ(o.text.font.lfFaceName, "Arial");
}

TEST(BatchSettingsFile, SaveIntoMissingFolderFails) {
  const std::string dir = test::FreshFolder("mcv_fail");
  EXPECT_FALSE(SaveBatchSettings(dir + "missing/sub/a.mcv", BatchOptions{}));
}

TEST(MultiLotFile, SevenFilesAndHostileValues) {
  const std::string dir = test::FreshFolder("lot");
  const std::string path = dir + "multi.2nd";
  MultiLotList list{"/photos/in/", 0, {"a0.jpg", "a1.jpg", "a2.jpg", "a3.jpg", "a4.jpg", "a5.jpg", "a6.jpg"}};
  ASSERT_TRUE(SaveMultiLotFile(path, BatchOptions{}, list));
  const std::string bytes = test::ReadFileBytes(path);
  EXPECT_NE(bytes.find("AddText=0\r\nszProcessFolder=/photos/in/\r\nnProcess=7\r\nnIAll=0\r\nfile0=a0.jpg\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("file6=a6.jpg\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("file7="), std::string::npos);
  MultiLotList back;
  ASSERT_TRUE(LoadMultiLotList(path, back));
  EXPECT_EQ(back.files, list.files);
  EXPECT_EQ(back.processFolder, "/photos/in/");

  // A count beyond the list's limit and names with folders.
  test::WriteFileBytes(dir + "bad.2nd", "[Data]\nszProcessFolder=/x/\nnProcess=999999\nnIAll=0\n"
                                        "file0=../../etc/passwd\nfile1=C:\\pics\\b.jpg\nfile2=..\n");
  ASSERT_TRUE(LoadMultiLotList(dir + "bad.2nd", back));
  EXPECT_EQ(back.files, (std::vector<std::string>{"passwd", "b.jpg"}));
  test::WriteFileBytes(dir + "neg.2nd", "[Data]\nnProcess=-4\nfile0=a.jpg\n");
  ASSERT_TRUE(LoadMultiLotList(dir + "neg.2nd", back));
  EXPECT_TRUE(back.files.empty());
}

}  // namespace
}  // namespace lentiva
