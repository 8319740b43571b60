// The open dialogs: the file-type question, the hooked dialog host with its
// saved size, the preview panel's texts, kinds and pair selection, and the
// orientation buttons' safe rewrite of the JPEG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <filesystem>
#include <tuple>
#include <sys/stat.h>

#include "core/settings.h"
#include "platform/settings_store.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "shell/files/file_dialog_host.h"
#include "shell/files/file_type_dialog.h"
#include "shell/files/open_dialog_hooks.h"
#include "shell/base/command_table.h"
#include "shell/base/frame_state.h"
#include "shell/state/edit_state.h"
#include "shell/state/shell_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Checks the open dialogs and their helpers by finding controls through their number as object
// name, clicking them and reading the state they change. Select stands in for picking a file in
// the panel, and the panel can stand alone or sit inside a FileDialogHost. Choices go straight
// into shared state such as the input layout and the overlay switches, while the preview switch is
// stored by Close and the dialog size when the dialog ends. Tests therefore set that state
// beforehand and in places restore it. Here each button's layout is its number minus 2981, so 2986
// gives 5; Esc gives 0, the same as button 2981.
TEST(FileTypeDialog, ButtonsGiveTheirLayoutAndEscGivesSideBySide) {
  for (auto [id, layout] : {std::pair{2981, 0}, {2984, 3}, {2986, 5}, {2989, 8}, {2990, 9}}) {
    FileTypeDialog dialog;
    dialog.findChild<QPushButton*>(QString::number(id))->click();
    EXPECT_EQ(dialog.layout(), layout);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_FALSE((FileTypeDialog().findChild<QPushButton*>("2985"))) << "no SIS button here";
  FileTypeDialog dialog;
  dialog.reject();  // Esc
  EXPECT_EQ(dialog.layout(), 0);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Format Image Stéréo"));
}

TEST(OpenDialogHooks, PreviewKindsTextsAndSizes) {
  // One plug-in entry can list several extensions separated by semicolons; "/a/b.PCT" must match
  // the second one regardless of case.
  const std::vector<std::string> plugins{"pic;pct"};
  // A path and the preview kind expected for it. STJ and MPO share kind 3 with JPEG, and an
  // unknown extension or a name with no extension at all gives 10.
  struct Case {
    const char* path;
    int kind;
  } cases[] = {{"/a/b.jps", 1}, {"/a/b.DAS", 2}, {"/a/b.ios", 2}, {"/a/b.jpeg", 3}, {"/a/b.stj", 3},
               {"/a/b.mpo", 3}, {"/a/b.bmp", 4}, {"/a/b.bmi", 5},  {"/a/b.tiff", 6}, {"/a/b.gif", 7},
               {"/a/b.png", 8}, {"/a/b.PCT", 9}, {"/a/b.xyz", 10}, {"ab", 10}};
  for (const Case& c : cases) EXPECT_EQ(PreviewKindOf(c.path, plugins), c.kind) << c.path;
  // The kind alone does not settle the text: a JPEG of kind 3 is called "Jpeg File" elsewhere,
  // while the .mpo extension changes the name.
  EXPECT_EQ(PreviewTypeName(3, "/x.mpo"), "MPO File");
  EXPECT_EQ(PreviewTypeName(5, "/x.bmi"), "BMP Interlaced File");
  // A kind outside the known range gets the plug-in name instead of an error.
  EXPECT_EQ(PreviewTypeName(42, "/x"), "Susie plug-in File");
  // The arguments are the picture's own size, the size of the preview and the bits per pixel. A
  // width of 0 falls back to the preview size, and -1 leaves the size out of the line.
  EXPECT_EQ(PreviewSizeLine(4000, 3000, 160, 120, 24), "Image Taille:4000x3000  couleurs:Pleines couleurs ");
  EXPECT_EQ(PreviewSizeLine(0, 3000, 160, 120, 8), "Image Taille:160x120  couleurs:256 couleurs ");
  EXPECT_EQ(PreviewSizeLine(-1, 3000, 160, 120, 1), "couleurs :2 couleurs ");
  // The longer side is brought down to 160: 4000x3000 becomes 160x120, and 100x300 becomes 53
  // wide, from 100 * 160 / 300. A picture that already fits, such as 100x90, is not enlarged.
  EXPECT_EQ(PreviewShownSize(4000, 3000).width, 160);
  EXPECT_EQ(PreviewShownSize(4000, 3000).height, 120);
  EXPECT_EQ(PreviewShownSize(100, 300).width, 53);
  EXPECT_EQ(PreviewShownSize(100, 90).width, 100);
}

TEST(OpenDialogHooks, OrientationButtons) {
  EXPECT_EQ(OrientationOfButton(1260, false), 8);
  EXPECT_EQ(OrientationOfButton(1261, false), 1);
  EXPECT_EQ(OrientationOfButton(1262, false), 6);
  EXPECT_EQ(OrientationOfButton(1263, false), 3);
  EXPECT_EQ(OrientationOfButton(1262, true), 7);
  EXPECT_EQ(OrientationOfButton(1261, true), 2);
  // Four buttons and the mirror switch make eight combinations, one for each Exif orientation.
  // Going from orientation to button and back must return the same value for all of them.
  for (int o = 1; o <= 8; ++o)
    EXPECT_EQ(OrientationOfButton(RotationButtonOf(o), IsMirroredOrientation(o)), o) << o;
}

TEST(OpenDialogHooks, PairSelectionJoinsTheFolderWithoutALengthLimit) {
  PairSelection one = SplitPairSelection("/pics/a_L.jpg");
  EXPECT_FALSE(one.chosen);
  // A double selection arrives as the folder followed by the two names in quotes, and the folder
  // has to be put in front of each name.
  PairSelection two = SplitPairSelection("/pics/\"a_L.jpg\" \"a_R.jpg\"");
  ASSERT_TRUE(two.chosen);
  EXPECT_EQ(two.left, "/pics/a_L.jpg");
  EXPECT_EQ(two.right, "/pics/a_R.jpg");
  // The folder has 252 characters and each file name 205, so a joined path has 457; a fixed buffer
  // of a few hundred characters would cut it.
  const std::string folder = "/" + std::string(250, 'f') + "/", name(200, 'n');
  PairSelection longer = SplitPairSelection(folder + "\"" + name + "L.jpg\" \"" + name + "R.jpg\"");
  ASSERT_TRUE(longer.chosen);
  EXPECT_EQ(longer.right, folder + name + "R.jpg");
}

TEST(OpenDialogHooks, OrientationIsWrittenSafelyWithTheFileTimesKept) {
  const std::string folder = test::FreshFolder("orientation");
  const std::string path = folder + "photo.jpg";
  std::filesystem::copy_file(test::Corpus("jpeg/hopper_orientation_3.jpg"), path);
  struct stat before{};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  const int result = WriteJpegOrientationSafely(path, 6);
  // Either result is accepted for a file that has Exif data; the orientation read back below is
  // the real proof of the write.
  EXPECT_TRUE(result == ExifThumbnailWritten || result == ExifPresent) << result;
  struct stat after{};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mode, before.st_mode);
  // 100 is no valid orientation, so the 6 expected afterwards must have been read from the file
  // and cannot be left over from an earlier read.
  exifOrientation() = 100;
  ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read);
  EXPECT_EQ(exifOrientation(), 6);
  // A file without Exif is left exactly as it was, and no stray file remains.
  const std::string plain = folder + "plain.jpg";
  ASSERT_TRUE(test::WriteJpeg(plain, test::GradientDib(40, 30, 1).get()));
  const std::string bytes = test::ReadFileBytes(plain);
  EXPECT_EQ(WriteJpegOrientationSafely(plain, 6), ExifNotFound);
  EXPECT_TRUE(test::ReadFileBytes(plain) == bytes);
  // The two entries are photo.jpg and plain.jpg; a third would be a temporary file left behind by
  // the rewrite.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
  // Through a link: the link stays a link and the picture it names is not changed.
  const std::string link = folder + "link.jpg", pictureBytes = test::ReadFileBytes(path);
  // Renaming a finished copy over a link replaces the link itself with a plain file, so a link is
  // refused and both it and its target must stay as they are.
  std::filesystem::create_symlink(path, link);
  EXPECT_EQ(WriteJpegOrientationSafely(link, 3), ExifCannotUpdate);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(test::ReadFileBytes(path) == pictureBytes);
}

