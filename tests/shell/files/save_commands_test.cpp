// The save commands, headless: every command and file type written into a
// fresh folder and read back with our own readers, exiftool and giflib.
#include "shell/files/save_commands.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "platform/pending_input.h"
#include "platform/title_status.h"

#include <fstream>

#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/frames_borders.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_writer.h"
#include "formats/mpo_file.h"
#include "formats/png_file.h"
#include "formats/stereo_layout.h"
#include "formats/tiff_file.h"
#include "platform/process.h"
#include "shell/state/codec_params.h"
#include "shell/state/compose_params.h"
#include "shell/state/decoration_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/window_alignment.h"
#include "stereo/display_mode.h"
#include "stereo/stereo_file_loader.h"
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"
#include "tests/shell/files/save_test_support.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/fifo.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/landing_seam.h"
#include "tests/support/unwritable_folder.h"

namespace lentiva::test {
namespace {

// One tag as exiftool prints it (-s3 -n), "" when missing.
std::string ExiftoolTag(const std::string& file, const std::string& tag) {
  const std::string out = FreshFolder("exiftool");
  if (platform::RunProgram({"exiftool", "-q", "-s3", "-n", "-" + tag, "-w!", out + "%f.txt", file}) != 0) return {};
  std::string text = ReadFileBytes(out + std::filesystem::path(file).stem().string() + ".txt");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

DibPtr SideBySideOfSlots() {
  return ComposeStereoOutput(pairRecords().stereoPair, SideBySide, 0, 0, 0, ComposeParamsOf(shell()));
}

// No scratch file of a save is left in this run's temporary folder.
bool TempFolderIsEmpty() {
  std::string temp;
  CreateTempFolder(temp);
  return std::filesystem::is_empty(temp);
}

bool SamePixels(const PackedDib* a, const PackedDib* b) {
  if (GetDibWidth(a) != GetDibWidth(b) || GetDibHeight(a) != GetDibHeight(b)) return false;
  for (int y = 0; y < GetDibHeight(a); ++y)
    if (memcmp(DibRow(a, y), DibRow(b, y), size_t(GetDibWidth(a)) * 3) != 0) return false;
  return true;
}

TEST(SaveNames, ExtensionFollowsTheFileType) {
  struct Case {
    const char* name;
    int type;
    bool mpo;
    const char* expected;
  } cases[] = {
      {"photo.jpg", SavePng, false, "photo.png"},
      {"photo", SavePng, false, "photo.png"},
      {"photo.JPEG", SaveJpeg, false, "photo.JPEG"},
      {"photo.png", SaveJpeg, false, "photo.jpg"},
      {"photo.tiff", SaveTiff, false, "photo.tiff"},
      {"photo.jpg", SaveJpeg, true, "photo.mpo"},
      {"photo.mpo", SaveJpeg, true, "photo.mpo"},
      {"my.dir/photo", SaveGif, false, "my.dir/photo.gif"},  // a dot of a folder is no extension
      {"a.b.c", SaveStj, false, "a.b.stj"},
      {"x.bmp", SaveJps, false, "x.jps"},
  };
  for (const Case& c : cases) EXPECT_EQ(FollowSaveExtension(c.name, c.type, c.mpo), c.expected) << c.name;
  // A long name is read whole.
  std::string longName(300, 'n');
  EXPECT_EQ(FollowSaveExtension(longName + ".jpg", SaveBmp, false), longName + ".bmp");
}

TEST(SaveNames, TwoFileListIndexes) {
  // saveFileType -> 1-based index of the five-entry list.
  const int expected[] = {1, 2, 1, 1, 3, 4, 5, 1, 1};
  for (int type = 0; type < 9; ++type) EXPECT_EQ(TwoFileFilterIndex(type), expected[type]) << type;
  EXPECT_EQ(TwoFileFilterIndex(100), 1);
  // The third entry is PNG, not JPS.
  const int types[] = {SaveJpeg, SaveBmp, SavePng, SaveTiff, SaveGif};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FileTypeOfTwoFileIndex(i), types[i]);
  auto [left, right] = TwoFileNames("/d/pair.jpg", "_l", "_r");
  EXPECT_EQ(left, "/d/pair_l.jpg");
  EXPECT_EQ(right, "/d/pair_r.jpg");
}

TEST(SaveNames, DatesAndIntervalsAreClamped) {
  struct Case {
    int y, m, d, ey, em, ed;
  } cases[] = {{2011, 2, 31, 2011, 2, 28}, {2012, 2, 31, 2012, 2, 29}, {1999, 0, 0, 2000, 1, 1},
               {2200, 13, 40, 2100, 12, 31}, {2000, 4, 31, 2000, 4, 30}, {2100, 2, 29, 2100, 2, 28}};
  for (Case c : cases) {
    ClampMpoDate(c.y, c.m, c.d);
    EXPECT_EQ(c.y * 10000 + c.m * 100 + c.d, c.ey * 10000 + c.em * 100 + c.ed);
  }
  EXPECT_EQ(ClampedAnimationInterval(0), 10);
  EXPECT_EQ(ClampedAnimationInterval(55), 55);
  EXPECT_EQ(ClampedAnimationInterval(5000), 600);
  EXPECT_EQ(BorderLayoutOfMode(3), 0);
  EXPECT_EQ(BorderLayoutOfMode(6), 1);
  EXPECT_EQ(BorderLayoutOfMode(22), 22);
}

using SaveCommandsTest = SaveFixture;

TEST_F(SaveCommandsTest, JpegIsTheComposedPairAtTheChosenQuality) {
  frame().nQuality = 42;
  Answer("out.jpg", 1);
  commands->Run(2001);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, LoadResString(2508));
  EXPECT_EQ(requests[0].fileName, "pair");
  EXPECT_EQ(requests[0].templateName, "SAVHOPTION");
  EXPECT_EQ(requests[0].filters.size(), 7u);
  // The file is exactly what the encoder makes of the composed pair.
  DibPtr composed = SideBySideOfSlots();
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(composed.get()), 2 * kW, kH);
  std::vector<uint8_t> expected;
  ASSERT_TRUE(EncodeRgbAsJpeg(expected, rgb.get(), 2 * kW, kH, JpegSaveKind::Colour, 42, JpegEncodeParamsOf(shell()), NoProgress()));
  EXPECT_EQ(ReadFileBytes(folder + "out.jpg"), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(pairRecords().stereoPair.left->title, "out.jpg" + LoadResString(2636));
  EXPECT_EQ(pairRecords().stereoPair.right->title, "out.jpg" + LoadResString(2637));
  EXPECT_EQ(pairRecords().stereoPair.left->path, folder + "out.jpg");
  EXPECT_EQ(frame().SaveFolder, folder);
  EXPECT_EQ(frame().imageModified, 0);
  EXPECT_EQ(services.Count("recompose"), 1);
  EXPECT_FALSE(saveState().saveImage);
  EXPECT_TRUE(ui.shown.empty());
}

// The composed save writes the bytes of the whole composed image, whether its
// rows come from the eyes in bands or from the image made whole (border,
// mirror), at a quality or within a size; the dialog meanwhile holds only a
// reduced copy.
TEST_F(SaveCommandsTest, ComposedJpegIsTheWholeImagesBytesWithoutHoldingIt) {
  // Eyes large enough for the dialog's copy to be reduced.
  for (ImageSlot* slot : {&pairRecords().slotRecordA, &pairRecords().slotRecordB})
    slot->image = MakeEye(1000, 120, slot == &pairRecords().slotRecordA ? 0 : 1);
  currentAlignment().alignOffsetX = 3;
  currentAlignment().alignOffsetY = -2;
  struct Case {
    int id, mode, border, mirror, target;
  } cases[] = {{2001, SideBySide, 0, 0, 0},    {2001, ColorAnaglyph, 0, 0, 0}, {2001, InterlacedRows, 0, 0, 0},
               {2001, SideBySide, 1, 0, 0},    {2001, SideBySide, 0, 1, 0},    {2001, ColorAnaglyph, 0, 0, 6000},
               {2109, SideBySide, 0, 0, 0},    {2001, MirrorRight, 0, 0, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    shell().displayMode = c.mode;
    shell().border.ShowBorder = c.border;
    saveState().mirrorLeftOnSave = c.mirror;
    frame().nTgtSize = {c.target ? 1 : 0, c.target};
    frame().nQuality = 77;
    const int mode = c.id == 2109 ? int(FreeViewLeftRightLeft) : c.mode;
    DibPtr whole = ComposeStereoOutput(pairRecords().stereoPair, mode, 3, -2, 0, ComposeParamsOf(shell()));
    ASSERT_TRUE(whole);
    if (c.border)
      whole = AddBorder(NoStatusSink(), whole.get(), BorderLayoutOfMode(mode), shell().border);
    if (c.mirror) whole = MirrorLeftHalf(whole.get());
    const std::string expected = folder + "expected" + std::to_string(n) + ".jpg";
    ASSERT_EQ(c.target ? test::ShowStatusBoxes(SaveDibAsJpegWithinSize(expected, whole.get(), JpegSaveKind::Colour, c.target, JpegEncodeParamsOf(shell()), NoProgress()))
                       : test::ShowStatusBoxes(SaveDibAsJpeg(expected, whole.get(), JpegSaveKind::Colour, 77, JpegEncodeParamsOf(shell()), NoProgress())),
              1);
    const int expectedQuality = lastFittedJpegQuality();
    bool checked = false;
    SaveHost host{services};
    host.ui = &ui;
    host.runSaveDialog = [&](const SaveDialogRequest&) {
      const SaveState& s = saveState();
      EXPECT_FALSE(s.saveImage);
      EXPECT_TRUE(s.saveSource && s.saveSource->reduced);
      if (s.saveSource && s.saveSource->reduced) {
        EXPECT_EQ(s.saveSource->width, GetDibWidth(whole.get()));
        EXPECT_EQ(s.saveSource->height, GetDibHeight(whole.get()));
        EXPECT_LT(GetDibWidth(s.saveSource->reduced.get()), GetDibWidth(whole.get()));
        EXPECT_GE(GetDibWidth(s.saveSource->reduced.get()), kSaveSourceSide);
      }
      checked = true;
      return SaveDialogResult{folder + "out" + std::to_string(n) + ".jpg", 1};
    };
    SaveCommands(std::move(host)).Run(c.id);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_EQ(ReadFileBytes(folder + "out" + std::to_string(n) + ".jpg"), ReadFileBytes(expected));
    if (c.target) EXPECT_EQ(lastFittedJpegQuality(), expectedQuality);
    EXPECT_FALSE(saveState().saveSource);
    ++n;
  }
}

TEST_F(SaveCommandsTest, EveryOneImageTypeReadsBack) {
  struct Case {
    const char* name;
    int filterIndex;
  } cases[] = {{"a.bmp", 2}, {"a.png", 5}, {"a.tif", 6}, {"a.gif", 7}, {"a.jps", 3}};
  for (const Case& c : cases) {
    Answer(c.name, c.filterIndex);
    commands->Run(2001);
    const std::string path = folder + c.name;
    DibPtr back;
    switch (c.filterIndex) {
      case 2: back = LoadBmpAsDib(path, NoProgress()); break;
      case 5: back = LoadPngAsDib(path, DecodeOptionsOf(shell(), NoProgress())); break;
      case 6: back = LoadTiffAsDib(path, DecodeOptionsOf(shell(), NoProgress())); break;
      case 7: back = LoadGifAsDib(path, DecodeOptionsOf(shell(), NoProgress())); break;
      default: back = LoadJpegAsDib(path, nullptr, nullptr, 0, NoProgress()); break;
    }
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(GetDibWidth(back.get()), 2 * kW) << c.name;
    EXPECT_EQ(GetDibHeight(back.get()), kH) << c.name;
    // GIF is always reduced; the others keep full colour with nGensyoku 0.
    EXPECT_EQ(GetDibBitCount(back.get()), c.filterIndex == 7 ? 8 : 24) << c.name;
    if (c.filterIndex == 2) {
      EXPECT_TRUE(SamePixels(back.get(), SideBySideOfSlots().get()));
    }
    EXPECT_EQ(saveState().saveFileType, c.filterIndex - 1);
  }
  // The JPS reopens as the pair.
  ClearImageSlot(pairRecords().slotRecordA);
  ClearImageSlot(pairRecords().slotRecordB);
  AlignmentValues alignment;
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), folder + "a.jps", pairRecords().stereoPair, StereoFileLayout::SideBySide,
                                    0, alignment, ComposeParamsOf(shell()), DecodeOptionsOf(shell(), NoProgress())),
            1);
  EXPECT_EQ(GetDibWidth(pairRecords().stereoPair.right->image.get()), kW);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(SaveCommandsTest, StjIsBuiltFromATemporaryJpegWithoutExif) {
  frame().nSamnail = 1;
  std::filesystem::copy_file(Corpus("jpeg/exif_gps.jpg"), pairRecords().stereoPair.left->path);
  Answer("phone.stj", 4);
  commands->Run(2001);
  const std::string bytes = ReadFileBytes(folder + "phone.stj");
  ASSERT_GT(bytes.size(), 43u);
  EXPECT_EQ(bytes.find("Exif"), std::string::npos);
  AlignmentValues alignment;
  ClearImageSlot(pairRecords().slotRecordA);
  ClearImageSlot(pairRecords().slotRecordB);
  ASSERT_EQ(LoadStereoPairIntoSlots(NoStatusSink(), folder + "phone.stj", pairRecords().stereoPair,
                                    StereoFileLayout::SideBySide, 0, alignment, ComposeParamsOf(shell()), DecodeOptionsOf(shell(), NoProgress())),
            1);
  EXPECT_EQ(GetDibHeight(pairRecords().stereoPair.left->image.get()), kH);
  DibPtr jpeg = LoadJpegAsDib(folder + "phone.stj", nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(GetDibWidth(jpeg.get()), 2 * kW);
  // No scratch file is left behind.
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SaveCommandsTest, ExifOfTheLeftSourceIsCopiedWhenAsked) {
  std::filesystem::copy_file(Corpus("jpeg/exif_gps.jpg"), pairRecords().stereoPair.left->path);
  const std::string sourceModel = ExiftoolTag(pairRecords().stereoPair.left->path, "Model");
  ASSERT_FALSE(sourceModel.empty());
  Answer("without.jpg", 1);
  commands->Run(2001);
  EXPECT_EQ(ExiftoolTag(folder + "without.jpg", "Model"), "");
  // A save makes the saved file the eyes' file; go back to the source.
  EXPECT_EQ(pairRecords().stereoPair.left->path, folder + "without.jpg");
  pairRecords().stereoPair.left->path = folder + "src_l.jpg";
  frame().nSamnail = 1;
  Answer("with.jpg", 1);
  commands->Run(2001);
  EXPECT_EQ(ExiftoolTag(folder + "with.jpg", "Model"), sourceModel);
  pairRecords().stereoPair.left->path = folder + "src_l.jpg";
  // Saving over the left source itself still keeps its Exif.
  dialogAnswers.push_back({pairRecords().stereoPair.left->path, 1});
  const std::string source = pairRecords().stereoPair.left->path;
  commands->Run(2001);
  EXPECT_EQ(ExiftoolTag(source, "Model"), sourceModel);
  EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(SaveCommandsTest, CancelFreesTheImageAndChangesNothing) {
  frame().imageModified = 1;
  commands->Run(2001);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_FALSE(saveState().saveImage);
  EXPECT_EQ(frame().imageModified, 1);
  EXPECT_EQ(pairRecords().stereoPair.left->path, folder + "src_l.jpg");
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SaveCommandsTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  WriteFileBytes(folder + "full.bmp", "old content");
  for (int filterIndex : {2, 1}) {
    ui.shown.clear();
    ui.answers = {platform::IDYES};  // replace the old file
    Answer("full.bmp", filterIndex);
    frame().imageModified = 1;
    {
      FileSizeLimit diskFull(400);  // less than a JPEG's tables
      ASSERT_TRUE(diskFull.active());
      commands->Run(2001);
    }
    EXPECT_EQ(ReadFileBytes(folder + "full.bmp"), "old content");
    // The writer's cause, about the file chosen (never its temporary file).
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back(), LoadResString(2509) + "\n« " + folder + "full.bmp » : le fichier est trop grand.");
    EXPECT_EQ(frame().imageModified, 1);
  }
}

// A place the door refuses is said with the door's reason, in one box, before
// anything is encoded; what stands there stays as it was.
TEST_F(SaveCommandsTest, ASaveTheDoorRefusesSaysWhy) {
  ASSERT_EQ(MakeFifo(folder + "fifo.jpg"), folder + "fifo.jpg");
  std::filesystem::create_directories(folder + "taken.png");
  std::filesystem::create_directories(folder + "locked");
  UnwritableFolder locked(folder + "locked");
  struct Case {
    const char* name;
    int filterIndex;
    std::string reason;
  } cases[] = {
      {"fifo.jpg", 1, " n'est pas un fichier ordinaire."},
      {"taken.png", 5, " n'est pas un fichier ordinaire."},
      {"missing/folder.png", 5, " : fichier ou dossier introuvable."},
      {"locked/x.jpg", 1, " : accès refusé."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name).rfind("locked", 0) == 0 && !locked.ok()) continue;
    ui.shown.clear();
    Answer(c.name, c.filterIndex);
    commands->Run(2001);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], LoadResString(2509) + "\n« " + folder + c.name + " »" + c.reason);
  }
  EXPECT_TRUE(boxes.shown().empty()) << "no second box from the writer";
  EXPECT_TRUE(std::filesystem::is_fifo(folder + "fifo.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "taken.png"));
}

TEST_F(SaveCommandsTest, NamesAsLongAsTheFileSystemAllowsSave) {
  for (size_t length : {248u, 255u}) {
    const std::string name = std::string(length - 4, 'k') + ".bmp";
    WriteFileBytes(folder + name, "old content");
    ui.shown.clear();
    ui.answers = {platform::IDYES};
    Answer(name, 2);
    commands->Run(2001);
    EXPECT_EQ(ui.shown, std::vector<std::string>{ReplaceExistingText(folder + name)}) << "the question alone";
    DibPtr back = LoadBmpAsDib(folder + name, NoProgress());
    ASSERT_TRUE(back) << length;
    EXPECT_EQ(GetDibWidth(back.get()), 2 * kW);
  }
}

TEST_F(SaveCommandsTest, TwoFilesReplaceTheOldOnesOnlyWhenBothAreWritten) {
  // A flat left eye and a noisy right one: only the left fits the nearly full disk.
  PairRecords& records = pairRecords();
  records.slotRecordA.image = CreateDib(kW, kH, 24);
  uint32_t seed = 7;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < 3 * kW; ++x) DibRow(records.slotRecordB.image.get(), y)[x] = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  frame().nQuality = 100;
  for (int filterIndex : {3, 1}) {
    SCOPED_TRACE(filterIndex);
    const std::string ext = filterIndex == 3 ? ".png" : ".jpg";
    const std::string left = folder + "n_l" + ext, right = folder + "n_r" + ext;
    WriteFileBytes(left, "old left");
    WriteFileBytes(right, "old right");
    ui.shown.clear();
    ui.answers = {platform::IDOK, platform::IDOK};
    Answer("n" + ext, filterIndex);
    {
      FileSizeLimit diskFull(1500);
      ASSERT_TRUE(diskFull.active());
      commands->Run(2105);
    }
    EXPECT_EQ(ReadFileBytes(left), "old left");
    EXPECT_EQ(ReadFileBytes(right), "old right");
    // Only the noisy right eye passes the limit: the box names it and the cause.
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_EQ(ui.shown.back(), LoadResString(2509) + "\n« " + right + " » : le fichier est trop grand.");

    ui.answers = {platform::IDOK, platform::IDOK};
    Answer("n" + ext, filterIndex);
    commands->Run(2105);
    EXPECT_NE(ReadFileBytes(left), "old left");
    EXPECT_NE(ReadFileBytes(right), "old right");
    EXPECT_EQ(records.stereoPair.right->path, right);
  }
  // Nothing but the saved files stays in the folder.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 4);
}

