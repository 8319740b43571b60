// The batch rename window's preview switch: it opens as its setting holds and
// is written back when the window closes.
#include "batch/dialogs/batch_rename_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTimer>

#include "core/settings.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

TEST(BatchRenameWindow, ThePreviewSwitchFollowsItsSetting) {
  test::ResetProgramState();
  frame().OpenFolder = test::FreshFolder("rename_window");
  static int checkedAtOpen = -1;
  SetBatchRenameObserver([](FileDialogHost& d, BatchRenameSession&) {
    QTimer::singleShot(0, &d, [&d] {
      if (auto* preview = d.findChild<QCheckBox*>("control1231")) checkedAtOpen = preview->isChecked() ? 1 : 0;
      d.reject();
    });
  });
  for (int stored : {1, 0}) {
    // The open dialog last left the other value in the frame.
    frame().openPreviewOn = 1 - stored;
    WriteSettingInt("nOpenPreview", stored);
    checkedAtOpen = -1;
    RunBatchRenameDialog(nullptr);
    EXPECT_EQ(checkedAtOpen, stored);
    EXPECT_EQ(ReadSettingInt("nOpenPreview"), stored);
  }
  // Texts that are not "1" read as off.
  for (auto [stored, on] : {std::pair{"", 0}, {"2", 0}, {"abc", 0}, {" 1", 1}}) {
    WriteSettingString("nOpenPreview", stored);
    checkedAtOpen = -1;
    RunBatchRenameDialog(nullptr);
    EXPECT_EQ(checkedAtOpen, on) << stored;
  }
  SetBatchRenameObserver(nullptr);
}

}  // namespace
}  // namespace lentiva