TEST(OpenDialogHooks, PanelShowsThePreviewAndTheRotationOfAJpeg) {
  // The frame state says off and the setting says on. The preview appearing below shows that the
  // panel goes by the setting.
  frame().openPreviewOn = 0;
  WriteSettingString("nOpenPreview", "1");
  shell().inputStereoLayout = 12;
  OpenDialogPanel panel("OPNOPTIONS");
  EXPECT_EQ(shell().inputStereoLayout, 0) << "a layout above 9 opens as side by side";
  EXPECT_TRUE(panel.findChild<QRadioButton*>("2981")->isChecked());
  panel.Select(test::Corpus("jpeg/hopper_orientation_6.jpg"));
  ASSERT_TRUE(panel.previewImage());
  EXPECT_TRUE(panel.rotationShown());
  // Orientation 6 is button 1262 without mirroring, as in the table of the orientation test.
  EXPECT_TRUE(panel.findChild<QRadioButton*>("1262")->isChecked());
  EXPECT_EQ(panel.typeLine(), "Type de fichier :Jpeg File");
  EXPECT_TRUE(panel.sizeLine().startsWith("Image Taille:"));
  panel.Select(test::Corpus("png/../nothing.png"));  // cannot be opened: the old preview stays, no crash
  panel.findChild<QRadioButton*>("2986")->click();
  EXPECT_EQ(shell().inputStereoLayout, 5);
  panel.Close();
  EXPECT_EQ(ReadSettingInt("nOpenPreview"), 1);
  shell().inputStereoLayout = 0;
}