// A pair whose right file cannot land at the last moment (another file put
// at its name) names the right file in the box, with the door's reason.
TEST_F(SaveCommandsTest, APairThatFailsOnItsRightFileNamesIt) {
  const std::string left = folder + "p_l.png", right = folder + "p_r.png";
  test::LandingSeamScope seam([&](const std::string& to) {
    if (to == right) WriteFileBytes(right, "another program's");
  });
  Answer("p.png", 3);
  commands->Run(2105);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.captions[0], right);
  EXPECT_NE(ui.shown[0].find("« " + right + " »"), std::string::npos) << ui.shown[0];
  EXPECT_EQ(ReadFileBytes(right), "another program's");
  EXPECT_FALSE(std::filesystem::exists(left)) << "the pair lands whole or not at all";
}

// Every save asks about the file at its name through the door, before
// anything is made, and a Yes replaces only the file asked about: one that
// another program puts at the name while the question is on screen stays,
// the save says so, and nothing of it lands (not the other eye either).
TEST_F(SaveCommandsTest, AYesReplacesOnlyTheFileAskedAbout) {
  struct Case {
    int command;
    const char* chosen;
    int filterIndex;
    const char* asked;  // the existing file
    const char* other;  // the set's other file, or null
  } cases[] = {
      {2001, "one.jpg", 1, "one.jpg", nullptr},  {2001, "one.png", 5, "one.png", nullptr},
      {2229, "anim.gif", 1, "anim.gif", nullptr}, {2105, "two.png", 3, "two_l.png", "two_r.png"},
      {2105, "two.png", 3, "two_r.png", "two_l.png"}, {2108, "three.mpo", 1, "three.mpo", nullptr},
  };
  for (const Case& c : cases) {
    for (bool swapped : {true, false}) {
      SCOPED_TRACE(std::string(c.asked) + (swapped ? " swapped" : " kept"));
      const std::string asked = folder + c.asked;
      const bool oneImage = c.command == 2001 || c.command == 2229;
      const std::string question =
          oneImage ? "Le fichier " + std::string(c.asked) + " existe déjà\nVoulez-vous l'écraser ?" : LoadResString(2512);
      WriteFileBytes(asked, "the user's");
      ui.shown.clear();
      ui.captions.clear();
      ui.answers = {oneImage ? platform::IDYES : platform::IDOK};
      ui.whileShown = [&](const std::string& text, const std::string&) {
        if (!swapped || text != question) return;
        std::filesystem::remove(asked);
        WriteFileBytes(asked, "another program's");
      };
      Answer(c.chosen, c.filterIndex);
      commands->Run(c.command);
      ui.whileShown = nullptr;
      ASSERT_FALSE(ui.shown.empty());
      EXPECT_EQ(ui.shown[0], question);
      EXPECT_EQ(ui.captions[0], c.command == 2001 ? LoadResString(2508) : c.command == 2229 ? LoadResString(2833) : asked);
      if (swapped) {
        EXPECT_EQ(ReadFileBytes(asked), "another program's");
        ASSERT_EQ(ui.shown.size(), 2u);
        EXPECT_EQ(ui.shown[1], LoadResString(2509) + "\n« " + asked + " » existe déjà et n'a pas été remplacé.");
        if (c.other) EXPECT_FALSE(std::filesystem::exists(folder + c.other)) << "the pair lands whole or not at all";
      } else {
        EXPECT_EQ(ui.shown.size(), 1u);
        EXPECT_NE(ReadFileBytes(asked), "the user's");
        EXPECT_GT(ReadFileBytes(asked).size(), 20u);
      }
      EXPECT_TRUE(DoorLeftovers(folder).empty());
      std::filesystem::remove(asked);
      if (c.other) std::filesystem::remove(folder + c.other);
    }
  }
}

