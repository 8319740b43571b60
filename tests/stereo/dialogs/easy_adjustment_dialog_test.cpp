/*
 * Works the easy adjustment dialog through its buttons, scroll bars and drawing area, and checks
 * the model, the labels and the values it writes. The session lends the dialog the fixture's
 * values, camera and result, and these outlive it, so one dialog's effect can be seen by the next.
 * Message boxes and file choosers are replaced by functions that record the text or return path_.
 * Slider changes reach the alignment values on OK, while a saved file carries them from one dialog
 * to another.
 */
#include "stereo/dialogs/easy_adjustment_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <gtest/gtest.h>
#include <filesystem>

#include "core/settings.h"
#include "core/temp_folder.h"
#include "stereo/alignment_values.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// The file functions capture the fixture and read path_ when called, so a test can change the path
// while a dialog is open.
class EasyAdjustmentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left_ = test::NoiseEye(160, 120, 1);
    right_ = test::NoiseEye(160, 120, 2);
    files_.message = [this](const std::string& text, const std::string&) { messages_.push_back(text); };
    files_.save = [this](const std::string&, const std::string&, const std::string&) { return path_; };
    files_.open = [this](const std::string&, const std::string&, const std::string&) { return path_; };
  }
  EasyAdjustmentSession Session() { return {left_.get(), right_.get(), values_, camera_, {}, result_, ""}; }
  AlignmentValues values_;
  CameraModel camera_;
  int result_ = 0;
  DibPtr left_, right_;
  EasyAdjustmentFiles files_;
  std::vector<std::string> messages_;
  std::string path_;
  int link_ = 0;
};

TEST_F(EasyAdjustmentDialogTest, PopOutVariantHasItsTabAndCanvas) {
  EasyAdjustmentDialog d(nullptr, Session(), true, link_, 0, files_);
  EXPECT_EQ(d.objectName(), "ANGLESP");
  ASSERT_EQ(d.tabs()->count(), 4);
  EXPECT_EQ(d.tabs()->tabText(2).toStdString(), "Anaglyphe J.");
  EXPECT_EQ(camera_.canvasHeight, 5);
  EXPECT_EQ(d.findChild<QSpinBox*>("3271")->value(), 5);
  EasyAdjustmentDialog plain(nullptr, Session(), false, link_, 0, files_);
  EXPECT_EQ(plain.tabs()->tabText(3).toStdString(), "Perspective_H");
  // Both dialogs share camera_, so opening the plain variant puts back to 0 the canvas height that
  // the pop-out variant set to 5.
  EXPECT_EQ(camera_.canvasHeight, 0);
}

TEST_F(EasyAdjustmentDialogTest, ScrollBarActionsAreTheScrollCodes) {
  EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
  d.Press(3016);  // 35 mm
  d.ScrollSlider(kEasyFocal, SliderScrollCode::Thumb, 12);
  // triggerAction() takes the route of a real scroll bar: 12 steps to 13, and a page back ends at
  // 8. The model and the widget are both checked, since either could lag behind the other.
  d.slider(kEasyFocal)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(d.model().Position(kEasyFocal), 13);
  d.slider(kEasyFocal)->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(d.model().Position(kEasyFocal), 8);
  EXPECT_EQ(d.slider(kEasyFocal)->value(), 8);
  d.Press(3176);  // link
  EXPECT_EQ(link_, 1);
  d.slider(kEasyPerspectiveVL)->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // Linked vertical perspectives move in opposite directions: a page of ten tenths on the left
  // gives -1.0 on the right.
  EXPECT_EQ(d.label(kEasyPerspectiveVR)->text().toStdString(), "-1.0 Degré");
}

