#include "stereo/auto_alignment.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/program_state.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"
#include "tests/stereo/align_test_support.h"

namespace lentiva {
namespace {

class AutoAlignment : public ::testing::Test {
 protected:
  void SetUp() override {
    AdvanceTempFolderNumber();
    saved_ = shell();
    currentAlignment() = {};
    shell().featureMatcherKind = 0, shell().autoAlignMode = 1, shell().APSpeed = 0, shell().autoAlignRecompute = 1;
    shell().nBarrel = 5100, shell().nReport = 0, shell().nNotuserot = 0, shell().stereoWindowMode = 1;
    shell().nAutopara = 0;
  }
  void TearDown() override {
    shell() = saved_;
    currentAlignment() = {};
  }
  ShellState saved_;
};

TEST_F(AutoAlignment, RecoversAKnownTurnSizeAndShiftOfACorpusEye) {
  test::LoadedPair p;
  ASSERT_TRUE(test::LoadCorpusPair("mpo/frozenpond.mpo", p));
  const PackedDib* left = p.left.image.get();
  ASSERT_EQ(GetDibWidth(left), 640);
  DibPtr right = test::Transformed(left, 0.8, 1.01, 24, -12);
  ASSERT_EQ(RunAutoAlignment(nullptr, "", left, right.get(), 1, 0), 0);
  const AlignmentValues& a = currentAlignment();
  const ControlPointFitState& fit = fitState();
  EXPECT_GE(fit.autoAlignMatchCount, 50);
  EXPECT_NEAR(a.alignRotationL - a.alignRotationR, 8, 1) << "tenths of a degree";
  EXPECT_NEAR(a.alignSizeL - a.alignSizeR, 10, 3) << "per mille";
  EXPECT_NEAR(a.alignOffsetY, 12, 1);
  // The offset is the near end of the disparities (2nd to 6th smallest): a few
  // badly placed matches would pull it below the shift.
  EXPECT_NEAR(fit.horizontalOffset, 24, 2);
  EXPECT_NEAR(a.alignOffsetX, 24, 2);
  EXPECT_LE(std::abs(a.alignPerspectiveVL), 5);
  EXPECT_LE(std::abs(a.alignPerspectiveVR), 5);
  EXPECT_LE(std::abs(a.alignPerspectiveHL), 5);
  EXPECT_LE(std::abs(a.alignPerspectiveHR), 5);
  EXPECT_LT(fit.alignMeanError, 1.0);
}

TEST_F(AutoAlignment, BothCorpusPairsGiveEnoughMatches) {
  for (const char* name : {"mpo/frozenpond.mpo", "mpo/sugarshack.mpo"}) {
    SCOPED_TRACE(name);
    test::LoadedPair p;
    ASSERT_TRUE(test::LoadCorpusPair(name, p));
    ASSERT_EQ(RunAutoAlignment(nullptr, "", p.left.image.get(), p.right.image.get(), 1, 0), 0);
    EXPECT_GE(fitState().autoAlignMatchCount, 50);
  }
}

}  // namespace
}  // namespace lentiva