// A No to the one-image question opens the dialog again on that name, as the
// dialog's own question did; the file stays as it was.
TEST_F(SaveCommandsTest, ANoToTheOneImageQuestionGoesBackToTheDialog) {
  WriteFileBytes(folder + "kept.jpg", "the user's");
  ui.answers = {platform::IDNO};
  Answer("kept.jpg", 1);
  Answer("other.png", 5);
  commands->Run(2001);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].fileName, "kept.jpg");
  EXPECT_EQ(requests[1].filterIndex, 1);
  EXPECT_EQ(ReadFileBytes(folder + "kept.jpg"), "the user's");
  EXPECT_TRUE(LoadPngAsDib(folder + "other.png", DecodeOptionsOf(shell(), NoProgress())));
  EXPECT_EQ(ui.shown.size(), 1u);
}

// The pair and MPO saves ask nothing about what no file may replace (a FIFO,
// a folder): the door's reason is said and nothing is written.
TEST_F(SaveCommandsTest, PairAndMpoAskNothingAboutWhatNoFileMayReplace) {
  ASSERT_FALSE(MakeFifo(folder + "f_l.bmp").empty());
  std::filesystem::create_directories(folder + "g_r.png");
  std::filesystem::create_directories(folder + "d.mpo");
  ASSERT_FALSE(MakeFifo(folder + "e.mpo").empty());
  struct Case {
    int command;
    const char* chosen;
    int filterIndex;
    const char* refused;
  } cases[] = {{2105, "f.bmp", 2, "f_l.bmp"}, {2105, "g.png", 3, "g_r.png"}, {2108, "d.mpo", 1, "d.mpo"},
               {2108, "e.mpo", 1, "e.mpo"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    ui.shown.clear();
    ui.answers = {platform::IDOK, platform::IDOK};
    Answer(c.chosen, c.filterIndex);
    commands->Run(c.command);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], LoadResString(2509) + "\n« " + folder + c.refused + " » n'est pas un fichier ordinaire.");
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "f_r.bmp"));
  EXPECT_FALSE(std::filesystem::exists(folder + "g_l.png"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder + "f_l.bmp"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "d.mpo"));
}

