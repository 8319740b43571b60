// The DAS, MPO and lossless wizards' window: its widgets hand the user's
// clicks to the session and show what the session makes of them, and the
// preview switch outlives the window.
#include "batch/dialogs/container_wizard_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include "batch/batch_state.h"
#include "batch/container_wizard.h"
#include "core/settings.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The window holds RunContainerWizard until it is closed, so the clicks are made from a zero timer
// that the observer starts. It fires in the window's own event loop, and what it sees is copied
// out and checked after the return.
TEST(ContainerWizardWindow, ClicksReachTheSessionAndThePreviewSwitchIsKept) {
  test::ResetProgramState();
  batch() = BatchState{};
  const std::string in = test::FreshFolder("container_window_in");
  frame().OpenFolder = in;
  frame().SaveFolder = test::FreshFolder("container_window_out");
  // Starting from 0 means that the one click below switches the preview on, and that the 1 read at
  // the end comes from that click.
  WriteSettingInt("nOpenPreview", 0);
  // Each flag starts at the opposite of what is expected, so a widget that is not found fails the
  // checks instead of passing them.
  static bool previewSeen = false, rightOutputBefore = true, rightOutputAfter = false, splitChecked = false;
  static std::string outputText;
  SetContainerWizardObserver([](FileDialogHost& d, ContainerWizardSession& session) {
    QTimer::singleShot(0, &d, [&d, &session] {
      auto* rightOutput = d.findChild<QLineEdit*>("control1411");
      auto* preview = d.findChild<QCheckBox*>("control1231");
      auto* split = d.findChild<QRadioButton*>("control3098");
      auto* output = d.findChild<QLineEdit*>("control1410");
      if (rightOutput && preview && split && output) {
        rightOutputBefore = rightOutput->isVisible();
        preview->click();
        previewSeen = session.previewOn();
        split->click();  // "Décomposer image côte-à-côte": two output folders
        rightOutputAfter = rightOutput->isVisible();
        splitChecked = split->isChecked() && session.losslessJpegJob() == 1;
        outputText = output->text().toStdString();
      }
      // This stays outside the widget test: a missing widget must still close the window, or
      // RunContainerWizard would not return.
      d.reject();
    });
  });
  RunContainerWizard(nullptr, 2228);
  SetContainerWizardObserver(nullptr);
  EXPECT_TRUE(previewSeen);
  EXPECT_FALSE(rightOutputBefore) << "joining writes one folder";
  EXPECT_TRUE(rightOutputAfter);
  EXPECT_TRUE(splitChecked);
  // The edit shows the folder without its final "/", while SaveFolder keeps it.
  EXPECT_EQ(outputText + "/", frame().SaveFolder);
  EXPECT_EQ(frame().openPreviewOn, 1);
  EXPECT_EQ(ReadSettingInt("nOpenPreview"), 1);
}

}  // namespace
}  // namespace lentiva