TEST_F(EasyAdjustmentDialogTest, OkAppliesAndTheFilesRoundTrip) {
  AdvanceTempFolderNumber();
  path_ = test::FreshFolder("easy_dialog") + "pair.alv";
  {
    EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
    // Rotation rests at 900 and counts tenths, so 925 is 2.5 degrees. The horizontal position
    // rests at half the eye width, 80, so 70 below becomes an offset of 10.
    d.ScrollSlider(kEasyRotationL, SliderScrollCode::Thumb, 925);
    d.ScrollSlider(kEasyPositionH, SliderScrollCode::Thumb, 70);
    // Saving comes before the cancel, so the file is the one place from which the second dialog
    // can get these values.
    d.Press(3063);
    d.Press(2);  // cancelled: the values stay unapplied
  }
  EXPECT_EQ(result_, 0);
  EXPECT_EQ(values_.alignRotationL, 0);
  EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
  d.Press(3065);
  EXPECT_EQ(d.model().Position(kEasyRotationL), 925);
  EXPECT_EQ(d.label(kEasyRotationL)->text().toStdString(), "2.5 Degré");
  d.Press(1);
  EXPECT_EQ(result_, 1);
  EXPECT_EQ(values_.alignRotationL, 25);
  EXPECT_EQ(values_.alignOffsetX, 10);
  // A name typed without an extension is saved with the default one.
  path_ = test::FreshFolder("easy_dialog") + "typed";
  d.Press(3063);
  EXPECT_TRUE(std::filesystem::exists(path_ + ".alv"));
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(EasyAdjustmentDialogTest, GuideLinesNeedNeutralPerspectiveAndAlternationHasAFloor) {
  EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
  d.resize(900, 600);
  d.Press(3047);
  // A single step away from neutral is enough for the press in the area to be refused with the
  // message.
  d.ScrollSlider(kEasyPerspectiveHL, SliderScrollCode::LineDown);
  d.AreaPress({10, 10});
  EXPECT_EQ(messages_, std::vector<std::string>{"You have to reset the perspective rotation before auto-rotation"});
  d.findChild<QSpinBox*>("3056")->setValue(0);
  d.Press(3048);
  EXPECT_TRUE(d.alternationTimer().isActive());
  // The 0 entered above must not reach the timer, because a QTimer with interval 0 fires again as
  // soon as the pending events are handled.
  EXPECT_EQ(d.alternationTimer().interval(), 10);
}

TEST_F(EasyAdjustmentDialogTest, DoubleClickTogglesTheFullSizeBoxWithTheOption) {
  EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
  auto* box = d.findChild<QCheckBox*>("3049");
  ASSERT_NE(box, nullptr);
  d.AreaDoubleClick();
  EXPECT_TRUE(d.model().fullSize);
  EXPECT_TRUE(box->isChecked());
  // click() emits the clicked signal as a mouse would, so the change runs from the box to the
  // model; the double click above tested the other direction.
  box->click();
  EXPECT_FALSE(d.model().fullSize);
  EXPECT_FALSE(box->isChecked());
}

}  // namespace
}  // namespace lentiva

namespace lentiva {
namespace {

// The stored grid is held to the spin box's range where it is read, so that
// the drawing's line positions never overflow.
TEST_F(EasyAdjustmentDialogTest, StoredGridIsHeldToItsRange) {
  // The first number fits a 32-bit int and the second does not, so limiting has to work for both:
  // each ends at 50. A negative number ends at 0, and 12 passes unchanged.
  struct Case {
    const char* stored;
    int divisions;
  } cases[] = {{"2000000000", 50}, {"99999999999999", 50}, {"-7", 0}, {"", 10}, {"12", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // Written before the dialog is built, because the grid is taken over while it opens.
    WriteSettingString("Grid", c.stored);
    EasyAdjustmentDialog d(nullptr, Session(), false, link_, 0, files_);
    EXPECT_EQ(d.area()->gridDivisions, c.divisions);
    EXPECT_EQ(d.findChild<QSpinBox*>("3272")->value(), c.divisions);
  }
  // The setting outlives the fixture, so the last case's 12 would otherwise still be stored for
  // later dialogs.
  WriteSettingString("Grid", "");
}

}  // namespace
}  // namespace lentiva