TEST_F(SaveCommandsTest, FreeViewAndBorders) {
  Answer("lrl.bmp", 2);
  commands->Run(2109);
  DibPtr back = LoadBmpAsDib(folder + "lrl.bmp", NoProgress());
  ASSERT_TRUE(back);
  EXPECT_EQ(GetDibWidth(back.get()), 3 * kW);
  shell().border.ShowBorder = 1;
  Answer("bordered.bmp", 2);
  commands->Run(2001);
  back = LoadBmpAsDib(folder + "bordered.bmp", NoProgress());
  ASSERT_TRUE(back);
  EXPECT_GT(GetDibWidth(back.get()), 2 * kW);
  EXPECT_GT(GetDibHeight(back.get()), kH);
}

TEST_F(SaveCommandsTest, TwoFilesGetTheLetterSuffixes) {
  frame().Leftname = "-L";
  frame().Rightname = "-R";
  Answer("eyes.png", 3);
  commands->Run(2105);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, LoadResString(2511));
  EXPECT_EQ(requests[0].filters.size(), 5u);
  EXPECT_EQ(saveState().saveFileType, SavePng);
  DibPtr left = LoadPngAsDib(folder + "eyes-L.png", DecodeOptionsOf(shell(), NoProgress())), right = LoadPngAsDib(folder + "eyes-R.png", DecodeOptionsOf(shell(), NoProgress()));
  ASSERT_TRUE(left && right);
  EXPECT_TRUE(SamePixels(left.get(), pairRecords().slotRecordA.image.get()));
  EXPECT_TRUE(SamePixels(right.get(), pairRecords().slotRecordB.image.get()));
  EXPECT_EQ(pairRecords().stereoPair.left->path, folder + "eyes-L.png");
  EXPECT_EQ(pairRecords().stereoPair.right->title, "eyes-R.png");
  // The next two-file dialog starts on PNG.
  commands->Run(2105);
  EXPECT_EQ(requests[1].filterIndex, 3);
}

