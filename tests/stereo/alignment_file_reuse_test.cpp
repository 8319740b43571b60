// The driver's use of the pair's alignment value file.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings.h"
#include "core/temp_folder.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/auto_alignment.h"
#include "stereo/control_point_fit.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// Each test gets a new folder, a left file in it and a pair with a known shift. Align hands the
// same settings_ and state_ to every call, so what one call leaves in state_ is what the next one
// in that test starts from; the tests set recompute or clear values in between where that matters.
class AlignmentFileReuse : public ::testing::Test {
 protected:
  void SetUp() override {
    AdvanceTempFolderNumber();
    settings_.featureMatcherKind = 0, settings_.APSpeed = 0, settings_.nReport = 0;
    settings_.nBarrel = 5100, settings_.nNotuserot = 0, settings_.stereoWindowMode = 0, settings_.nAutopara = 0;
    state_.autoAlignMode = 1;
    dir_ = test::FreshFolder("reuse");
    left_ = dir_ + "scene_l.jpg";
    // The left file only has to exist, since the eyes are passed as bitmaps; its path decides
    // where the value file goes, scene_l.jpg giving alignment/scene_l.alv.
    test::WriteFileBytes(left_, "x");
    alv_ = dir_ + "alignment/scene_l.alv";
    l_ = test::TexturedEye(320, 240, 8);
    // No turn and no scaling, only 7 pixels right and 4 down: the fits below are expected near X 7
    // and Y -4, the vertical sign being reversed.
    r_ = test::Transformed(l_.get(), 0, 1.0, 7, 4);
  }
  // One alignment on the fixture's state, as the window counts it: 0 aligned, 1 not.
  int Align(const std::string& leftPath, const PackedDib* l, const PackedDib* r,
            ProgressStop& progress = NoProgress()) {
    return RunAutoAlignment(AlignInput{leftPath, l, r}, settings_, state_, progress).ok() ? 0 : 1;
  }
  AlignerSettings settings_;
  AlignerState state_;
  std::string dir_, left_, alv_;
  DibPtr l_, r_;
};

TEST_F(AlignmentFileReuse, StoredValuesAreTakenWithoutMatching) {
  std::filesystem::create_directories(dir_ + "alignment");
  // The AlignmentValueFile=1 entry is what makes the file count as stored values; a file without
  // it is recomputed, as a later test shows.
  test::WriteFileBytes(alv_,
                       "[Data]\r\nAlignmentValueFile=1\r\nRotation_L=3\r\nRotation_R=-2\r\nSize1000_L=5\r\n"
                       "Size1000_R=-4\r\nPosition_H=-17\r\nN_Position_V=6\r\nPerspectiveV_L=1\r\nPerspectiveH_R=-1\r\n"
                       "FocalLength=35\r\nNear_Far_Point=44\r\nImage_Width=320\r\nImage_Height=240\r\n"
                       "Mean_Error_H=123456\r\n");
  // With 0 a stored file may be used; 1 would have it deleted and the pair matched afresh.
  state_.recompute = 0;
  // 8 * 8 / 150 is 0 in integers, so no blob is drawn and the eye is plain grey. It is not 320 x
  // 240 as the file says either, and the values are still taken.
  DibPtr flat = test::TexturedEye(8, 8, 1);  // a matcher would find nothing here
  ASSERT_EQ(Align(left_, flat.get(), flat.get()), 0);
  const AlignmentValues& a = state_.values;
  EXPECT_EQ(a.alignRotationL, 3);
  EXPECT_EQ(a.alignRotationR, -2);
  EXPECT_EQ(a.alignSizeL, 5);
  EXPECT_EQ(a.alignSizeR, -4);
  // Position_H is stored with the opposite sign: -17 in the file is an offset of 17. N_Position_V
  // keeps its sign.
  EXPECT_EQ(a.alignOffsetX, 17);
  EXPECT_EQ(a.alignOffsetY, 6);
  EXPECT_EQ(a.alignPerspectiveVL, 1);
  EXPECT_EQ(a.alignPerspectiveHR, -1);
  EXPECT_EQ(state_.camera.fieldOfView, 272);
  EXPECT_EQ(state_.fit.nearFarDistance, 44);
  // The file holds the error times 10000: 123456 stands for 12.3456, of which 12 is expected.
  EXPECT_EQ(state_.fit.alignMeanError, 12);
}

