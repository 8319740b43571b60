// The wizard's small dialogs as the user fills them: the value dialog reads
// its edits back on OK, the JPEG options keep the quality moved before a
// Cancel in memory only.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <functional>

#include "batch/batch_state.h"
#include "batch/batch_wizard.h"
#include "batch/dialogs/option_dialogs.h"
#include "core/settings.h"
#include "shell/base/frame_state.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/support/modal_guard.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Runs `act` on the dialog once it is up.
void WhenOpen(const std::function<void(QDialog&)>& act) {
  // The timer is set before the dialog exists and fires in the dialog's own event loop, when it is
  // the active modal widget. The action is copied into the timer because WhenOpen has returned by
  // then.
  QTimer::singleShot(0, [act] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) act(*d);
  });
}

// The button is found by its exact text. When none matches, the dialog is closed as well as the
// failure recorded, so that its modal loop ends and the test can go on.
void Press(QDialog& d, const QString& text) {
  for (QAbstractButton* b : d.findChildren<QAbstractButton*>())
    if (b->text() == text) return b->click();
  ADD_FAILURE() << "no button " << text.toStdString();
  d.reject();
}

struct OptionDialogs : ::testing::Test {
  void SetUp() override {
    test::ResetProgramState();
    batch() = BatchState{};
  }
  test::ModalGuard guard;
};

TEST_F(OptionDialogs, ValueDialogShowsAndReadsBackItsEdits) {
  BatchWizardSession session(MultiJobMode::Convert, WizardHost{});
  // Rotation and size are held in tenths and shown with one decimal: -15 is shown as "-1.5", and a
  // typed "99.5" comes back as 995. The position is a whole number, so "-7" comes back as -7.
  session.options().alignment.Rotation_L = -15;
  static QString sizeShown, rotationShown;
  WhenOpen([](QDialog& d) {
    auto* size = d.findChild<QLineEdit*>("control3123");
    auto* rotation = d.findChild<QLineEdit*>("control3117");
    ASSERT_TRUE(size && rotation);
    sizeShown = size->text();
    rotationShown = rotation->text();
    size->setText("99.5");
    d.findChild<QLineEdit*>("control3122")->setText("-7");
    Press(d, "OK");
  });
  EXPECT_EQ(RunBatchOptionDialog(nullptr, "SETVALUE", session), 0);
  EXPECT_EQ(sizeShown, "100.0");
  EXPECT_EQ(rotationShown, "-1.5");
  EXPECT_EQ(session.options().alignment.Size_L, 995);
  EXPECT_EQ(session.options().alignment.Position_V, -7);
  // This edit was not touched, yet OK reads it back too: the sign and the decimal must survive the
  // way to text and back.
  EXPECT_EQ(session.options().alignment.Rotation_L, -15);

  // Cancel reads nothing back.
  WhenOpen([](QDialog& d) {
    d.findChild<QLineEdit*>("control3123")->setText("50.0");
    d.reject();
  });
  RunBatchOptionDialog(nullptr, "SETVALUE", session);
  EXPECT_EQ(session.options().alignment.Size_L, 995);
}

// The quality lives in two places, frame().nQuality for the running program and the stored
// setting. Both start at 95 so that the test can tell which of them a closed dialog changed.
TEST_F(OptionDialogs, QualityMovedBeforeCancelIsKeptButNotStored) {
  frame().nQuality = 95;
  WriteSettingInt("nQuality", 95);
  BatchWizardSession session(MultiJobMode::Convert, WizardHost{});
  WhenOpen([](QDialog& d) {
    auto* bar = d.findChild<QScrollBar*>();
    ASSERT_TRUE(bar);
    // A page step is 10, as the second run shows by going from 99 to 89. From 95 it would reach
    // 105, so the bar stops at 99.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    d.reject();
  });
  RunBatchOptionDialog(nullptr, "MSAVEJPG", session);
  EXPECT_EQ(frame().nQuality, 99);
  EXPECT_EQ(ReadSettingInt("nQuality"), 95);

  // This dialog opens with the 99 kept in memory. Had it started from the stored 95, the same step
  // down would give 85 and not 89.
  WhenOpen([](QDialog& d) {
    d.findChild<QScrollBar*>()->triggerAction(QAbstractSlider::SliderPageStepSub);
    Press(d, "OK");
  });
  RunBatchOptionDialog(nullptr, "MSAVEJPG", session);
  EXPECT_EQ(ReadSettingInt("nQuality"), 89);
}

// "Choix..." starts in the folder as typed in the edit, not in the stored one.
TEST_F(OptionDialogs, MatcherChoiceStartsInTheTypedFolder) {
  const QString stored = QString::fromStdString(test::FreshFolder("autopano-stored"));
  static QString typed, shownFolder, shownName;
  typed = QString::fromStdString(test::FreshFolder("autopano-typed"));
  shell().aligner.Autopano = stored.toStdString();
  WhenOpen([stored](QDialog& d) {
    QLineEdit* folder = nullptr;
    // The edit is recognised by the stored path it shows, so the path must be in place before the
    // dialog opens.
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
      if (e->text() == stored) folder = e;
    ASSERT_TRUE(folder);
    folder->setText(typed);
    // This has to be queued before the button is pressed: the click opens the file dialog and does
    // not return until that is closed. The timer then fires in the inner loop, where the file
    // dialog is the active modal widget.
    WhenOpen([](QDialog& files) {
      if (auto* f = qobject_cast<QFileDialog*>(&files)) {
        shownFolder = f->directory().absolutePath();
        if (auto* name = f->findChild<QLineEdit*>("fileNameEdit")) shownName = name->text();
      }
      files.reject();
    });
    Press(d, "Choix...");
    d.reject();
  });
  BatchWizardSession session(MultiJobMode::Convert, WizardHost{});
  RunBatchOptionDialog(nullptr, "AUTOPANO", session);
  // Both sides go through absolutePath, which drops the final "/" that the typed folder carries.
  EXPECT_EQ(shownFolder.toStdString(), QDir(typed).absolutePath().toStdString());
  EXPECT_EQ(shownName.toStdString(), "autopano.exe");
}

}  // namespace
}  // namespace lentiva
