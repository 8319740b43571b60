// The mosaic dialog as the user leaves it: what was typed or proposed is kept
// for the next dialog, also when it is closed without a run.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "batch/dialogs/mosaic_dialog.h"
#include "batch/mosaic_session.h"
#include "core/bmp_file.h"
#include "shell/files/file_dialog_host.h"
#include "shell/base/frame_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/modal_guard.h"
#include "tests/support/named_child.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// The observer lambda captures nothing, so the action of the current run is handed to it through
// this variable.
std::function<void(FileDialogHost&)> act;

// The action runs inside the observer, while the close is only queued there. The dialog is
// therefore rejected from its event loop after the action has finished, and RunMosaicDialog
// returns without a run having been started.
void RunDialog(std::function<void(FileDialogHost&)> what) {
  act = std::move(what);
  SetMosaicObserver([](FileDialogHost& dialog) {
    act(dialog);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.reject(); });
  });
  test::ModalGuard guard;
  RunMosaicDialog(nullptr);
  // The observer is taken away again so that a dialog opened later is not filled and closed by
  // this action.
  SetMosaicObserver(nullptr);
}

struct MosaicDialog : ::testing::Test {
  std::string folder = test::FreshFolder("mosaic_dialog");
  void SetUp() override {
    test::ResetProgramState();
    // The mosaic's values are global and outlive a dialog, which is what these tests rely on. They
    // are reset before and after each test so that none passes its values to the next.
    mosaicState() = MosaicState{};
    frame().OpenFolder = folder;
    frame().SaveFolder = folder;
  }
  void TearDown() override { mosaicState() = MosaicState{}; }
};

TEST_F(MosaicDialog, TheOutputNameAndTheCropSwitchAreKeptWithoutARun) {
  RunDialog([&](FileDialogHost& dialog) {
    auto* output = test::NamedChild<QLineEdit>(dialog, "control1410");
    EXPECT_EQ(output->text().toStdString(), folder + "output.jpg");
    output->setText(QString::fromStdString(folder + "pano.jpg"));
    test::NamedChild<QCheckBox>(dialog, "control3266")->setChecked(true);
  });
  EXPECT_EQ(mosaicState().outputPath, folder + "pano.jpg");
  EXPECT_EQ(mosaicState().crop, 1);
  // Nothing is reset between the two runs, so the second dialog can show these values only because
  // the first left them behind.
  RunDialog([&](FileDialogHost& dialog) {
    EXPECT_EQ(test::NamedChild<QLineEdit>(dialog, "control1410")->text().toStdString(), folder + "pano.jpg");
    EXPECT_TRUE(test::NamedChild<QCheckBox>(dialog, "control3266")->isChecked());
    // isVisibleTo tells whether the box would show once the dialog does, so it does not depend on
    // the dialog being on screen already.
    EXPECT_TRUE(test::NamedChild<QCheckBox>(dialog, "control3440")->isVisibleTo(&dialog));
  });
  // A first run without a save folder proposes the name alone, taken in the dialog's folder.
  mosaicState() = MosaicState{};
  // The state was just reset, since a kept output path would otherwise be shown instead of a new
  // proposal.
  frame().SaveFolder.clear();
  RunDialog([&](FileDialogHost& dialog) {
    EXPECT_EQ(test::NamedChild<QLineEdit>(dialog, "control1410")->text(), "output.jpg");
  });
}

TEST_F(MosaicDialog, AListShownInListModeProposesTheStripOfItsFirstEntry) {
  ASSERT_TRUE(SaveDibAsBmp(folder + "p.bmp", test::GradientDib(60, 40, 3).get(), NoProgress()).ok());
  test::WriteFileBytes(folder + "show.txt", "13,0,0,20,0,p.bmp,,\r\n");
  mosaicState().overlap = 4;
  RunDialog([&](FileDialogHost& dialog) {
    // A failed ASSERT leaves this lambda only. The close is still queued by the observer, and the
    // checks after RunDialog still run.
    ASSERT_TRUE(dialog.onFilterIndex && dialog.onCurrentFile);
    dialog.onCurrentFile(folder + "show.txt");  // files mode: nothing proposed
    EXPECT_EQ(mosaicState().crop, 0);
    // The same file is reported before and after this call, so the filter alone makes the
    // difference between no proposal and a strip.
    dialog.onFilterIndex(2);
    dialog.onCurrentFile(folder + "show.txt");
    EXPECT_EQ(test::NamedChild<QLineEdit>(dialog, "control3135")->text(), "44");
  });
  // The strip runs from column 20 to column 44, 24 columns, and over all 40 rows of the 60 x 40
  // picture.
  const MosaicState& s = mosaicState();
  EXPECT_EQ(s.crop, 1);
  EXPECT_EQ(s.cropLeft, 20);
  EXPECT_EQ(s.cropTop, 0);
  EXPECT_EQ(s.cropRight, 44);
  EXPECT_EQ(s.cropBottom, 40);
}

}  // namespace
}  // namespace lentiva