TEST_F(AlignmentFileReuse, FitIsWrittenAndReadBack) {
  state_.recompute = 1;
  ASSERT_EQ(Align(left_, l_.get(), r_.get()), 0);
  const AlignmentValues fitted = state_.values;
  EXPECT_NEAR(fitted.alignOffsetY, -4, 1);  // truncated toward zero
  EXPECT_NEAR(fitted.alignOffsetX, 7, 1);
  ASSERT_TRUE(std::filesystem::exists(alv_));
  EXPECT_EQ(ReadIniInt(alv_, "AlignmentValueFile"), 1);
  EXPECT_EQ(ReadIniInt(alv_, "FocalLength"), 35);
  EXPECT_EQ(ReadIniInt(alv_, "Image_Width"), 320);
  // The reverse of the reading above: an offset of 7 is written as -7.
  EXPECT_EQ(ReadIniInt(alv_, "Position_H"), -fitted.alignOffsetX);
  EXPECT_EQ(ReadIniInt(alv_, "Mean_Error_H"), int(state_.fit.alignMeanError * 10000));
  // Emptied so that the values compared below cannot be left over from the first call.
  state_.values = {};
  state_.recompute = 0;
  ASSERT_EQ(Align(left_, l_.get(), r_.get()), 0);
  EXPECT_EQ(state_.values.alignOffsetX, fitted.alignOffsetX);
  EXPECT_EQ(state_.values.alignOffsetY, fitted.alignOffsetY);
  EXPECT_EQ(state_.values.alignRotationL, fitted.alignRotationL);
}

TEST_F(AlignmentFileReuse, WhenTheFileIsNeitherReadNorWritten) {
  // Not marked as an alignment value file: recomputed, and the file kept, as
  // nReport 1 writes none to take its place.
  std::filesystem::create_directories(dir_ + "alignment");
  // The marker entry is missing, so the rotation of 40 must not be taken as a stored value.
  test::WriteFileBytes(alv_, "[Data]\r\nRotation_L=40\r\n");
  state_.recompute = 0;
  settings_.nReport = 1;
  ASSERT_EQ(Align(left_, l_.get(), r_.get()), 0);
  // The call itself turned recompute from 0 to 1 on meeting the unmarked file, and the caller sees
  // that in its state.
  EXPECT_EQ(state_.recompute, 1);
  EXPECT_EQ(test::ReadFileBytes(alv_), "[Data]\r\nRotation_L=40\r\n");
  EXPECT_NEAR(state_.values.alignOffsetY, -4, 1);
  // A left file that does not exist: nothing written beside it.
  settings_.nReport = 0;
  // Writing is allowed again and the alignment folder already exists, so the missing left file is
  // the one reason left for no value file.
  ASSERT_EQ(Align(dir_ + "gone_l.jpg", l_.get(), r_.get()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "alignment/gone_l.alv"));
}

TEST_F(AlignmentFileReuse, AFolderThatCannotTakeTheFileKeepsTheValuesAndNamesTheFile) {
  // A file where the folder would be: the folder cannot be made, even by root.
  test::WriteFileBytes(dir_ + "alignment", "in the way");
  state_.recompute = 1;
  // Failing to write the value file does not fail the alignment: the result is still ok, and the
  // path is reported in unwrittenValueFile.
  ASSERT_EQ(Align(left_, l_.get(), r_.get()), 0);
  EXPECT_NEAR(state_.values.alignOffsetX, 7, 1);
  EXPECT_EQ(state_.fit.unwrittenValueFile, alv_);
  // Written the next time: nothing left to tell.
  std::filesystem::remove(dir_ + "alignment");
  // The call has to make the folder itself now that the name is free, and a successful write
  // clears the path reported before.
  ASSERT_EQ(Align(left_, l_.get(), r_.get()), 0);
  EXPECT_TRUE(std::filesystem::exists(alv_));
  EXPECT_EQ(state_.fit.unwrittenValueFile, "");
}

TEST_F(AlignmentFileReuse, PositionsOnlyAndNoPoints) {
  settings_.nNotuserot = 1;
  // A turn of 1 degree and a scale of 1.01 give the fit something to correct, so the zeros below
  // show that nNotuserot holds rotation, size and perspective back.
  DibPtr turned = test::Transformed(l_.get(), 1.0, 1.01, 7, 4);
  ASSERT_EQ(Align("", l_.get(), turned.get()), 0);
  const AlignmentValues& a = state_.values;
  EXPECT_EQ(a.alignRotationL, 0);
  EXPECT_EQ(a.alignRotationR, 0);
  EXPECT_EQ(a.alignSizeL, 0);
  EXPECT_EQ(a.alignSizeR, 0);
  EXPECT_EQ(a.alignPerspectiveVL, 0);
  EXPECT_EQ(a.alignPerspectiveVR, 0);
  // One even colour offers no points to match, so the alignment must report failure.
  DibPtr flat = test::FilledEye(64, 48, [](int, int) { return test::Px{50, 50, 50}; });
  EXPECT_EQ(Align("", flat.get(), flat.get()), 1);
}

TEST_F(AlignmentFileReuse, StopFlagLeavesThePreviousValues) {
  // A value that the pair's shift of 7 would not produce, so a fit that wrote its result in spite
  // of the stop would show.
  state_.values.alignOffsetX = 33;
  class Stopped : public ProgressStop {
   public:
    void Progress(int, ProgressPhase) override {}
    // Asks for the stop from the first time it is consulted.
    bool StopRequested() override { return true; }
  } stop;
  EXPECT_EQ(Align(left_, l_.get(), r_.get(), stop), 1);
  EXPECT_EQ(state_.values.alignOffsetX, 33);
  EXPECT_FALSE(std::filesystem::exists(alv_));
}