// Letters that give both eyes one name would write the right eye over the
// left one: the save is refused with a word, and the letters are not kept
// (those before the dialog come back, or the usual ones).
TEST_F(SaveCommandsTest, EqualLettersForBothEyesAreRefusedAndNotKept) {
  struct Case {
    const char *typedLeft, *typedRight, *before[2], *after[2];
  } cases[] = {{"_l", "_l", {"-L", "-R"}, {"-L", "-R"}},
               {"", "", {"_l", "_r"}, {"_l", "_r"}},
               {"x", "x", {"x", "x"}, {"_l", "_r"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typedLeft) + "|" + c.typedRight);
    frame().Leftname = c.before[0];
    frame().Rightname = c.before[1];
    ui.shown.clear();
    // The dialog writes the typed letters as it closes.
    dialogAnswers.clear();
    SaveHost host{services};
    host.ui = &ui;
    host.runSaveDialog = [&](const SaveDialogRequest&) {
      frame().Leftname = c.typedLeft;
      frame().Rightname = c.typedRight;
      WriteSettingString("Leftname", c.typedLeft);
      WriteSettingString("Rightname", c.typedRight);
      return SaveDialogResult{folder + "same.png", 3};
    };
    SaveCommands own(std::move(host));
    own.Run(2105);
    const std::string one = folder + "same" + c.typedLeft + ".png";
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], SameEyeNameText(one));
    EXPECT_FALSE(std::filesystem::exists(one));
    EXPECT_EQ(frame().Leftname, c.after[0]);
    EXPECT_EQ(frame().Rightname, c.after[1]);
    std::string stored;
    ReadSettingString("Rightname", stored);
    EXPECT_EQ(stored, c.after[1]);
  }
  // Left with Cancel, the dialog's equal letters are not kept either.
  frame().Leftname = "-L";
  frame().Rightname = "-R";
  ui.shown.clear();
  SaveHost host{services};
  host.ui = &ui;
  host.runSaveDialog = [&](const SaveDialogRequest&) {
    frame().Leftname = frame().Rightname = "_l";
    return SaveDialogResult{};
  };
  SaveCommands cancelled(std::move(host));
  cancelled.Run(2105);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(frame().Leftname, "-L");
  EXPECT_EQ(frame().Rightname, "-R");
}

