/*
 * Runs the SURF matcher on generated textures whose true displacement is known, and checks the
 * pairs it reports, the text file it writes and the steps beneath. Matching yields keypoints for
 * both images, pairs of indices into those two lists, and a refined position for each pair; the
 * file is written from the refined positions. Thresholds are mostly shares of the pairs found,
 * since a few wrong matches are acceptable. The last tests call the refinement, neighbour search
 * and descriptor comparison directly with controlled input.
 */
#include "stereo/surf_matcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/crop_resize.h"
#include "tests/stereo/align_test_support.h"
#include "tests/stereo/test_eyes.h"

namespace lentiva {
namespace {

// Resizes to the eye's own size, so only the conversion to grey takes effect and keypoint
// coordinates stay those of the eye.
DibPtr Gray(const PackedDib* eye) { return ResizeDibToGray(eye, GetDibWidth(eye), GetDibHeight(eye)); }

TEST(SurfMatcher, IdenticalImagesMatchEachKeypointWithItself) {
  DibPtr eye = test::TexturedEye(240, 180, 7);
  DibPtr g = Gray(eye.get());
  SurfMatches m = MatchGrayImagesWithSurf(g.get(), g.get(), 0.6, NoProgress());
  // Stops on a nearly empty result, since the 80 percent share below would mean little with a
  // handful of keypoints.
  ASSERT_GT(m.left.size(), 50u);
  EXPECT_EQ(m.left.size(), m.right.size());
  EXPECT_GT(m.pairs.size(), m.left.size() * 8 / 10);
  for (const auto& [l, r] : m.pairs) {
    EXPECT_EQ(m.left[l].x, m.right[r].x);
    EXPECT_EQ(m.left[l].y, m.right[r].y);
  }
}

TEST(SurfMatcher, ShiftedAndTurnedCopyGivesItsDisparity) {
  DibPtr eye = test::TexturedEye(320, 240, 3);
  DibPtr moved = test::Transformed(eye.get(), 0, 1.0, 9, -4);
  DibPtr turned = test::Transformed(eye.get(), 20, 1.0, 0, 0);
  DibPtr g = Gray(eye.get()), gm = Gray(moved.get()), gt = Gray(turned.get());
  SurfMatches m = MatchGrayImagesWithSurf(g.get(), gm.get(), 0.6, NoProgress());
  ASSERT_GT(m.pairs.size(), 50u);
  // Counts the pairs whose displacement is within one pixel of the applied shift (+9, -4) in both
  // directions.
  int good = 0;
  for (const auto& [l, r] : m.pairs)
    good += std::fabs(m.right[r].x - m.left[l].x - 9) < 1.0 && std::fabs(m.right[r].y - m.left[l].y + 4) < 1.0;
  EXPECT_GT(good, int(m.pairs.size()) * 9 / 10);
  // Turned by 20 degrees about the centre: the orientation keeps the descriptors alike.
  m = MatchGrayImagesWithSurf(g.get(), gt.get(), 0.6, NoProgress());
  const double a = -20 * 3.14159265358979 / 180;
  good = 0;
  for (const auto& [l, r] : m.pairs) {
    // The grey rows run from the top, the picture rows of the warp too.
    const double x = m.left[l].x - 160, y = m.left[l].y - 120;
    // Turns the left keypoint about the centre (160, 120) to get its expected place. A point at
    // (260, 120) has x = 100, y = 0 and lands near (254.0, 154.2).
    const double ex = x * std::cos(a) + y * std::sin(a) + 160, ey = -x * std::sin(a) + y * std::cos(a) + 120;
    good += std::hypot(m.right[r].x - ex, m.right[r].y - ey) < 2.0;
  }
  // The fixed minimum keeps a very small set of pairs from passing on its percentage alone.
  EXPECT_GT(good, 30);
  EXPECT_GT(good, int(m.pairs.size()) * 8 / 10);
}

TEST(SurfMatcher, FlatImageWritesOnlyTheClosingLine) {
  DibPtr flat = test::FilledEye(120, 90, [](int, int) { return test::Px{90, 90, 90}; });
  DibPtr g = Gray(flat.get());
  const std::string path = test::FreshFolder("surf_flat") + "output.oto";
  // Finding no matches still counts as success; 0 is returned for a path that cannot be written or
  // a missing image, as the two calls after the file check show.
  EXPECT_EQ(MatchPairWithSurf(g.get(), g.get(), path, 1.0f, 0.6, NoProgress()), 1);
  EXPECT_EQ(test::ReadFileBytes(path), "Found 0 matches.\n");
  EXPECT_EQ(MatchPairWithSurf(g.get(), g.get(), "/nonexistent/dir/output.oto", 1.0f, 0.6, NoProgress()), 0);
  EXPECT_EQ(MatchPairWithSurf(nullptr, g.get(), path, 1.0f, 0.6, NoProgress()), 0);
}

TEST(SurfMatcher, WrittenCoordinatesAreScaled) {
  DibPtr eye = test::TexturedEye(200, 150, 11);
  DibPtr g = Gray(eye.get());
  SurfMatches m = MatchGrayImagesWithSurf(g.get(), g.get(), 0.6, NoProgress());
  ASSERT_FALSE(m.pairs.empty());
  ASSERT_EQ(m.refined.size(), m.pairs.size());
  const std::string path = test::FreshFolder("surf_scale") + "output.oto";
  ASSERT_EQ(MatchPairWithSurf(g.get(), g.get(), path, 2.5f, 0.6, NoProgress()), 1);
  // Identical eyes: every pair is kept, on the same place on both sides.
  for (const RefinedMatch& p : m.refined) {
    EXPECT_FALSE(p.dropped);
    EXPECT_NEAR(p.x, p.X, 1e-3);
    EXPECT_NEAR(p.y, p.Y, 1e-3);
  }
  // The first refined match is the first line of the file because the loop above has shown that
  // none was dropped.
  const RefinedMatch& k = m.refined[0];
  char line[200];
  // The scale is multiplied in as float and widened afterwards. Multiplying in double could change
  // the last printed digits and break the exact comparison.
  std::snprintf(line, sizeof line, "c x%f y%f X%f Y%f\n", double(2.5f * k.x), double(2.5f * k.y), double(2.5f * k.X),
                double(2.5f * k.Y));
  const std::string text = test::ReadFileBytes(path);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), line);
  EXPECT_NE(text.find("Found " + std::to_string(m.pairs.size()) + " matches.\n"), std::string::npos);
  // Checks the number format on its own with round values: 2.5 x 100 = 250 and 2.5 x 40 = 100.
  std::snprintf(line, sizeof line, "x%f y%f", double(2.5f * 100.0f), double(2.5f * 40.0f));
  EXPECT_STREQ(line, "x250.000000 y100.000000");
}