// What a call takes from the state it is handed, so that calls run out of
// order can be checked: a fresh fit takes nothing; a reused file keeps the
// earlier match count; no points keep it too; a recompute an earlier file may
// have asked for deletes the next file; a stop leaves the state as it was.
TEST_F(AlignmentFileReuse, ACallTellsWhenItUsedWhatItCameWith) {
  class Stop : public ProgressStop {
   public:
    void Progress(int, ProgressPhase) override {}
    bool StopRequested() override { return true; }
  };
  const AlignerSettings settings;
  // A local state in place of the fixture's, so that the values planted in it and its readCarried
  // flag depend on this sequence alone. The steps below build on each other and must keep their
  // order.
  AlignerState state;
  state.recompute = 0;
  // A planted count: the fit has to replace it without readCarried being set.
  state.fit.autoAlignMatchCount = 77;
  auto run = [&](const std::string& leftPath, const PackedDib* l, const PackedDib* r, ProgressStop& progress) {
    return RunAutoAlignment(AlignInput{leftPath, l, r}, settings, state, progress).ok();
  };
  ASSERT_TRUE(run(left_, l_.get(), r_.get(), NoProgress()));
  EXPECT_FALSE(state.readCarried);
  const int fitted = state.fit.autoAlignMatchCount;
  EXPECT_GT(fitted, 20);
  ASSERT_TRUE(std::filesystem::exists(alv_));

  // The file just written is reused here and supplies no match count, so the planted 5 survives
  // and readCarried must tell that the count is an earlier one.
  state.fit.autoAlignMatchCount = 5;
  ASSERT_TRUE(run(left_, l_.get(), r_.get(), NoProgress())) << "the file just written";
  EXPECT_TRUE(state.readCarried);
  EXPECT_EQ(state.fit.autoAlignMatchCount, 5);
  EXPECT_EQ(state.camera.fieldOfView, FieldOfViewFromFocalLength(35));

  DibPtr flat = test::FilledEye(64, 48, [](int, int) { return test::Px{50, 50, 50}; });
  // Without points the call fails before it has a count of its own, so the 5 stays and is again
  // reported as carried.
  EXPECT_FALSE(run("", flat.get(), flat.get(), NoProgress()));
  EXPECT_TRUE(state.readCarried);
  EXPECT_EQ(state.fit.autoAlignMatchCount, 5);

  // The value file from the first call is still there. Recompute makes this call delete it and
  // match again, and the same eyes give the same count as the first fit.
  state.recompute = 1;
  ASSERT_TRUE(run(left_, l_.get(), r_.get(), NoProgress()));
  EXPECT_TRUE(state.readCarried) << "the file was deleted on the recompute it came with";
  EXPECT_EQ(state.fit.autoAlignMatchCount, fitted);

  // A copy taken before the stopped call, to compare with afterwards; recompute is still 1 at this
  // point and must stay so.
  const AlignerState before = state;
  Stop stop;
  EXPECT_FALSE(run(dir_ + "other_l.jpg", l_.get(), r_.get(), stop));
  EXPECT_TRUE(state.readCarried);
  EXPECT_EQ(state.values.alignOffsetX, before.values.alignOffsetX);
  EXPECT_EQ(state.camera.fieldOfView, before.camera.fieldOfView);
  EXPECT_EQ(state.fit.autoAlignMatchCount, before.fit.autoAlignMatchCount);
  EXPECT_EQ(state.recompute, 1);
}

// Rows give mode, speed and quick, then the expected longer side and ratio. In mode 0 a non-zero
// quick raises the side from 300 to 500; in modes 1 to 3 speed 1 raises it to 1600. Mode 9 expects
// the same 1600 and 0.9 as mode 4.
TEST(MatcherWorkingSize, ByModeAndPrecision) {
  struct Case {
    int mode, speed, quick, side;
    double ratio;
  };
  const Case cases[] = {{0, 0, 0, 300, 0.6}, {0, 1, 2, 500, 0.6}, {0, 0, 7, 500, 0.6}, {1, 0, 0, 600, 0.6},
                        {1, 1, 0, 1600, 0.6}, {2, 0, 0, 700, 0.6}, {2, 1, 0, 1600, 0.7}, {3, 0, 0, 800, 0.7},
                        {3, 1, 0, 1600, 0.8}, {4, 0, 0, 1600, 0.9}, {9, 1, 0, 1600, 0.9}};
  for (const Case& c : cases) {
    const MatcherWorkingSize s = BuiltInMatcherSize(c.mode, c.speed, c.quick);
    EXPECT_EQ(s.longerSide, c.side) << c.mode << " " << c.speed;
    // Compared exactly, without a tolerance: a ratio reached by arithmetic could differ in its
    // last bit and fail here.
    EXPECT_EQ(s.ratio, c.ratio) << c.mode << " " << c.speed;
  }
}

}  // namespace
}  // namespace lentiva