// Letters with a folder separator or a control character would send an eye
// into another folder or cut its name: the save is refused with a word,
// nothing is written, and the letters before the dialog come back.
TEST_F(SaveCommandsTest, LettersThatLeaveTheFolderAreRefusedAndNotKept) {
  // "eyes_l/x.png" would be the left eye in another folder.
  std::filesystem::create_directories(folder + "eyes_l");
  const std::string cases[][2] = {{"_l/x", "_r"},
                                  {"_l", "_r/../../x"},
                                  {"..\\x", "_r"},
                                  {std::string("_l\0x", 4), "_r"},
                                  {"_l", "\n"}};
  for (const auto& typed : cases) {
    SCOPED_TRACE(typed[0] + "|" + typed[1]);
    frame().Leftname = "-L";
    frame().Rightname = "-R";
    WriteSettingString("Leftname", "-L");
    WriteSettingString("Rightname", "-R");
    ui.shown.clear();
    SaveHost host{services};
    host.ui = &ui;
    host.runSaveDialog = [&](const SaveDialogRequest&) {
      frame().Leftname = typed[0];
      frame().Rightname = typed[1];
      return SaveDialogResult{folder + "eyes.png", 3};
    };
    SaveCommands own(std::move(host));
    own.Run(2105);
    const std::string& bad = EyeLettersStayInFolder(typed[0]) ? typed[1] : typed[0];
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], EyeLettersOutsideFolderText(bad));
    EXPECT_TRUE(std::filesystem::is_empty(folder + "eyes_l"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".png") << entry.path();
    EXPECT_EQ(frame().Leftname, "-L");
    EXPECT_EQ(frame().Rightname, "-R");
    std::string stored;
    ReadSettingString("Leftname", stored);
    EXPECT_EQ(stored, "-L");
  }
  // Left with Cancel, such letters are not kept either.
  SaveHost host{services};
  host.ui = &ui;
  ui.shown.clear();
  host.runSaveDialog = [&](const SaveDialogRequest&) {
    frame().Rightname = "../_r";
    return SaveDialogResult{};
  };
  SaveCommands cancelled(std::move(host));
  cancelled.Run(2105);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(frame().Rightname, "-R");
}

TEST_F(SaveCommandsTest, MirrorBottomSavesTopAndBottomHalves) {
  shell().displayMode = MirrorBottom;
  Answer("ab.bmp", 2);
  commands->Run(2105);
  DibPtr top = LoadBmpAsDib(folder + "ab_l.bmp", NoProgress()), bottom = LoadBmpAsDib(folder + "ab_r.bmp", NoProgress());
  ASSERT_TRUE(top && bottom);
  EXPECT_EQ(GetDibWidth(top.get()), kW);
  EXPECT_EQ(GetDibHeight(top.get()), kH);
  EXPECT_TRUE(SamePixels(top.get(), pairRecords().slotRecordA.image.get()));
}