// A pair whose neighbourhoods differ is dropped; a right keypoint placed a
// pixel off is put back on the left pixel's place.
TEST(SurfMatcher, RefinementPlacesPairsAndDropsUnlikeOnes) {
  DibPtr eye = test::TexturedEye(200, 150, 5);
  DibPtr moved = test::Transformed(eye.get(), 0, 1.0, 3, -2);
  DibPtr gl = Gray(eye.get()), gr = Gray(moved.get());
  // The most textured neighbourhood of the left eye.
  const cv::Mat grey(150, 200, CV_8UC1, GetDibBits(gl.get()), size_t(GetDibRowBytes(200, 8)));
  // Scans in steps of 3 for the 11 x 11 window with the largest grey deviation. Strong texture
  // gives the refinement a clear best position. The margin of 20 keeps the window, which reaches 5
  // pixels out, inside the 200 x 150 image.
  cv::Point best;
  double most = 0;
  for (int y = 20; y < 130; y += 3)
    for (int x = 20; x < 180; x += 3) {
      cv::Scalar mean, deviation;
      cv::meanStdDev(grey(cv::Rect(x - 5, y - 5, 11, 11)), mean, deviation);
      if (deviation[0] > most) most = deviation[0], best = {x, y};
    }
  // The fractions are below half a pixel, so rounding returns to the chosen pixel, which is the
  // left position expected after refinement.
  const float lx = float(best.x) + 0.3f, ly = float(best.y) - 0.4f;
  SurfMatches m;
  m.left = {SurfKeypoint{lx, ly}};
  // The first right keypoint 1.2 pixels off its place, the second on an unrelated spot.
  m.right = {SurfKeypoint{lx + 3 + 1.2f, ly - 2 - 0.7f}, SurfKeypoint{best.x < 100 ? 150.0f : 40.0f, 75}};
  // Both pairs use the same left keypoint: the first has a nearly right partner, the second one at
  // least 50 columns away from it. A dropped pair is marked and not removed, so refined keeps one
  // entry per pair in the same order.
  m.pairs = {{0, 0}, {0, 1}};
  RefineMatchedPositions(gl.get(), gr.get(), m);
  ASSERT_EQ(m.refined.size(), 2u);
  EXPECT_FALSE(m.refined[0].dropped);
  EXPECT_EQ(m.refined[0].x, float(best.x));
  EXPECT_EQ(m.refined[0].y, float(best.y));
  // The right keypoint starts at best.x + 4.5, best.y - 3.1, so refinement has to move it by 1.5
  // columns and 1.1 rows to reach the true shift of (+3, -2).
  EXPECT_NEAR(m.refined[0].X, best.x + 3, 0.1);
  EXPECT_NEAR(m.refined[0].Y, best.y - 2, 0.1);
  EXPECT_TRUE(m.refined[1].dropped);
}

