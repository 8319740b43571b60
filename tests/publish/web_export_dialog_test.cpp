// The gallery and slide-show dialogs as the user meets them, offscreen: a
// list or page clicked in the file list names the one to build, "Édit.
// manuelle" and "Sélectionner" hand the list and the page to the desktop's
// opener, and a picture under the cursor is previewed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "core/settings.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_page.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "publish/card_render.h"
#include "publish/dialogs/web_export_dialogs.h"
#include "publish/web_site.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "shell/state/codec_params.h"
#include "tests/support/modal_guard.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/named_child.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

void WritePicture(const std::string& path) {
  QImage image(40, 20, QImage::Format_RGB32);
  image.fill(Qt::blue);
  DibPtr dib = Rgb32ToDib(image);
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(dib.get()), 40, 20);
  ASSERT_EQ(test::ShowStatusBoxes(SaveRgbAsJpeg(path, rgb.get(), 40, 20, JpegSaveKind::Colour, 90,
                                                JpegEncodeParamsOf(shell()), NoProgress())),
            1);
}

// The export's dialog with a recording opener: `drive` runs on the open
// dialog, which is closed after it (or by a guard should it hang).
struct ExportDialog {
  std::vector<std::string> opened;
  void Run(int command, const std::function<void(FileDialogHost&)>& drive) {
    PageOpener previous = SetPageOpener([this](const std::string& path) {
      opened.push_back(path);
      return true;
    });
    QTimer::singleShot(0, [drive] {
      if (auto* dialog = dynamic_cast<FileDialogHost*>(QApplication::activeModalWidget())) {
        drive(*dialog);
        dialog->reject();
      }
    });
    test::ModalGuard guard;
    RunWebExportDialog(nullptr, command);
    SetPageOpener(std::move(previous));
  }
};

struct WebExportDialogTest : ::testing::Test {
  std::string folder = test::FreshFolder("web-dialog");
  void SetUp() override {
    test::ResetProgramState();
    webExportOptions() = WebExportOptions{};
    frame().OpenFolder = folder;
    WriteSettingString("nOpenPreview", "1");
    WriteSettingString("nJhtm", "1");
    WritePicture(folder + "a.jpg");
  }
};

TEST_F(WebExportDialogTest, GalleryButtonsOpenTheListAndThePageTheyName) {
  test::WriteFileBytes(folder + "Notes.TXT", "mine");
  test::WriteFileBytes(folder + "gal.htm", "old page");
  test::ScriptedMessageBoxes boxes;
  boxes.Answer(platform::IDOK);  // gal.htm is replaced
  ExportDialog run;
  bool previewed = false, previewOff = false;
  run.Run(2199, [&](FileDialogHost& d) {
    auto* list = test::NamedChild<QLineEdit>(d, "3287");
    auto* page = test::NamedChild<QLineEdit>(d, "3289");
    auto* preview = test::NamedChild<QWidget>(d, "1232");
    if (!list || !page || !preview) return;
    // A click on a list or a page names it; the others keep their name.
    emit d.currentChanged(QString::fromStdString(folder + "Notes.TXT"));
    EXPECT_EQ(list->text(), "Notes.TXT");
    EXPECT_EQ(page->text(), "index.htm");
    emit d.currentChanged(QString::fromStdString(folder + "gal.htm"));
    EXPECT_EQ(page->text(), "gal.htm");
    EXPECT_EQ(list->text(), "Notes.TXT");

    test::NamedChild<QPushButton>(d, "3288")->click();
    test::NamedChild<QPushButton>(d, "3295")->click();
    EXPECT_EQ(run.opened, (std::vector<std::string>{folder + "Notes.TXT", folder + "gal.htm"}));

    // The picture under the cursor is previewed while 1231 is checked.
    emit d.currentChanged(QString::fromStdString(folder + "a.jpg"));
    previewed = preview->grab().toImage().pixelColor(60, 60).red() < 60;
    test::NamedChild<QCheckBox>(d, "1231")->setChecked(false);
    previewOff = preview->grab().toImage().pixelColor(60, 60).red() > 150;

    // The build writes the list under its lower-case name; "Édit. manuelle" opens that one.
    test::NamedChild<QPushButton>(d, "1368")->click();
    EXPECT_EQ(run.opened.back(), folder + "gal.htm") << "the page built is shown";
    EXPECT_NE(test::ReadFileBytes(folder + "notes.txt").find("a.jpg,a,Commentaire de a"), std::string::npos);
    test::NamedChild<QPushButton>(d, "3288")->click();
    EXPECT_EQ(run.opened.back(), folder + "notes.txt");
  });
  EXPECT_TRUE(previewed);
  EXPECT_TRUE(previewOff);
  EXPECT_EQ(test::ReadFileBytes(folder + "Notes.TXT"), "mine");
  EXPECT_EQ(ReadSettingInt("nOpenPreview"), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, folder + "gal.htm");
}

// The preview switch opens as its stored value reads, whatever the text.
TEST_F(WebExportDialogTest, PreviewSwitchOpensAsItsSettingReads) {
  for (auto [stored, on] : {std::pair{"(none)", false}, {"", false}, {"0", false}, {"1", true}, {"2", false},
                            {"-1", false}, {"abc", false}, {" 1", true}}) {
    if (std::string(stored) == "(none)") {
      platform::StoreDeleteAll();
      WriteSettingString("nJhtm", "1");
    } else {
      WriteSettingString("nOpenPreview", stored);
    }
    int checked = -1;
    ExportDialog run;
    run.Run(2199, [&](FileDialogHost& d) {
      if (auto* box = test::NamedChild<QCheckBox>(d, "1231")) checked = box->isChecked() ? 1 : 0;
    });
    EXPECT_EQ(checked, on ? 1 : 0) << stored;
  }
}

TEST_F(WebExportDialogTest, SlideShowPageIsOpenedOnceItIsThere) {
  test::ScriptedMessageBoxes boxes;
  ExportDialog run;
  run.Run(2251, [&](FileDialogHost& d) {
    auto* page = test::NamedChild<QLineEdit>(d, "3289");
    if (!page) return;
    EXPECT_EQ(page->text(), "lvshw.html");
    EXPECT_FALSE(d.findChild<QPushButton*>("3288")) << "the slide show has no list to edit";
    // Not built yet: the user is told, nothing is opened.
    test::NamedChild<QPushButton>(d, "3295")->click();
    EXPECT_TRUE(run.opened.empty());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_NE(boxes.shown()[0].text.find(folder + "lvshw.html"), std::string::npos);
    test::NamedChild<QPushButton>(d, "1368")->click();
    test::NamedChild<QPushButton>(d, "3295")->click();
    EXPECT_EQ(run.opened, (std::vector<std::string>{folder + "lvshw.html", folder + "lvshw.html"}));
  });
  EXPECT_TRUE(std::filesystem::exists(folder + "data.xml"));
  EXPECT_EQ(boxes.shown().size(), 1u);
}

}  // namespace
}  // namespace lentiva
