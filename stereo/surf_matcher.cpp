/*
 * Pairs the keypoints of two 8-bit grey images and writes the pairs as control-point text.
 * MatchPairWithSurf checks the images and hands them to MatchGrayImagesWithSurf, which detects and
 * describes both sides, collects index pairs with FindSurfPairs and lets RefineMatchedPositions
 * make one entry per pair; the text lines come from those entries. Descriptors lie in the same
 * order as their keypoints, so one index addresses both. A stop noticed before the refinement
 * leaves the entries empty, and no file is written.
 */
#include "stereo/surf_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/progress.h"
#include "platform/file_door.h"
#include "stereo/vision_library.h"

namespace lentiva {
namespace {

// Limits the left detection loop and also how many keypoints of either side take part in matching;
// the right side may detect more, and those past the limit are ignored.
constexpr int kMaxKeypoints = 10000;

// The peak's sub-pixel offset from three samples of a parabola.
double PeakOffset(double before, double at, double after) {
  // The second difference is negative at a peak; a flat or upward bend gives offset 0. Samples
  // 0.8, 1.0, 0.9 give a curve of -0.3 and 0.5 * -0.1 / -0.3 = 0.17, a lean towards the larger
  // neighbour.
  const double curve = before - 2 * at + after;
  return curve < 0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
}

}  // namespace

void RefineMatchedPositions(const PackedDib* leftGray, const PackedDib* rightGray, SurfMatches& m) {
  // An 11 by 11 patch slides over 17 by 17 right pixels, which gives 7 by 7 scores, one for each
  // shift from -3 to 3.
  constexpr int kRadius = 5, kSearch = 3, kSide = 2 * kRadius + 1;
  struct Grey {
    const uint8_t* bits;
    size_t step;
    int cols, rows;
    const uint8_t* At(int x, int y) const { return bits + size_t(y) * step + size_t(x); }
  };
  auto wrap = [](const PackedDib* g) {
    const int w = GetDibWidth(g), h = GetDibHeight(g);
    return Grey{GetDibBits(g), size_t(GetDibRowBytes(w, 8)), w, h};
  };
  const Grey left = wrap(leftGray), right = wrap(rightGray);
  m.refined.assign(m.pairs.size(), {});
  const VisionLibrary* vision = Vision();
  // The scores of the last template match, row by row.
  float score[(2 * kSearch + 1) * (2 * kSearch + 1)];
  int scoreCols = 0, scoreRows = 0;
  for (size_t k = 0; k < m.pairs.size(); ++k) {
    const SurfKeypoint& l = m.left[size_t(m.pairs[k].first)];
    const SurfKeypoint& r = m.right[size_t(m.pairs[k].second)];
    RefinedMatch& out = m.refined[k];
    out = {l.x, l.y, r.x, r.y};
    // Without the vision library the pairs keep their keypoint positions and none is dropped.
    if (!vision) continue;
    const int lx = int(std::lround(l.x)), ly = int(std::lround(l.y));
    // The fraction that rounding took from the left position is taken from the right one too, so
    // that the offset between the eyes is rounded only once: left 10.4 and right 20.6 give 10 and
    // round(20.2) = 20, not 21.
    const int rx = int(std::lround(r.x - (l.x - float(lx)))), ry = int(std::lround(r.y - (l.y - float(ly))));
    const int reach = kRadius + kSearch;
    const int margin = kRadius + 1;  // the back fit reads one pixel around the left patch
    // The 13 by 13 back-fit area must lie inside the left image and the 17 by 17 search area
    // inside the right one; a pair nearer the border stays unrefined.
    if (lx < margin || ly < margin || lx + margin >= left.cols || ly + margin >= left.rows) continue;
    if (rx < reach || ry < reach || rx + reach >= right.cols || ry + reach >= right.rows) continue;
    const uint8_t* patch = left.At(lx - kRadius, ly - kRadius);
    // Inside a flat blob there is nothing to correlate, and a routine that
    // failed found nothing: the keypoints' places stay.
    double spread = 0;
    if (!VisionDone(vision->deviation(patch, left.step, kSide, kSide, &spread)) || spread < 2.0) continue;
    double best = 0;
    int atX = 0, atY = 0;
    scoreCols = scoreRows = 2 * kSearch + 1;
    if (!VisionDone(vision->matchTemplate(right.At(rx - reach, ry - reach), right.step, 2 * reach + 1, 2 * reach + 1,
                                          patch, left.step, kSide, kSide, score, &best, &atX, &atY)))
      continue;
    // Neighbourhoods that do not look alike, or alike only further away, are no pair.
    if (!(best > 0.7) || atX == 0 || atY == 0 || atX == scoreCols - 1 || atY == scoreRows - 1) {
      out.dropped = true;
      continue;
    }
    // Captures scoreCols, atX and atY by reference, so the same lambda reads the 3 by 3 scores
    // once the back fit has replaced them. The peak must not lie on the grid's edge, or a
    // neighbour would be read from another row or outside the scores.
    auto s = [&](int dx, int dy) { return double(score[(atY + dy) * scoreCols + atX + dx]); };
    double fx = PeakOffset(s(-1, 0), s(0, 0), s(1, 0)), fy = PeakOffset(s(0, -1), s(0, 0), s(0, 1));
    // The same fit from the right pixel back into the left eye: half the
    // difference cancels the lean that an uneven neighbourhood gives the peak.
    const int px = rx - kSearch + atX, py = ry - kSearch + atY;
    scoreCols = scoreRows = 3;
    const bool backFit =
        VisionDone(vision->matchTemplate(left.At(lx - kRadius - 1, ly - kRadius - 1), left.step, kSide + 2, kSide + 2,
                                         right.At(px - kRadius, py - kRadius), right.step, kSide, kSide, score, &best,
                                         &atX, &atY));
    // A back peak off the centre disagrees with the forward match, and the forward offset then
    // stands alone. The back offset points the opposite way, hence the minus: 0.3 forward and -0.1
    // back give 0.2.
    if (backFit && atX == 1 && atY == 1) {
      fx = 0.5 * (fx - PeakOffset(s(-1, 0), s(0, 0), s(1, 0)));
      fy = 0.5 * (fy - PeakOffset(s(0, -1), s(0, 0), s(0, 1)));
    }
    out = {float(lx), float(ly), float(px + fx), float(py + fy)};
  }
}

double CompareSurfDescriptors(const float* a, const float* b, double bound, int length) {
  // Eight running sums, so that the compiler keeps them in vector registers
  // (a single float sum may not be reordered); the bound is tested every 32
  // components, which abandons a hopeless candidate early enough.
  float sums[8] = {};
  int i = 0;
  for (; i + 32 <= length; i += 32) {
    for (int j = 0; j < 32; j += 8)
      for (int k = 0; k < 8; ++k) {
        const float t = a[i + j + k] - b[i + j + k];
        sums[k] += t * t;
      }
    const float total = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    // The sum can only grow, so the full distance would exceed the bound too. The value returned
    // here is a partial sum, not the distance.
    if (total > bound) return total;
  }
  float total = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
  for (; i < length; ++i) {
    const float t = a[i] - b[i];
    total += t * t;
  }
  return total;
}

int FindSurfNearestNeighbour(const float* descriptor, int laplacian, const std::vector<SurfKeypoint>& rightKeypoints,
                             const std::vector<float>& rightDescriptors, double ratio) {
  // Squared distances of unit-length descriptors stay far below this start value, so a lone
  // candidate passes the ratio test at ordinary ratios.
  double best = 1e6, second = 1e6;
  int neighbour = -1;
  const int count = std::min<int>(int(rightKeypoints.size()), kMaxKeypoints);
  for (int i = 0; i < count; ++i) {
    if (rightKeypoints[i].laplacian != laplacian) continue;
    // With the second best as bound, a comparison stops once the candidate can no longer take
    // either place; the value it returns then fails both tests below.
    const double d = CompareSurfDescriptors(descriptor, &rightDescriptors[size_t(i) * kSurfDescriptorLength], second,
                                            kSurfDescriptorLength);
    if (d < best) {
      second = best, best = d, neighbour = i;
    } else if (d < second) {
      second = d;
    }
  }
  // The ratio applies to squared distances: at 0.5, a best of 0.2 against a second of 0.5 passes,
  // as 0.25 > 0.2. Two equally exact candidates give 0 > 0 and thus no match.
  return ratio * second > best ? neighbour : -1;
}

void FindSurfPairs(const std::vector<SurfKeypoint>& leftKeypoints, const std::vector<float>& leftDescriptors,
                   const std::vector<SurfKeypoint>& rightKeypoints, const std::vector<float>& rightDescriptors,
                   std::vector<std::pair<int, int>>& pairs, double ratio, ProgressStop& progress) {
  // The right side split by Laplacian sign, so that the scan skips nothing it reads.
  const int rightCount = std::min<int>(int(rightKeypoints.size()), kMaxKeypoints);
  // Maps a place in the packed descriptors back to the keypoint's number on the right side.
  std::vector<int> index[2];
  std::vector<float> packed[2];
  for (int i = 0; i < rightCount; ++i) {
    const int g = rightKeypoints[i].laplacian > 0;
    index[g].push_back(i);
    const float* d = &rightDescriptors[size_t(i) * kSurfDescriptorLength];
    packed[g].insert(packed[g].end(), d, d + kSurfDescriptorLength);
  }
  const int count = std::min<int>(int(leftKeypoints.size()), kMaxKeypoints);
  int shown = -1;
  for (int i = 0; i < count; ++i) {
    // Runs from 20 to 99, so a stop is asked for at most 80 times; on a stop the pairs found so
    // far stay in the list.
    const int p = 20 + 80 * i / count;
    if (p > shown) {
      progress.Progress(p);
      shown = p;
      if (progress.StopRequested()) return;
    }
    const int g = leftKeypoints[i].laplacian > 0;
    const float* a = &leftDescriptors[size_t(i) * kSurfDescriptorLength];
    double best = 1e6, second = 1e6;
    int neighbour = -1;
    const int n = int(index[g].size());
    for (int k = 0; k < n; ++k) {
      const double d = CompareSurfDescriptors(a, &packed[g][size_t(k) * kSurfDescriptorLength], second, kSurfDescriptorLength);
      if (d < best) {
        second = best, best = d, neighbour = index[g][k];
      } else if (d < second) {
        second = d;
      }
    }
    if (neighbour >= 0 && ratio * second > best) pairs.emplace_back(i, neighbour);
  }
}

SurfMatches MatchGrayImagesWithSurf(const PackedDib* leftGray, const PackedDib* rightGray, double ratio,
                                    ProgressStop& progress) {
  SurfMatches m;
  auto detector = [](const PackedDib* g) {
    return std::make_unique<SurfDetector>(GetDibBits(g), GetDibWidth(g), GetDibHeight(g), GetDibRowBytes(GetDibWidth(g), 8));
  };
  auto left = detector(leftGray);
  progress.Progress(2);
  auto right = detector(rightGray);
  progress.Progress(4);
  int h = 500, shown = 6;
  for (;;) {
    m.left = left->Detect(h);
    progress.Progress(std::min(shown, 12));
    shown += 2;
    if (progress.StopRequested()) {
      m.cancelled = true;
      return m;
    }
    const int n = int(m.left.size());
    if (n <= kMaxKeypoints) break;
    // The integer factor takes large excesses down quickly: 25,000 keypoints double the threshold
    // from 500 to 1000, while 15,000 raise it to 750.
    if (n > 20000) h = h * (n / 10000);
    else h = h * 15 / 10;
  }
  progress.Progress(12);
  std::vector<float> leftDescriptors = left->Describe(m.left);
  m.right = right->Detect(h);
  std::vector<float> rightDescriptors = right->Describe(m.right);
  progress.Progress(20);
  FindSurfPairs(m.left, leftDescriptors, m.right, rightDescriptors, m.pairs, ratio, progress);
  // FindSurfPairs does not report an early return, so the stop is asked for again before its pairs
  // are refined.
  m.cancelled = progress.StopRequested();
  if (!m.cancelled) RefineMatchedPositions(leftGray, rightGray, m);
  return m;
}

int MatchPairWithSurf(const PackedDib* leftGray, const PackedDib* rightGray, const std::string& outputPath, float scale,
                      double ratio, ProgressStop& progress) {
  if (!leftGray || !rightGray || GetDibBitCount(leftGray) != 8 || GetDibBitCount(rightGray) != 8) return 0;
  SurfMatches m = MatchGrayImagesWithSurf(leftGray, rightGray, ratio, progress);
  if (m.cancelled) return 0;
  std::string text;
  char line[160];
  int written = 0;
  for (const RefinedMatch& p : m.refined)
    if (!p.dropped && ++written) {
      std::snprintf(line, sizeof line, "c x%f y%f X%f Y%f\n", double(scale * p.x), double(scale * p.y),
                    double(scale * p.X), double(scale * p.Y));
      text += line;
    }
  std::snprintf(line, sizeof line, "Found %d matches.\n", written);
  text += line;
  // The points file is the matcher's own, in the call's private folder.
  return platform::WriteWholeFile(outputPath, text, platform::Existing::IfWrittenHere) ? 1 : 0;
}

}  // namespace lentiva
