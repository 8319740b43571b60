#include "stereo/auto_alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <thread>

#include <opencv2/features2d.hpp>

#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/jpeg_reader.h"
#include "stereo/aligner_params.h"
#include "stereo/alignment_values.h"
#include "stereo/control_point_fit.h"
#include "tests/stereo/align_test_support.h"

namespace lentiva {
namespace {

class AutoAlignment : public ::testing::Test {
 protected:
  void SetUp() override {
    AdvanceTempFolderNumber();
    settings_.featureMatcherKind = 0, settings_.APSpeed = 0;
    settings_.nBarrel = 5100, settings_.nReport = 0, settings_.nNotuserot = 0, settings_.stereoWindowMode = 1;
    settings_.nAutopara = 0;
    state_.autoAlignMode = 1, state_.recompute = 1;
  }
  // One alignment on the fixture's state, as the window counts it: 0 aligned, 1 not.
  int Align(const std::string& leftPath, const PackedDib* l, const PackedDib* r) {
    return RunAutoAlignment(AlignInput{leftPath, l, r}, settings_, state_, NoProgress()).ok() ? 0 : 1;
  }
  AlignerSettings settings_;
  AlignerState state_;
};

TEST_F(AutoAlignment, RecoversAKnownTurnSizeAndShiftOfACorpusEye) {
  test::LoadedPair p;
  ASSERT_TRUE(test::LoadCorpusPair("mpo/frozenpond.mpo", p));
  const PackedDib* left = p.left.image.get();
  ASSERT_EQ(GetDibWidth(left), 640);
  DibPtr right = test::Transformed(left, 0.8, 1.01, 24, -12);
  ASSERT_EQ(Align("", left, right.get()), 0);
  const AlignmentValues& a = state_.values;
  const ControlPointFitState& fit = state_.fit;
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
    ASSERT_EQ(Align("", p.left.image.get(), p.right.image.get()), 0);
    EXPECT_GE(state_.fit.autoAlignMatchCount, 50);
  }
}

// Left and right crops of one photo, the right taken `dx` columns right and
// `dy` rows lower: a pure translation of every scene point by (-dx, -dy).
struct CropCase {
  const char* source;  // "mpo/...:L", "mpo/...:R" or a JPEG
  int x0, y0, width, height, dx, dy;
};

cv::Mat SourcePhoto(const std::string& source) {
  const size_t colon = source.find(':');
  if (colon == std::string::npos) {
    DibPtr dib = LoadJpegAsDib(test::Corpus(source), nullptr, nullptr, 0, NoProgress());
    return dib ? test::DibToMat(dib.get()) : cv::Mat();
  }
  test::LoadedPair p;
  if (!test::LoadCorpusPair(source.substr(0, colon), p)) return {};
  return test::DibToMat((source[colon + 1] == 'L' ? p.left : p.right).image.get());
}

// Matches OpenCV's own SIFT finds between the crops that agree with the true
// translation within a pixel (ratio test 0.75, as its author proposed).
int ConsistentSiftMatches(const cv::Mat& left, const cv::Mat& right, int dx, int dy) {
  // The peer runs on this thread alone: OpenCV's own worker threads (which
  // the thread checker cannot follow) would change none of its matches.
  struct OneThread {
    int saved = cv::getNumThreads();
    OneThread() { cv::setNumThreads(1); }
    ~OneThread() { cv::setNumThreads(saved); }
  } oneThread;
  cv::Mat gl, gr;
  cv::cvtColor(left, gl, cv::COLOR_BGR2GRAY);
  cv::cvtColor(right, gr, cv::COLOR_BGR2GRAY);
  cv::Ptr<cv::SIFT> sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> kl, kr;
  cv::Mat dl, dr;
  sift->detectAndCompute(gl, cv::noArray(), kl, dl);
  sift->detectAndCompute(gr, cv::noArray(), kr, dr);
  if (kl.size() < 2 || kr.size() < 2) return 0;
  std::vector<std::vector<cv::DMatch>> knn;
  cv::BFMatcher(cv::NORM_L2).knnMatch(dl, dr, knn, 2);
  int consistent = 0;
  for (const auto& m : knn) {
    if (m.size() < 2 || m[0].distance >= 0.75f * m[1].distance) continue;
    const cv::Point2f a = kl[size_t(m[0].queryIdx)].pt, b = kr[size_t(m[0].trainIdx)].pt;
    if (std::fabs(b.x - a.x + dx) <= 1 && std::fabs(b.y - a.y + dy) <= 1) ++consistent;
  }
  return consistent;
}

// Crops of corpus photos moved by whole pixels, aligned as Alt+A does (the
// four matcher attempts until one has more than 50 points), beside OpenCV's
// SIFT as a peer.
TEST_F(AutoAlignment, PureTranslationsOfPhotoCropsGiveTheirOffsetsBesideSift) {
  const CropCase cases[] = {
      {"mpo/frozenpond.mpo:L", 60, 60, 420, 320, 12, 5},   {"mpo/frozenpond.mpo:R", 100, 40, 500, 380, -9, 3},
      {"mpo/frozenpond.mpo:L", 200, 150, 300, 240, 20, -7}, {"mpo/sugarshack.mpo:L", 60, 60, 420, 320, 12, 5},
      {"mpo/sugarshack.mpo:R", 120, 100, 360, 300, -15, -4}, {"jpeg/flower.jpg", 30, 30, 400, 300, 8, 6},
      {"jpeg/flower.jpg", 100, 80, 320, 240, -6, -9},      {"mpo/sugarshack.mpo:L", 20, 30, 600, 420, 3, 11},
      {"mpo/frozenpond.mpo:R", 40, 20, 560, 440, -4, -2},
  };
  settings_.nBarrel = 0;
  for (const CropCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.width << "x" << c.height << " moved " << c.dx << ","
                                    << c.dy);
    const cv::Mat photo = SourcePhoto(c.source);
    ASSERT_FALSE(photo.empty());
    ASSERT_LE(c.x0 + c.dx + c.width, photo.cols);
    ASSERT_LE(c.y0 + c.dy + c.height, photo.rows);
    const cv::Mat left = photo(cv::Rect(c.x0, c.y0, c.width, c.height)).clone();
    const cv::Mat right = photo(cv::Rect(c.x0 + c.dx, c.y0 + c.dy, c.width, c.height)).clone();
    DibPtr l = test::MatToDib(left), r = test::MatToDib(right);
    int result = 1;
    for (int mode = 1; mode <= 4; ++mode) {
      state_.autoAlignMode = mode;
      result = Align("", l.get(), r.get());
      if (state_.fit.autoAlignMatchCount > 50) break;
    }
    const int ours = state_.fit.autoAlignMatchCount;
    const int sift = ConsistentSiftMatches(left, right, c.dx, c.dy);
    if (sift >= 20) {
      EXPECT_GE(ours, 20) << "SIFT found " << sift;
    }
    if (ours < 20) continue;  // the command reports "Auto adjustment error!" then
    ASSERT_EQ(result, 0);
    const AlignmentValues& a = state_.values;
    EXPECT_EQ(a.alignOffsetY, c.dy) << "the whole vertical offset, nearest pixel";
    // The horizontal offset is the near end of the disparities (mean of the
    // 2nd to 6th smallest) cut toward zero: the true disparity or, where a
    // few matches fall short of it, a pixel or two below.
    EXPECT_LE(a.alignOffsetX, -c.dx);
    EXPECT_GE(a.alignOffsetX, -c.dx - 2);
  }
}