TEST(SurfMatcher, NeighbourNeedsTheSameSignAndAClearRatio) {
  std::vector<float> a(kSurfDescriptorLength, 0.0f);
  a[0] = 1.0f;
  auto descriptor = [](float first, float second) {
    std::vector<float> d(kSurfDescriptorLength, 0.0f);
    d[0] = first, d[1] = second;
    return d;
  };
  // Right 0: a's own descriptor with the other sign; right 1 at squared distance
  // 0.25, right 2 at 1.0.
  std::vector<SurfKeypoint> right(3);
  // Right 0 has distance 0 and would win outright if the sign were ignored.
  right[0].laplacian = -1, right[1].laplacian = 1, right[2].laplacian = 1;
  std::vector<float> rd;
  // Descriptors lie end to end in one array, so number i begins at i x kSurfDescriptorLength, in
  // the order of the keypoints.
  for (const auto& d : {descriptor(1, 0), descriptor(1, 0.5f), descriptor(1, 1)}) rd.insert(rd.end(), d.begin(), d.end());
  EXPECT_EQ(FindSurfNearestNeighbour(a.data(), 1, right, rd, 0.3), 1);  // 0.3 x 1.0 > 0.25
  // Only the ratio changed: 0.2 x 1.0 is less than 0.25, so the best candidate is not clear enough
  // and -1 is returned.
  EXPECT_EQ(FindSurfNearestNeighbour(a.data(), 1, right, rd, 0.2), -1);
  // Alone on its side, the match is measured against the start value of the second best.
  EXPECT_EQ(FindSurfNearestNeighbour(a.data(), -1, right, rd, 0.2), 0);
}

// A comparison with a limit may stop once its running sum passes that limit. Its result is then
// only a partial sum, good for telling that the limit was exceeded but not as a distance.
TEST(SurfMatcher, EarlyAbandonChangesNoDecision) {
  DibPtr eye = test::TexturedEye(200, 150, 5), other = test::TexturedEye(200, 150, 6);
  DibPtr g = Gray(eye.get()), h = Gray(other.get());
  SurfDetector dl(GetDibBits(g.get()), 200, 150, GetDibRowBytes(200, 8));
  SurfDetector dr(GetDibBits(h.get()), 200, 150, GetDibRowBytes(200, 8));
  std::vector<SurfKeypoint> kl = dl.Detect(500), kr = dr.Detect(500);
  const std::vector<float> fl = dl.Describe(kl), fr = dr.Describe(kr);
  // Also guards the reads of fl[0] to fl[127] in the length check at the end.
  ASSERT_FALSE(kl.empty());
  for (size_t i = 0; i < kl.size(); ++i)
    for (size_t j = 0; j < kr.size(); ++j) {
      // Unit-length descriptors have a squared distance of at most 4, so a limit of 1e9 is not
      // reached and the full sum is computed.
      const double full = CompareSurfDescriptors(&fl[i * 128], &fr[j * 128], 1e9, 128);
      const double bounded = CompareSurfDescriptors(&fl[i * 128], &fr[j * 128], 0.5, 128);
      if (full <= 0.5) EXPECT_FLOAT_EQ(float(bounded), float(full));
      else EXPECT_GT(bounded, 0.5);
    }
  // Every descriptor has unit length.
  double norm = 0;
  for (int k = 0; k < 128; ++k) norm += fl[k] * fl[k];
  EXPECT_NEAR(norm, 1.0, 1e-4);
}

}  // namespace
}  // namespace lentiva
