// The list builder dialog as the user drives it: the preview of the file under
// the cursor and whether it shows, kept for the next dialog; the right folder
// of separate pairs taken from and given back to the batch's values.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "batch/batch_right_folder.h"
#include "batch/dialogs/batch_preview_box.h"
#include "batch/dialogs/slide_show_builder_dialog.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/named_child.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The observer lambda captures nothing and finds the action of the current run here.
std::function<void(FileDialogHost&, SlideShowBuilderPanel&)> act;

// Runs the dialog: `what` works on it before it shows, then it is closed.
void RunBuilder(std::function<void(FileDialogHost&, SlideShowBuilderPanel&)> what) {
  act = std::move(what);
  SetSlideShowBuilderObserver([](FileDialogHost& dialog, SlideShowBuilderPanel& panel) {
    act(dialog, panel);
    // The close is queued, not made at once, so it takes effect in the dialog's event loop after
    // the action has returned.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  });
  RunSlideShowBuilder(nullptr);
  SetSlideShowBuilderObserver(nullptr);
}

// The batch's right folder and the builder's own values are global, so they are put back to their
// defaults before each test. The right folder is also cleared afterwards, because the batch shares
// it.
struct Builder : ::testing::Test {
  std::string folder = test::FreshFolder("builder");
  test::ScriptedMessageBoxes boxes;
  void SetUp() override {
    test::ResetProgramState();
    batchRightFolder() = BatchRightFolder{};
    slideListBuilder() = SlideListBuilderState{};
    frame().OpenFolder = folder;
  }
  void TearDown() override { batchRightFolder() = BatchRightFolder{}; }
};

TEST_F(Builder, ThePreviewShowsTheFileUnderTheCursorAndItsSwitchIsKept) {
  // The preview has to decode this file, so it is a real JPEG and not a few placeholder bytes.
  ASSERT_TRUE(test::WriteJpeg(folder + "p.jpg", test::GradientDib(60, 40, 3).get()));
  WriteSettingInt("nOpenPreview", 1);
  RunBuilder([&](FileDialogHost& dialog, SlideShowBuilderPanel& panel) {
    ASSERT_TRUE(dialog.onCurrentFile);
    dialog.onCurrentFile(folder + "p.jpg");
    EXPECT_FALSE(panel.preview()->image().isNull());
    // A file that cannot be read must empty the box, or it would go on showing the picture of the
    // file before.
    dialog.onCurrentFile(folder + "missing.jpg");
    EXPECT_TRUE(panel.preview()->image().isNull());
    // The picture is loaded again first, so that switching the preview off has something to clear.
    dialog.onCurrentFile(folder + "p.jpg");
    test::NamedChild<QCheckBox>(panel, "control1231")->setChecked(false);  // off: the box empties
    EXPECT_TRUE(panel.preview()->image().isNull());
  });
  EXPECT_EQ(ReadSettingInt("nOpenPreview"), 0);
  // The second dialog takes the switch from the stored setting. With it off from the start, a
  // readable file under the cursor still leaves the box empty.
  RunBuilder([&](FileDialogHost& dialog, SlideShowBuilderPanel& panel) {
    EXPECT_FALSE(test::NamedChild<QCheckBox>(panel, "control1231")->isChecked());
    dialog.onCurrentFile(folder + "p.jpg");
    EXPECT_TRUE(panel.preview()->image().isNull());
  });
}

TEST_F(Builder, TheRightFolderComesFromTheBatchValuesAndGoesBackToThem) {
  const std::string right = test::FreshFolder("builder_right");
  // One letter per file is enough here: the pairs are made from the names, and the list must come
  // out although none of the files is a picture.
  for (const char* name : {"a.jpg", "b.jpg"}) test::WriteFileBytes(folder + name, "L");
  for (const char* name : {"a.jpg", "b.jpg"}) test::WriteFileBytes(right + name, "R");
  // The switch is on and the folder is set before the dialog opens, so what its widgets show at
  // first comes from the batch's values.
  batchRightFolder() = {1, right};
  frame().nSSin = 4;
  const std::string list = folder + "show.txt";
  RunBuilder([&](FileDialogHost&, SlideShowBuilderPanel& panel) {
    auto* on = test::NamedChild<QCheckBox>(panel, "control1424");
    auto* edit = test::NamedChild<QLineEdit>(panel, "control1425");
    EXPECT_TRUE(on->isChecked());
    EXPECT_EQ(edit->text().toStdString(), right);
    test::NamedChild<QLineEdit>(panel, "listPath")->setText(QString::fromStdString(list));
    // Two files and a folder of partners: pairs by name, not consecutive files.
    EXPECT_EQ(panel.AddAll(), 2);
    // Another input type turns the right folder off at once.
    test::NamedChild<QRadioButton>(panel, "type3097")->click();
    // This is read while the dialog is still open, which shows that the click itself writes the
    // switch back and not the closing.
    EXPECT_EQ(batchRightFolder().RightImageFolderOn, 0);
    EXPECT_FALSE(on->isChecked());
  });
  // Turning the switch off leaves the folder's name in place, so it need not be typed again.
  EXPECT_EQ(batchRightFolder().RightImageFolder, right);
  // Each pair makes one line ended by CR LF. The left picture lies beside the list and is written
  // by name alone, while its partner lies elsewhere and keeps its full path: a.jpg gives
  // "21,0,0,0,0,a.jpg,", then the right folder with a.jpg, then ",,".
  EXPECT_EQ(test::ReadFileBytes(list), "21,0,0,0,0,a.jpg," + right + "a.jpg,,\r\n21,0,0,0,0,b.jpg," + right +
                                           "b.jpg,,\r\n");
  // The next dialog opens with what this one left.
  RunBuilder([&](FileDialogHost&, SlideShowBuilderPanel& panel) {
    EXPECT_FALSE(test::NamedChild<QCheckBox>(panel, "control1424")->isChecked());
    EXPECT_EQ(test::NamedChild<QLineEdit>(panel, "control1425")->text().toStdString(), right);
  });
}

TEST_F(Builder, SupprimerRemovesTheListOnlyAndSaysWhatItCouldNot) {
  const std::string list = folder + "show.txt";
  // A folder whose name ends like a list's: the removal is confirmed for it but cannot be carried
  // out.
  const std::string notAFile = folder + "folder.txt";
  test::WriteFileBytes(list, "11,0,0,0,0,a.jpg,\r\n");
  std::filesystem::create_directory(notAFile);
  // The answers are used in the order the boxes come up. The first click gets IDNO, the second
  // IDYES, and the third IDYES followed by IDOK for the message about the folder.
  boxes.Answer(platform::IDNO);
  boxes.Answer(platform::IDYES);
  boxes.Answer(platform::IDYES);
  boxes.Answer(platform::IDOK);
  RunBuilder([&](FileDialogHost&, SlideShowBuilderPanel& panel) {
    auto* path = test::NamedChild<QLineEdit>(panel, "listPath");
    auto* remove = test::NamedChild<QPushButton>(panel, "control1508");
    path->setText(QString::fromStdString(list));
    remove->click();  // "Non"
    EXPECT_TRUE(std::filesystem::exists(list));
    // The same path is still in the edit, so only the answer differs from the click before.
    remove->click();
    EXPECT_FALSE(std::filesystem::exists(list));
    path->setText(QString::fromStdString(notAFile));
    remove->click();
  });
  EXPECT_TRUE(std::filesystem::is_directory(notAFile)) << "a folder is never removed";
  // One box for the first click, one for the second and two for the third make four, so a removal
  // that succeeds shows no further message. The count must hold before the fourth box is read
  // below.
  ASSERT_EQ(boxes.shown().size(), 4u);
  // Searching backwards from position 0 finds the text only at the very start, so this asks
  // whether the message begins with the quoted path.
  EXPECT_EQ(boxes.shown()[3].text.rfind("« " + notAFile + " »", 0), 0u) << boxes.shown()[3].text;
}

}  // namespace
}  // namespace lentiva
