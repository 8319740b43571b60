/*
 * Checks how the easy adjustment dialog and the window's state share one camera. CameraLink holds
 * a camera that the dialog edits and pushes its changes into the shell state, where the window's
 * corrections read it; the dialog's model in turn yields the corrected preview. The link must
 * exist before the session is made from it and outlive the dialog.
 */
#include "shell/state/easy_adjustment_params.h"

#include <QSpinBox>
#include <gtest/gtest.h>

#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"
#include "stereo/dialogs/easy_adjustment_dialog.h"
#include "tests/shell/shell_fixtures.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

class EasyAdjustmentSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramState();
    saved_ = shell();
    left_ = test::NoiseEye(160, 120, 1);
    right_ = test::NoiseEye(160, 120, 2);
    // The shell borrows these pointers while left_ and right_ own the images. TearDown puts the
    // saved state back before the members are destroyed.
    shell().dialogPreviewLeft = left_.get();
    shell().dialogPreviewRight = right_.get();
  }
  void TearDown() override {
    shell() = saved_;
    test::ResetProgramState();
  }
  ShellState saved_;
  DibPtr left_, right_;
  int link_ = 0;
};

// The window's corrections read the camera from the window's state: while the
// dialog is open, each change of its camera is there at once, and the preview
// is corrected with it.
TEST_F(EasyAdjustmentSessionTest, TheWindowFollowsTheDialogsCameraWhileItIsOpen) {
  shell().alignFocalLength = 75, shell().alignReversePerspective = 1;
  currentAlignment().alignOffsetX = 6;
  CameraLink camera(shell());
  EasyAdjustmentDialog d(nullptr, EasyAdjustmentSessionOf(shell(), camera), true, link_, 0);
  // Opening keeps the focal length of 75 but starts with a canvas height of 5 and reverse
  // perspective off, although it was on.
  EXPECT_EQ(shell().alignCanvasHeight, 5);
  EXPECT_EQ(shell().alignReversePerspective, 0);
  EXPECT_EQ(shell().alignFieldOfView, FieldOfViewFromFocalLength(75));
  EXPECT_EQ(d.model().Position(kEasyFocal), 75);

  d.Press(3016);  // 35 mm
  EXPECT_EQ(shell().alignFocalLength, 35);
  EXPECT_EQ(shell().alignFieldOfView, 272);
  d.Press(3281);
  EXPECT_EQ(shell().alignReversePerspective, 1);
  // Switched off again, so that it has no part in the preview heights compared below.
  d.Press(3281);

  d.Press(3050);  // tilted: the canvas counts
  ASSERT_TRUE(d.model().corrected(false));
  const int before = GetDibHeight(d.model().corrected(false));
  d.findChild<QSpinBox*>("3271")->setValue(15);
  EXPECT_EQ(shell().alignCanvasHeight, 15);
  ASSERT_TRUE(d.model().corrected(false));
  EXPECT_GT(GetDibHeight(d.model().corrected(false)), before);

  // Thumb position 930 gives a rotation of 30, so 900 is the slider's zero.
  d.ScrollSlider(kEasyRotationL, SliderScrollCode::Thumb, 930);
  d.Press(1);
  EXPECT_EQ(shell().dialogResult, 1);
  EXPECT_EQ(currentAlignment().alignRotationL, 30);
  EXPECT_EQ(currentAlignment().alignOffsetX, 6);
}

TEST_F(EasyAdjustmentSessionTest, TheLinkWritesBackOnlyWhatChanged) {
  CameraLink link(shell());
  // The link's camera still holds the older height. Since the link did not change it, the first
  // Push leaves the 9 alone; the second writes 2, a change of its own.
  shell().alignCanvasHeight = 9;  // written elsewhere meanwhile
  link.camera().focalLength = 35;
  link.Push();
  EXPECT_EQ(shell().alignFocalLength, 35);
  EXPECT_EQ(shell().alignCanvasHeight, 9);
  link.camera().canvasHeight = 2;
  link.Push();
  EXPECT_EQ(shell().alignCanvasHeight, 2);
}

}  // namespace
}  // namespace lentiva