// The preview switch opens as its stored value reads, and closing writes
// back what the panel holds.
TEST(OpenDialogHooks, PreviewSwitchOpensAsItsSettingReads) {
  struct Case {
    const char* stored;
    bool checked;
    const char* written;
  };
  // Only a value that reads as 1 turns the switch on, so 2 and -1 count as off. The text " 1"
  // still reads as 1 and is written back without its space.
  for (const Case& c : {Case{"(none)", false, "0"}, {"", false, "0"}, {"0", false, "0"}, {"1", true, "1"},
                        {"2", false, "0"}, {"-1", false, "0"}, {"abc", false, "0"}, {" 1", true, "1"}}) {
    // "(none)" is a marker for this test: it stands for a setting that does not exist, unlike one
    // that is stored empty.
    if (std::string(c.stored) == "(none)") platform::StoreDeleteAll();
    else WriteSettingString("nOpenPreview", c.stored);
    // Starts from on, so a switch that kept the old state instead of reading the setting would
    // fail the cases that expect off.
    frame().openPreviewOn = 1;
    OpenDialogPanel panel("OPNOPTIONS");
    EXPECT_EQ(panel.findChild<QCheckBox*>("1231")->isChecked(), c.checked) << c.stored;
    panel.Close();
    std::string written;
    ReadSettingString("nOpenPreview", written);
    EXPECT_EQ(written, c.written) << c.stored;
  }
}

