// The edit dialogs as the window runs them: what they change reaches the
// window's state and the settings, and their question box is the window's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>

#include "core/clone_brush.h"
#include "core/decoration_settings.h"
#include "core/dialogs/edit_dialogs.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/edit/edit_install.h"
#include "shell/frame/key_router.h"
#include "shell/state/decoration_params.h"
#include "shell/state/shell_state.h"
#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// Runs the named dialog with `act` done on it once it is open.
int RunWith(const char* name, std::function<void(QDialog&)> act) {
  // Running the dialog blocks, so the action has to be queued beforehand. The zero timer fires
  // inside the dialog's own event loop, when it is already the active modal widget.
  QTimer::singleShot(0, [act] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    act(*dialog);
  });
  // Starts at a value that is neither OK (0) nor Cancel (1), so a dialog that never set its result
  // is told apart.
  int result = -1;
  EXPECT_TRUE(RunEditDialog(nullptr, name, result));
  return result;
}

TEST(EditDialogs, BordersChangedOnOkReachTheWindowAndTheSetting) {
  // The window's state is shared by the tests of this program, so it is copied here and put back
  // at the end.
  const ShellState saved = shell();
  const int result = RunWith("BORDER", [](QDialog& d) {
    // The controls are found by object name, which is their numeric id written as text.
    d.findChild<QSpinBox*>("3231")->setValue(9);
    d.accept();
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(shell().border.BorderOuterSave, 9);
  std::string stored;
  ReadSettingString("border", stored);
  // Comparing with the text made from the current state proves that setting and state agree,
  // without fixing the format here.
  EXPECT_EQ(stored, BorderSettingOf(shell()));

  EXPECT_EQ(RunWith("BORDER",
                    [](QDialog& d) {
                      d.findChild<QSpinBox*>("3231")->setValue(3);
                      d.reject();
                    }),
            1);
  EXPECT_EQ(shell().border.BorderOuterSave, 9) << "Cancel keeps the widths";
  shell() = saved;
}

TEST(EditDialogs, SavingTheTextDefaultsAsksWithTheWindowsBox) {
  for (int answer : {platform::IDNO, platform::IDYES}) {
    // The setting is emptied before each pass, so whether it holds text afterwards tells if this
    // answer caused a write.
    WriteSettingString("textsetdef", "");
    test::ScriptedMessageBoxes boxes;
    boxes.Answer(answer);
    RunWith("ADDTEXT", [](QDialog& d) {
      d.findChild<QPushButton*>("3062")->click();
      // The dialog is cancelled on purpose: after a Yes the defaults must be stored even though
      // the dialog itself is not accepted.
      d.reject();
    });
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, LoadResString(2692));
    EXPECT_EQ(boxes.shown()[0].caption, LoadResString(2515));
    std::string stored;
    ReadSettingString("textsetdef", stored);
    // One check serves both answers: No must leave the setting empty and Yes must fill it.
    EXPECT_EQ(stored.empty(), answer == platform::IDNO) << answer;
  }
}

TEST(EditDialogs, RestoringTheDefaultsShowsThemInEveryControl) {
  // The values go only into the stored defaults, not into the current decorations, so the controls
  // can show them only if the restore button reads the setting.
  DecorationSettings saved;
  saved.text.UseShadow = 0, saved.text.UseShadowX = -7, saved.text.UseShadowY = 9, saved.text.FontAntialiase = 1;
  saved.TextPositionXoffset = 12, saved.text.UseTextZone = 0;
  WriteSettingString("textsetdef", FormatTextSetting(saved));
  DecorationSettings logoSaved;
  logoSaved.logo.UseLogoTransparencyColor = 1, logoSaved.LogoPositionDepth = -4;
  WriteSettingString("logosetdef", FormatLogoSetting(logoSaved));
  // Accepting the text dialog below changes the shared decorations, so they are kept here and put
  // back at the end.
  const DecorationSettings before = decorations();
  RunWith("ADDTEXT", [](QDialog& d) {
    d.findChild<QPushButton*>("3064")->click();
    EXPECT_FALSE(d.findChild<QCheckBox*>("3200")->isChecked());
    EXPECT_TRUE(d.findChild<QCheckBox*>("3193")->isChecked());
    EXPECT_EQ(d.findChild<QSpinBox*>("3201")->value(), -7);
    EXPECT_EQ(d.findChild<QSpinBox*>("3202")->value(), 9);
    EXPECT_EQ(d.findChild<QSpinBox*>("3185")->value(), 12);
    EXPECT_FALSE(d.findChild<QCheckBox*>("3206")->isChecked());
    EXPECT_TRUE(d.findChild<QCheckBox*>("3208")->isHidden()) << "shown only with the band";
    // What the controls show is what OK keeps.
    d.accept();
  });
  // OK copies the controls into the decorations, so the restored defaults arrive there without
  // having been typed in.
  EXPECT_EQ(decorations().text.UseShadowX, -7);
  EXPECT_EQ(decorations().text.UseShadow, 0);
  RunWith("ADDLOGO", [](QDialog& d) {
    d.findChild<QPushButton*>("3064")->click();
    EXPECT_TRUE(d.findChild<QCheckBox*>("3207")->isChecked());
    EXPECT_EQ(d.findChild<QSpinBox*>("3187")->value(), -4);
    d.reject();
  });
  decorations() = before;
}

TEST(EditDialogs, TheCloneAndGridDialogsPassTheirKeysToTheMainWindow) {
  CloneBrushSettings brush;
  GridSettings grid;
  const int zoom = 100;
  QDialog* clone = CreateCloneBrushDialog(nullptr, brush, zoom, nullptr);
  QDialog* lines = CreateGridDialog(nullptr, grid, nullptr);
  // The route is chosen by the dialog's object name, so renaming either dialog would cut its keys
  // off from the main window.
  EXPECT_EQ(RouteForWindow(clone->objectName(), false), KeyRoute::ToFrameKeys);
  EXPECT_EQ(RouteForWindow(lines->objectName(), false), KeyRoute::ToFrameKeys);
  // The dialogs were made without a parent, so nothing else deletes them.
  delete clone;
  delete lines;
}

TEST(EditDialogs, TheAboutBoxShowsTheProgramsIcon) {
  // Stays false if the dialog never opens, so the check after the run also catches an action that
  // was not carried out.
  bool seen = false;
  RunWith("ABOUT", [&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("À propos de Lentiva"));
    auto* icon = d.findChild<QLabel*>("LENTIVA");
    seen = icon && !icon->pixmap().isNull();
    EXPECT_FALSE(d.windowIcon().isNull());
    // Closes the box from inside the action; without it the modal loop would go on and RunWith
    // would not return.
    d.findChild<QPushButton*>("1")->click();
  });
  EXPECT_TRUE(seen) << "the icon is drawn beside the texts";
}

}  // namespace
}  // namespace lentiva