// Each eye is written as the half of the whole composition (mirrored,
// shifted, wrapped, bordered) that it always was, though it is now made alone.
TEST_F(SaveCommandsTest, TwoFilesAreTheHalvesOfTheComposedPair) {
  int n = 0;
  for (int offset : {3, 0})  // without an offset an unmirrored eye is encoded from its slot as it is
  for (int mode : {int(SideBySide), int(MirrorRight), int(MirrorLeft), int(MirrorBoth), int(MirrorBottom)})
    for (int mirrorLeft : {0, 1})
      for (int wrap : {0, 1})
        for (int border : {0, 1}) {
          SCOPED_TRACE(testing::Message() << "offset " << offset << " mode " << mode << " mirrorLeft " << mirrorLeft
                                          << " wrap " << wrap << " border " << border);
          currentAlignment().alignOffsetX = offset;
          currentAlignment().alignOffsetY = -offset;
          shell().displayMode = mode;
          shell().panoramaMode = wrap;
          shell().border.ShowBorder = border;
          saveState().mirrorLeftOnSave = mirrorLeft;
          DibPtr whole = ComposeStereoOutput(pairRecords().stereoPair, mode, offset, -offset, wrap, ComposeParamsOf(shell()));
          ASSERT_TRUE(whole);
          if (mirrorLeft) whole = MirrorLeftHalf(whole.get());
          const int W = GetDibWidth(whole.get()), H = GetDibHeight(whole.get());
          DibPtr expected[2];
          if (mode == MirrorBottom) {
            expected[0] = CropDib(NoStatusSink(), whole.get(), 0, 0, W, H / 2);
            expected[1] = CropDib(NoStatusSink(), whole.get(), 0, H / 2, W, H / 2 * 2);
          } else {
            expected[0] = CropDib(NoStatusSink(), whole.get(), 0, 0, W / 2, H);
            expected[1] = CropDib(NoStatusSink(), whole.get(), W / 2, 0, W, H);
          }
          if (border)
            for (DibPtr& eye : expected) eye = AddBorder(NoStatusSink(), eye.get(), BorderSingle, shell().border);
          const std::string name = "h" + std::to_string(n++);
          // BMP for the pixels, and a JPEG whose bytes are those of the expected eye.
          Answer(name + ".bmp", 2);
          commands->Run(2105);
          Answer(name + ".jpg", 1);
          commands->Run(2105);
          ASSERT_TRUE(ui.shown.empty()) << ui.shown.front();
          for (int i = 0; i < 2; ++i) {
            const std::string eye = folder + name + (i ? "_r" : "_l");
            DibPtr back = LoadBmpAsDib(eye + ".bmp", NoProgress());
            ASSERT_TRUE(back && expected[i]);
            EXPECT_TRUE(SamePixels(back.get(), expected[i].get())) << i;
            ASSERT_EQ(test::ShowStatusBoxes(SaveDibAsJpeg(eye + ".ref.jpg", expected[i].get(), JpegSaveKind::Colour,
                                    frame().nQuality, JpegEncodeParamsOf(shell()), NoProgress())), 1);
            EXPECT_EQ(ReadFileBytes(eye + ".jpg"), ReadFileBytes(eye + ".ref.jpg")) << i;
          }
        }
}

TEST_F(SaveCommandsTest, TwoFilesAskForEachExistingFile) {
  WriteFileBytes(folder + "p_l.bmp", "old left");
  WriteFileBytes(folder + "p_r.bmp", "old right");
  ui.answers = {platform::IDOK, platform::IDCANCEL};
  Answer("p.bmp", 2);
  commands->Run(2105);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[0], LoadResString(2512));
  EXPECT_EQ(ReadFileBytes(folder + "p_l.bmp"), "old left");
  EXPECT_EQ(ReadFileBytes(folder + "p_r.bmp"), "old right");
  ui.shown.clear();
  ui.answers = {platform::IDOK, platform::IDOK};
  Answer("p.bmp", 2);
  commands->Run(2105);
  EXPECT_EQ(ui.shown.size(), 2u);
  EXPECT_TRUE(LoadBmpAsDib(folder + "p_r.bmp", NoProgress()));
}

TEST_F(SaveCommandsTest, TwoJpegsCarryEachSourcesExif) {
  std::filesystem::copy_file(Corpus("jpeg/exif_gps.jpg"), pairRecords().stereoPair.left->path);
  frame().nSamnail = 1;
  Answer("cam.jpg", 1);
  commands->Run(2105);
  EXPECT_FALSE(ExiftoolTag(folder + "cam_l.jpg", "Model").empty());
  EXPECT_FALSE(ExiftoolTag(folder + "cam_r.jpg", "ExifVersion").empty());
  DibPtr left = LoadJpegAsDib(folder + "cam_l.jpg", nullptr, nullptr, 0, NoProgress());
  ASSERT_TRUE(left);
  EXPECT_EQ(GetDibWidth(left.get()), kW);
}

TEST_F(SaveCommandsTest, MpoOpensInExiftoolAndRestoresTheSampling) {
  shell().jpegSampling = 0;
  commands->Run(2108);  // cancelled
  EXPECT_EQ(shell().jpegSampling, 0);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].templateName, "SAVMPOPTION");
  Answer("pair.mpo", 1);
  commands->Run(2108);
  EXPECT_EQ(shell().jpegSampling, 0);
  EXPECT_EQ(ExiftoolTag(folder + "pair.mpo", "NumberOfImages"), "2");
  EXPECT_EQ(pairRecords().stereoPair.left->path, folder + "pair.mpo");
  // Replacing an existing MPO needs the user's yes.
  const std::string before = ReadFileBytes(folder + "pair.mpo");
  ui.answers = {platform::IDCANCEL};
  Answer("pair.mpo", 1);
  pairRecords().slotRecordA.image = MakeEye(kW, kH, 5);
  commands->Run(2108);
  EXPECT_EQ(ReadFileBytes(folder + "pair.mpo"), before);
  EXPECT_EQ(shell().jpegSampling, 0);
  EXPECT_TRUE(TempFolderIsEmpty());
}