// Each template words its switches its own way; a rotation in the real dialog
// turns the file and hands the keys back to the file list.
TEST(OpenDialogHooks, TemplateTextsAndARotationGivesTheKeysBackToTheList) {
  for (auto [name, preview, swap] : {std::tuple{"OPNOPTIONW", "Monter aperçu", "Échanger G/D"},
                                     {"OPNOPTIONS", "Afficher aperçu", "Échanger Gauche/Droite"},
                                     {"OPNOPTIONOL", "Aperçu", ""}}) {
    OpenDialogPanel panel(name);
    EXPECT_EQ(panel.findChild<QCheckBox*>("1231")->text(), QString::fromUtf8(preview)) << name;
    // The overlay template has no swap box, so the search may return null and the pointer is
    // tested before its text is read.
    QCheckBox* swapBox = panel.findChild<QCheckBox*>("3141");
    EXPECT_EQ(swapBox ? swapBox->text() : QString(), QString::fromUtf8(swap)) << name;
    panel.Close();
  }
  const std::string folder = test::FreshFolder("rotate_in_dialog");
  const std::string path = folder + "photo.jpg";
  std::filesystem::copy_file(test::Corpus("jpeg/hopper_orientation_3.jpg"), path);
  WriteSettingString("nOpenPreview", "1");
  FileDialogHost dialog(nullptr, "open", QString::fromStdString(folder), "JPEG (*.jpg)");
  // The panel is created with new because the dialog becomes its parent, and Qt deletes children
  // together with their parent.
  auto* panel = new OpenDialogPanel("OPNOPTIONS");
  dialog.SetPanel(panel);
  dialog.show();
  panel->Select(path);
  ASSERT_TRUE(panel->rotationShown());
  EXPECT_TRUE(panel->findChild<QRadioButton*>("1263")->isChecked());
  // The click rewrites the file itself, from orientation 3 to 6, which is why the test works on a
  // copy of the corpus picture.
  panel->findChild<QRadioButton*>("1262")->click();
  exifOrientation() = 100;
  ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read);
  EXPECT_EQ(exifOrientation(), 6);
  EXPECT_TRUE(panel->findChild<QRadioButton*>("1262")->isChecked()) << "the preview is read again";
  QWidget* focused = dialog.focusWidget();
  ASSERT_TRUE(focused);
  // These are the object names Qt's own file dialog gives its two file views; which of them has
  // the focus depends on the view mode.
  EXPECT_TRUE(focused->objectName() == "listView" || focused->objectName() == "treeView")
      << focused->objectName().toStdString();
  panel->Close();
}

// DAS and IOS containers show their left thumbnail and both eyes' sizes from
// the header; a damaged one shows nothing and no box.
TEST(OpenDialogHooks, PanelShowsTheLeftThumbnailAndBothSizesOfDasAndIosFiles) {
  const std::string folder = test::FreshFolder("das_preview");
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_l.jpg", test::GradientDib(120, 80, 1).get()));
  ASSERT_TRUE(test::WriteJpeg(folder + "eye_r.jpg", test::GradientDib(90, 60, 2).get()));
  const std::string das = folder + "pair.das";
  ASSERT_EQ(CreateDasFile(NoStatusSink(), ResampleQuality::Fast, das, folder + "eye_l.jpg", folder + "eye_r.jpg", 0, 0, JpegEncodeParams{}, NoProgress()), 1);
  // An IOS file: the same header with the sizes, four length-prefixed JFIF JPEGs.
  auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // Six signature bytes and twelve zero bytes put the left width at offset 18. The left height,
  // two zero fields and the right width and height follow, four bytes each.
  std::string ios = "IOS   " + std::string(12, '\0') + le32(200) + le32(150) + le32(0) + le32(0) + le32(210) + le32(140);
  ios.resize(kDasHeaderSize, '\0');
  const std::string thumbnail = test::ReadFileBytes(folder + "eye_r.jpg"), eye = test::ReadFileBytes(folder + "eye_l.jpg");
  // The thumbnail comes first and is the 90x60 picture, while the eyes are 120x80 and the header
  // says 200x150 and 210x140. The three differ so that the test can tell which source each shown
  // value comes from.
  for (const std::string* jpeg : {&thumbnail, &eye, &eye, &eye}) ios += le32(uint32_t(jpeg->size())) + *jpeg;
  test::WriteFileBytes(folder + "camera.IOS", ios);
  // Damaged: cut inside the thumbnail, and a DAS signature with sizes no image has.
  test::WriteFileBytes(folder + "cut.das", test::ReadFileBytes(das).substr(0, kDasHeaderSize + 40));
  std::string wild = test::ReadFileBytes(das);
  // Offset 18 is the left width, now far beyond any real picture, while the rest of the file stays
  // intact.
  wild.replace(18, 4, le32(0x7fffffff));
  test::WriteFileBytes(folder + "wild.das", wild);

  WriteSettingString("nOpenPreview", "1");
  // Catches message boxes for the whole test, so that the check near the end can show that damaged
  // files were passed over silently.
  test::ScriptedMessageBoxes boxes;
  OpenDialogPanel panel("OPNOPTIONS");
  struct Case {
    std::string file;
    int width, height;  // of the preview
    const char* size;
  } cases[] = {{"pair.das", 120, 80, "Image Taille:120x80 - 90x60  couleurs:Pleines couleurs "},
               {"camera.IOS", 90, 60, "Image Taille:200x150 - 210x140  couleurs:Pleines couleurs "},
               {"cut.das", 0, 0, ""},
               {"wild.das", 0, 0, ""}};
  for (const Case& c : cases) {
    // One panel is used for all files on purpose: the damaged ones follow good ones, so a preview
    // left over from the previous file would be noticed.
    panel.Select(folder + c.file);
    EXPECT_EQ(panel.sizeLine().toStdString(), c.size) << c.file;
    if (!c.width) {
      EXPECT_FALSE(panel.previewImage()) << c.file;
      EXPECT_TRUE(panel.typeLine().isEmpty()) << c.file;
      continue;
    }
    ASSERT_TRUE(panel.previewImage()) << c.file;
    EXPECT_EQ(GetDibWidth(panel.previewImage()), c.width) << c.file;
    EXPECT_EQ(GetDibHeight(panel.previewImage()), c.height) << c.file;
    EXPECT_EQ(panel.typeLine(), "Type de fichier :DAS File") << c.file;
    EXPECT_FALSE(panel.rotationShown());
  }
  EXPECT_TRUE(boxes.shown().empty());
  // The six are the two eye pictures, pair.das, camera.IOS, cut.das and wild.das.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 6)
      << "nothing is left beside the files";
  panel.Close();
}

