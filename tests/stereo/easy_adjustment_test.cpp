/*
 * Checks the model behind the easy adjustment dialog without any widgets. Open() takes the two
 * eyes and sets the sliders, Scroll() and SetPosition() move them, and Confirm() writes the result
 * into the shared AlignmentValues; Save() and Restore() carry it through a file. Angles rest at
 * position 900 and sizes at 1000, both in tenths, while the offsets rest at half the eye's width
 * or height. The later tests build the working images and check guide lines and the composed
 * overlay.
 */
#include "stereo/easy_adjustment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/temp_folder.h"
#include "stereo/alignment_values.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// The model works on values_ and camera_, so they are declared before m_ and are constructed first
// and destroyed last.
class EasyAdjustmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    left_ = test::NoiseEye(200, 150, 1);
    right_ = test::NoiseEye(200, 150, 2);
  }
  AlignmentValues values_;
  CameraModel camera_;
  DibPtr left_, right_;
  EasyAdjustment m_{values_, camera_};
};

TEST_F(EasyAdjustmentTest, ScrollingFollowsTheScrollCodesAndTheLink) {
  m_.Open(left_.get(), right_.get(), false);
  // The rows build on one another and must stay in order. Rotation goes from 900 to 901 by a line
  // and to 891 by a page of 10. Linking copies the position and not the step: the right eye goes
  // from 900 straight to 891. The last row asks for 5000, is held to 1800, and leaves the unlinked
  // partner at 891.
  struct Step {
    int slider;
    SliderScrollCode code;
    int thumb;
    bool linked;
    int position, partner, partnerPosition;
  } steps[] = {
      {kEasyRotationL, SliderScrollCode::LineDown, 0, false, 901, kEasyRotationR, 900},
      {kEasyRotationL, SliderScrollCode::PageUp, 0, true, 891, kEasyRotationR, 891},
      {kEasyPerspectiveVL, SliderScrollCode::Thumb, 1000, true, 1000, kEasyPerspectiveVR, 800},  // +10.0 gives -10.0
      {kEasyPerspectiveHR, SliderScrollCode::Bottom, 0, true, 1800, kEasyPerspectiveHL, 1800},
      {kEasyBarrelR, SliderScrollCode::Top, 0, true, 0, kEasyBarrelL, 0},
      {kEasySizeL, SliderScrollCode::PageDown, 0, true, 1010, kEasySizeR, 1000},  // sizes are never linked
      {kEasyRotationR, SliderScrollCode::Thumb, 5000, false, 1800, kEasyRotationL, 891},
  };
  for (const Step& s : steps) {
    m_.linked = s.linked;
    m_.Scroll(s.slider, s.code, s.thumb);
    EXPECT_EQ(m_.Position(s.slider), s.position) << s.slider;
    EXPECT_EQ(m_.Position(s.partner), s.partnerPosition) << s.slider;
  }
  m_.SetFocalLength(12);
  m_.Scroll(kEasyFocal, SliderScrollCode::PageUp);
  // The page of 10 used for rotation would give 2 here; the focal length stops at 8, and the
  // camera follows it without a Confirm().
  EXPECT_EQ(m_.Position(kEasyFocal), 8);
  EXPECT_EQ(camera_.focalLength, 8);
  // Angle labels count from 900, so 800 reads -10.0, while size labels show the position itself in
  // tenths of a percent.
  EXPECT_EQ(m_.Label(kEasyPerspectiveVR), "-10.0 Degré");
  EXPECT_EQ(m_.Label(kEasySizeL), "101.0 %");
}