// What an alignment leaves that a caller reads.
std::string Outcome(const Status& status, const AlignerState& s, const std::string& alv) {
  const AlignmentValues& a = s.values;
  const ControlPointFitState& f = s.fit;
  std::ostringstream out;
  out << status.ok() << " " << s.readCarried << " | " << a.alignRotationL << " " << a.alignRotationR << " "
      << a.alignSizeL << " " << a.alignSizeR << " " << a.alignOffsetX << " " << a.alignOffsetY << " "
      << a.alignPerspectiveVL << " " << a.alignPerspectiveVR << " " << a.alignPerspectiveHL << " "
      << a.alignPerspectiveHR << " " << a.alignBarrelL << " | " << s.camera.fieldOfView << " "
      << s.camera.canvasHeight << " " << s.recompute << " | " << f.autoAlignMatchCount << " " << f.controlPointCount
      << " " << f.horizontalOffset << " " << f.nearFarDistance << " " << f.alignMeanError << " | "
      << test::ReadFileBytes(alv);
  return out.str();
}

// Two alignments at once, each on its own state, find what each finds alone:
// nothing of one reaches the other (values, fit, files, the stop).
TEST_F(AutoAlignment, TwoAlignmentsAtOnceGiveWhatEachGivesAlone) {
  test::LoadedPair corpus;
  ASSERT_TRUE(test::LoadCorpusPair("mpo/frozenpond.mpo", corpus));
  struct Job {
    DibPtr left, right;
    std::string leftPath, alv;
    AlignerSettings settings;
  } jobs[2];
  jobs[0].left = DuplicateDib(corpus.left.image.get());
  jobs[0].right = test::Transformed(jobs[0].left.get(), 0.8, 1.01, 24, -12);
  jobs[1].left = test::TexturedEye(400, 300, 5);
  jobs[1].right = test::Transformed(jobs[1].left.get(), -0.5, 1.0, -9, 4);
  jobs[1].settings.stereoWindowMode = 0, jobs[1].settings.nBarrel = 0;
  for (int k = 0; k < 2; ++k) {
    const std::string dir = test::FreshFolder("two_at_once_" + std::to_string(k));
    jobs[k].leftPath = dir + "pair.jpg";
    test::WriteFileBytes(jobs[k].leftPath, "x");
    jobs[k].alv = AlignmentValueFilePathFor(jobs[k].leftPath);
  }
  auto run = [&](int k, std::string& outcome) {
    AlignerState state;
    state.recompute = 1;
    const Job& j = jobs[k];
    const Status status =
        RunAutoAlignment(AlignInput{j.leftPath, j.left.get(), j.right.get()}, j.settings, state, NoProgress());
    outcome = Outcome(status, state, j.alv);
    std::filesystem::remove(j.alv);
  };
  std::string alone[2], together[2];
  for (int k = 0; k < 2; ++k) run(k, alone[k]);
  ASSERT_NE(alone[0], alone[1]);
  EXPECT_TRUE(alone[0].starts_with("1 0 |")) << alone[0];
  EXPECT_TRUE(alone[1].starts_with("1 0 |")) << alone[1];
  std::thread other([&] { run(1, together[1]); });
  run(0, together[0]);
  other.join();
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

}  // namespace
}  // namespace lentiva