TEST(OpenDialogHooks, OverlayPanelSetsTheOverlayChoicesOnly) {
  // Both switches start from known and opposite values, so a box wired to the wrong field shows up
  // before any click.
  overlayState().overlaySideBySide = 0;
  overlayState().overlayKeepAspect = 1;
  OpenDialogPanel panel("OPNOPTIONOL");
  EXPECT_FALSE(panel.findChild<QCheckBox*>("2980")) << "no open-size or swap choice for an overlay";
  auto* sideBySide = panel.findChild<QCheckBox*>("3265");
  auto* aspect = panel.findChild<QCheckBox*>("3294");
  ASSERT_TRUE(sideBySide && aspect);
  EXPECT_FALSE(sideBySide->isChecked());
  EXPECT_TRUE(aspect->isChecked());
  sideBySide->click();
  aspect->click();
  // The clicks change the overlay state at once, before Close is called.
  EXPECT_EQ(overlayState().overlaySideBySide, 1);
  EXPECT_EQ(overlayState().overlayKeepAspect, 0);
  panel.Close();
  // Puts back the values the test started with being changed: aspect kept and no side by side, for
  // the tests that follow.
  overlayState().overlayKeepAspect = 1;
  overlayState().overlaySideBySide = 0;
}

TEST(FileDialogHost, SizeSettingAndPanel) {
  const PixelSize screen{1920, 1080};
  EXPECT_EQ(DialogSizeFromSetting("", screen, {0, 0}).width, 640);
  EXPECT_EQ(DialogSizeFromSetting("", screen, {0, 0}).height, 480);
  // The setting packs both sides into one number, width * 10000 + height, so 8000600 is 800 x 600.
  EXPECT_EQ(DialogSizeFromSetting("8000600", screen, {0, 0}).width, 800);
  EXPECT_EQ(DialogSizeFromSetting("8000600", screen, {0, 0}).height, 600);
  // 50 unpacks to a width of 0 and a height of 50, and both are raised to the minimum.
  EXPECT_EQ(DialogSizeFromSetting("50", screen, {0, 0}).width, 100);  // damaged: at least 100 x 100
  // 99999999 unpacks to 9999 x 9999. With the dialog at x = 100 on a screen 1920 wide, 1820
  // remain.
  EXPECT_EQ(DialogSizeFromSetting("99999999", screen, {100, 100}).width, 1820);  // never beyond the screen
  EXPECT_EQ(DialogSizeSetting({800, 600}), "8000600");

  FileDialogHost dialog(nullptr, "Ouvrir", QString::fromStdString(test::FreshFolder("host")), "All (*)");
  auto* panel = new QWidget;
  dialog.SetPanel(panel);
  EXPECT_EQ(panel->parentWidget(), &dialog);
  dialog.SetTypedName("\"a.jpg\" \"b.jpg\"");
  EXPECT_EQ(dialog.TypedName(), "\"a.jpg\" \"b.jpg\"");
  WriteSettingString("nSizeTest", "7000500");
  dialog.KeepSizeIn("nSizeTest");
  EXPECT_EQ(dialog.size(), QSize(700, 500));
  dialog.resize(720, 510);
  dialog.reject();
  // The size is stored even when the dialog is cancelled: 720 * 10000 + 510 = 7200510.
  EXPECT_EQ(ReadSettingInt("nSizeTest"), 7200510);
}