TEST_F(EasyAdjustmentTest, ReopeningStartsFromZeroButKeepsTheFocalLengthAndOffsets) {
  values_.alignOffsetX = 12, values_.alignOffsetY = -7;
  m_.Open(left_.get(), right_.get(), false);
  // The eyes are 200 by 150, so the centres are 100 and 75. A positive offset X lowers its
  // position, while offset Y is added to its own.
  EXPECT_EQ(m_.Position(kEasyPositionH), 100 - 12);
  EXPECT_EQ(m_.Position(kEasyPositionV), 75 - 7);
  m_.Scroll(kEasyRotationL, SliderScrollCode::Thumb, 1200);
  m_.Scroll(kEasyFocal, SliderScrollCode::Thumb, 35);
  // Without Confirm() the rotation is dropped, but the focal length survives because Scroll() has
  // already written it to the camera.
  m_.Open(left_.get(), right_.get(), false);  // cancelled, opened again
  EXPECT_EQ(m_.Value(kEasyRotationL), 0);
  EXPECT_EQ(m_.Position(kEasyFocal), 35);
  EXPECT_EQ(camera_.canvasHeight, 0);
  m_.Open(left_.get(), right_.get(), true);
  EXPECT_EQ(camera_.canvasHeight, 5);

  m_.Scroll(kEasyRotationR, SliderScrollCode::Thumb, 950);
  m_.Scroll(kEasySizeL, SliderScrollCode::Thumb, 980);
  EXPECT_EQ(m_.Confirm(), 1);
  // Confirm() stores distances from rest: 950 - 900 is 50 and 980 - 1000 is -20. The untouched
  // horizontal slider at 88 gives back the offset 12.
  EXPECT_EQ(values_.alignRotationR, 50);
  EXPECT_EQ(values_.alignSizeL, -20);
  EXPECT_EQ(values_.alignOffsetX, 12);
}

TEST_F(EasyAdjustmentTest, SavedValuesRestoreTheSamePositionsEvenBeyondTheRanges) {
  AdvanceTempFolderNumber();
  const std::string path = test::FreshFolder("easy") + "set.alv";
  m_.Open(left_.get(), right_.get(), false);
  m_.SetPosition(kEasyPositionH, 650);  // three times the width, as a file may hold
  m_.SetPosition(kEasyPositionV, -40);
  m_.SetPosition(kEasyRotationL, 777);
  m_.SetPosition(kEasyBarrelR, 1000);
  m_.SetPosition(kEasySizeR, 1234);
  m_.SetFocalLength(42);
  values_.alignPersShiftL = -30;
  camera_.canvasHeight = 7;
  ASSERT_EQ(m_.Save(path), 1);
  // Taken from the model and not from the numbers above, so the comparison below tests the round
  // trip alone.
  const auto saved = std::array{m_.Position(kEasyPositionH), m_.Position(kEasyPositionV), m_.Position(kEasyRotationL),
                                m_.Position(kEasyBarrelR), m_.Position(kEasySizeR)};

  EasyAdjustment other(values_, camera_);
  // The second model shares camera_ with the first, and opening it without the pop-out variant
  // sets the canvas height to 0. The 7 expected below therefore has to come from the file.
  other.Open(left_.get(), right_.get(), false);
  ASSERT_TRUE(other.Restore(path));
  const auto restored = std::array{other.Position(kEasyPositionH), other.Position(kEasyPositionV),
                                   other.Position(kEasyRotationL), other.Position(kEasyBarrelR),
                                   other.Position(kEasySizeR)};
  EXPECT_EQ(restored, saved);
  EXPECT_EQ(other.Position(kEasyFocal), 42);
  EXPECT_EQ(values_.alignPersShiftL, -30);
  EXPECT_EQ(camera_.canvasHeight, 7);
  EXPECT_FALSE(other.Restore(path + ".missing"));
}