// The MPO holds the eyes at the chosen quality with full chroma, or within
// the chosen size, or encoded a second time at 80 as mpoRecompress 1 asks;
// each eye is made in memory and the file written once.
TEST_F(SaveCommandsTest, MpoHoldsEachEyeAsSavedAlone) {
  const std::string sources[2] = {pairRecords().stereoPair.left->path, pairRecords().stereoPair.right->path};
  for (const std::string& source : sources) std::filesystem::copy_file(Corpus("jpeg/exif_gps.jpg"), source);
  frame().nQuality = 88;
  struct Case {
    int offsetX, mirrorLeft, copyExif, target = 0, recompress = 0;
  } cases[] = {{0, 0, 0}, {4, 1, 0}, {0, 0, 1}, {0, 0, 0, 9000}, {0, 0, 1, 0, 1}, {0, 0, 0, 9000, 1}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    currentAlignment().alignOffsetX = c.offsetX;
    saveState().mirrorLeftOnSave = c.mirrorLeft;
    frame().nSamnail = c.copyExif;
    frame().nTgtSize = {c.target ? 1 : 0, c.target};
    runFlags().mpoRecompress = c.recompress;
    // A save makes the pair the saved file's: each case starts from the sources.
    pairRecords().stereoPair.left->path = sources[0];
    pairRecords().stereoPair.right->path = sources[1];
    const std::string name = "m" + std::to_string(n++) + ".mpo";
    Answer(name, 1);
    commands->Run(2108);
    ASSERT_TRUE(ui.shown.empty()) << ui.shown.front();
    EXPECT_EQ(ExiftoolTag(folder + name, "NumberOfImages"), "2");
    // A second encoding keeps no source's Exif: the eye template's.
    EXPECT_EQ(ExiftoolTag(folder + name, "Model"), c.copyExif && !c.recompress ? "XXX-XXX" : "FinePix REAL 3D W1");
    // Each half decodes as the eye alone encoded the same way.
    DibPtr opened = OpenMpoAsSideBySide(NoStatusSink(), folder + name, nullptr, NoProgress());
    ASSERT_TRUE(opened);
    shell().jpegSampling = 2;
    for (int i = 0; i < 2; ++i) {
      DibPtr eye = ComposeSavedEye(pairRecords().stereoPair, SideBySide, c.offsetX, 0, 0, c.mirrorLeft, i, ComposeParamsOf(shell()));
      ASSERT_TRUE(eye);
      std::vector<uint8_t> bytes;
      const JpegEncodeParams jpeg = JpegEncodeParamsOf(shell());
      ASSERT_TRUE(c.target ? EncodeDibAsJpegWithinSize(bytes, eye.get(), JpegSaveKind::Colour, c.target, jpeg, NoProgress())
                           : EncodeDibAsJpeg(bytes, eye.get(), JpegSaveKind::Colour, 88, jpeg, NoProgress()));
      DibPtr expected = LoadJpegMemoryAsDib(bytes.data(), bytes.size(), nullptr, nullptr, 0, NoProgress());
      if (c.recompress) {
        ASSERT_TRUE(EncodeDibAsJpeg(bytes, expected.get(), JpegSaveKind::Colour, 80, jpeg, NoProgress()));
        expected = LoadJpegMemoryAsDib(bytes.data(), bytes.size(), nullptr, nullptr, 0, NoProgress());
      }
      const int w = GetDibWidth(expected.get());
      ASSERT_EQ(GetDibWidth(opened.get()), 2 * w);
      DibPtr half = CropDib(NoStatusSink(), opened.get(), i * w, 0, (i + 1) * w, GetDibHeight(opened.get()));
      EXPECT_TRUE(SamePixels(half.get(), expected.get())) << i;
    }
    shell().jpegSampling = 0;
    EXPECT_TRUE(TempFolderIsEmpty());
  }
  runFlags().mpoRecompress = 0;
  frame().nTgtSize = {0, 0};
}

TEST_F(SaveCommandsTest, AnimatedGifHasTwoFramesOfOneEye) {
  Answer("anim.gif", 1);
  commands->Run(2229);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].fileName, "pair.gif");
  EXPECT_EQ(requests[0].templateName, "SAVANIOPTION");
  int error = 0;
  GifFileType* gif = DGifOpenFileName((folder + "anim.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 2);
  EXPECT_EQ(gif->SWidth, kW);
  EXPECT_EQ(gif->SHeight, kH);
  DGifCloseFile(gif, &error);
  EXPECT_FALSE(saveState().reducedSaveImage);
}

// A key press during the reduction offers to stop; a reduction the user
// stopped writes nothing and adds no failure message.
TEST_F(SaveCommandsTest, AReductionTheUserStopsSavesNothingAndSaysNoMore) {
  int window = 0;
  shell().mainWindow = reinterpret_cast<WindowRef>(&window);
  // The reduction's own status text goes to the frame's status bar, which
  // shows its text from before again once the reduction is over.
  struct StatusToUi : platform::TitleStatusSink {
    explicit StatusToUi(test::ScriptedUi& ui) : ui(ui) {}
    void SetWindowTitle(WindowRef, const std::string&) override {}
    void SetStatusText(WindowRef, int part, const std::string& text) override { ui.SetStatusText(part, text); }
    test::ScriptedUi& ui;
  } statusToUi(ui);
  platform::TitleStatusSink* previous = platform::SetTitleStatusSink(&statusToUi);
  ui.status[0] = "pair.jpg";
  platform::SetReductionInputProbe([](WindowRef) { return true; });
  boxes.Answer(platform::IDYES);
  Answer("stopped.gif", 7);
  commands->Run(2001);
  platform::SetReductionInputProbe(nullptr);
  platform::SetTitleStatusSink(previous);
  EXPECT_EQ(ui.status[0], "pair.jpg");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, LoadResString(2734));
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(folder + "stopped.gif"));
  // Answered No, the same save goes on and writes the file.
  int presses = 1;  // the probe is copied for each question: count outside it
  platform::SetReductionInputProbe([&presses](WindowRef) { return presses-- > 0; });
  boxes.Answer(platform::IDNO);
  Answer("kept.gif", 7);
  commands->Run(2001);
  platform::SetReductionInputProbe(nullptr);
  EXPECT_EQ(boxes.shown().size(), 2u);
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(std::filesystem::exists(folder + "kept.gif"));
}

TEST_F(SaveCommandsTest, ClipboardGetsTheComposedImage) {
  commands->Run(2055);
  ASSERT_TRUE(clipboard);
  EXPECT_TRUE(SamePixels(clipboard.get(), SideBySideOfSlots().get()));
  pairRecords().slotRecordB.image = MakeEye(kW + 2, kH, 1);  // eyes of different sizes compose nothing
  commands->Run(2055);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0], LoadResString(2513));
}

TEST_F(SaveCommandsTest, PhoneImageIsOfferedAsStj) {
  Answer("phone.stj", 4);
  commands->Run(2118);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].filterIndex, 4);
  EXPECT_EQ(requests[0].title, LoadResString(2507));
  EXPECT_TRUE(std::filesystem::exists(folder + "phone.stj"));
}

}  // namespace
}  // namespace lentiva::test