TEST(FileDialogHost, OpensShowingTwelveRowsUnlessASizeWasSaved) {
  const std::string folder = test::FreshFolder("host_rows");
  // Thirty files are more than the twelve rows wanted, so the count is limited by the dialog's
  // height and not by the folder.
  for (int i = 0; i < 30; ++i) {
    FILE* f = fopen((folder + "picture_" + std::to_string(i) + ".jpg").c_str(), "wb");
    fclose(f);
  }
  for (const char* saved : {"", "7000500"}) {
    WriteSettingString("nRowsTest", saved);
    FileDialogHost dialog(nullptr, "Ouvrir", QString::fromStdString(folder), "All (*)");
    auto* panel = new OpenDialogPanel("OPNOPTIONS");
    dialog.SetPanel(panel);
    dialog.KeepSizeIn("nRowsTest");
    dialog.show();
    // Qt's file model reads the folder in the background, so the rows appear only while events are
    // processed. The loop stops as soon as enough are visible and gives up after 50 rounds.
    for (int i = 0; i < 50 && dialog.VisibleFileRows() < FileDialogHost::kMinimumFileRows; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (*saved) {
      EXPECT_EQ(dialog.size(), QSize(700, 500)) << "the saved size wins";
    } else {
      EXPECT_GE(dialog.VisibleFileRows(), FileDialogHost::kMinimumFileRows) << dialog.width() << " x " << dialog.height();
      auto* tree = dialog.findChild<QTreeView*>("treeView");
      ASSERT_TRUE(tree);
      EXPECT_LE(tree->header()->length(), tree->viewport()->width()) << "the columns are shown whole";
      // Column 3 is the modification date in Qt's file list; it must be wide enough for a date and
      // time in the user's short format.
      EXPECT_GE(tree->header()->sectionSize(3),
                tree->fontMetrics().horizontalAdvance(QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat)));
    }
    panel->Close();
    dialog.reject();
  }
}

// Qt reads one "&" as a mnemonic: the grey anaglyph buttons keep theirs.
TEST(OpenDialogHooks, TheGreyAnaglyphButtonsShowTheirAmpersand) {
  OpenDialogPanel panel("OPNOPTIONS");
  FileTypeDialog question;
  // The two buttons have different classes, so both are cast to their common base to share one
  // list.
  for (const QAbstractButton* button : {static_cast<QAbstractButton*>(panel.findChild<QRadioButton*>("2984")),
                                        static_cast<QAbstractButton*>(question.findChild<QPushButton*>("2984"))}) {
    ASSERT_TRUE(button);
    // text() returns the label with Qt's mnemonic marking still in it, so it is turned into the
    // text as displayed before comparing.
    EXPECT_EQ(PlainItemText(button->text().toStdString()), "Anaglyphe (N&B)");
  }
  panel.Close();
}

}  // namespace
}  // namespace lentiva