TEST_F(EasyAdjustmentTest, WorkingScaleNeverReachesZero) {
  // 40 of 20000 pixels is 0.2 percent, which a whole number would cut to 0. The scale must stay at
  // 1 or more to be usable as a divisor.
  const WorkingSize s = FitWorkingSize(40, 30, 20000, 15000, false);
  EXPECT_EQ(s.width, 40);
  EXPECT_GE(s.scale, 1);
  // The height is the limit here: 100 of 150 is 66 percent, and the width follows as 200 * 100 /
  // 150, or 133. With the last argument true the scale stays at 100 whatever the area.
  const WorkingSize t = FitWorkingSize(400, 100, 200, 150, false);
  EXPECT_EQ(t.height, 100);
  EXPECT_EQ(t.width, 133);
  EXPECT_EQ(t.scale, 66);
  EXPECT_EQ(FitWorkingSize(400, 100, 200, 150, true).scale, 100);
}

TEST_F(EasyAdjustmentTest, GuideLineAnglesFoldSteepLines) {
  // Beyond 45 degrees a line is measured against the vertical: 45.12 degrees is 451 tenths, and
  // 451 - 900 gives -449. The long run of 10000 keeps the rounding of the rise well below a tenth
  // of a degree.
  const int rise = int(std::lround(std::tan(45.12 * M_PI / 180) * 10000));
  EXPECT_EQ(GuideLineAngle(0, 11000, 10000, 11000 - rise), -449);
  EXPECT_EQ(GuideLineAngle(10000, 11000 - rise, 0, 11000), -449);  // either end first
  EXPECT_EQ(GuideLineAngle(0, 0, 100, 0), 0);
  EXPECT_EQ(GuideLineAngle(10, 0, 10, 100), 0);  // upright stays upright
}

TEST_F(EasyAdjustmentTest, ShortLinesAreForgottenAndClearedLinesCannotLevel) {
  m_.Open(left_.get(), right_.get(), false);
  m_.Build(200, 150);
  m_.FitOverlay(200, 150);
  m_.indication = 1;
  // The ends are less than four pixels apart, too short to give a useful angle, so the line is
  // refused and leaves nothing behind.
  EXPECT_FALSE(m_.FinishGuideLine(false, {20, 20}, {23, 22}));
  EXPECT_FALSE(m_.guide(false).Has());
  // A line rising 10 degrees to the right levels the left eye.
  ASSERT_TRUE(m_.FinishGuideLine(false, {20, 100}, {120, 100 - 18}));
  EXPECT_EQ(m_.guide(false).count, 3);
  m_.AutoAdjust();
  // A rise of 18 over 100 is about 10.2 degrees, or 102 tenths.
  EXPECT_NEAR(m_.Value(kEasyRotationL), 102, 2);

  // Back to rest first, so the 102 from the first adjustment cannot be mistaken for a result. The
  // new line would give about 113 if it survived the clearing.
  m_.SetPosition(kEasyRotationL, 900);
  ASSERT_TRUE(m_.FinishGuideLine(false, {20, 100}, {120, 80}));
  m_.ClearGuides();
  m_.AutoAdjust();
  EXPECT_EQ(m_.Value(kEasyRotationL), 0);
}

TEST_F(EasyAdjustmentTest, PreviewFollowsThePositionsAndTheIndication) {
  m_.Open(left_.get(), right_.get(), false);
  m_.Build(100, 100);
  ASSERT_TRUE(m_.overlay());
  EXPECT_EQ(m_.workingSize().width, 100);
  EXPECT_EQ(GetDibWidth(m_.overlay()), 100);
  m_.DragAlignment(10, 0);  // ten screen pixels are ten image pixels
  EXPECT_EQ(m_.Value(kEasyPositionH), 10);
  m_.Refresh();
  // The working image is half the eye's size, so the offset of 10 image pixels takes 5 columns
  // from the 100.
  EXPECT_EQ(GetDibWidth(m_.overlay()), 95);  // half scale
  m_.indication = 1;
  // The indication alone has changed, so composing again is enough and the working images need no
  // Refresh().
  m_.Compose();
  EXPECT_EQ(test::At(m_.overlay(), 40, 30).g, 0);
}

}  // namespace
}  // namespace lentiva
