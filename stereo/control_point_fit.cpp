/*
 * Fits the corrections that bring matched points of a left and a right image onto the same rows.
 * ReadControlPoints fills the state, and FitAlignmentToControlPoints then alternates a search
 * (FindBest...) with the matching change of the points (Rotate, Scale, Apply...), adding each step
 * to sums in the state. After each sweep the points are restored from the file values and the sums
 * applied to them in one go, before outliers are rejected. Last comes the horizontal offset, and a
 * series can then record the fit in its point table. Points are centred on the image, and the
 * formulas rely on that.
 */
#include "stereo/control_point_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "formats/file_bytes.h"
#include "platform/file_door.h"
#include "stereo/aligner_params.h"

namespace lentiva {
namespace {

// One tenth of a degree in radians, the unit of all angle steps here.
constexpr double kTenthToRadian = 0.0017453292519943279;
// Half the field of view of the perspective model (27.2 degrees).
constexpr double kHalfFieldOfView = 0.4747295565424572;
const double kTanHalfField = std::tan(kHalfFieldOfView);

// Rejected points stay in the list and are skipped here, so scores and means ignore them while the
// functions that move points still carry them along.
template <typename F>
void ForUsable(const ControlPointFitState& s, F&& f) {
  for (int i = 0; i < s.controlPointCount; ++i)
    if (!s.controlPoints[i].rejected) f(s.controlPoints[i]);
}

// The densest run of five bins: its centre in 2..bins-3, 0 when all are empty.
int DensestWindow(const std::vector<int>& bins) {
  int best = 0, centre = 0;
  for (int c = 2; c + 2 < int(bins.size()); ++c) {
    int sum = 0;
    for (int k = c - 2; k <= c + 2; ++k) sum += bins[k];
    // The strict comparison keeps the first of equally full windows.
    if (sum > best) best = sum, centre = c;
  }
  return centre;
}

// A centred coordinate v on an axis of half length h, seen turned by angle a,
// in pixels from the edge; and the scale of the other axis at that place.
double Project(double v, double h, double sinA, double cosA) {
  // With angle 0 this is simply h + v. For h = 500, v = 250 and 10 degrees the denominator grows
  // to about 522, so the point lands near 735.7 instead of 750. Callers that want a centred result
  // subtract h again.
  return h + h * v * cosA / (h + v * sinA * kTanHalfField);
}
double CrossScale(double v, double h, double sinA) { return h / (h + v * sinA * kTanHalfField); }

double SplitAngle(int share) { return share * kTenthToRadian; }

// The largest vertical disparity, in pixels, that the first sweep accepts; later sweeps take 10
// off per sweep.
int LeftLimitByMode(const FitSettings& sh) {
  switch (sh.autoAlignMode) {
    case 0: return sh.quickAlignSize == 1 ? 27 : sh.quickAlignSize == 2 ? 29 : 25;
    case 1: return sh.APSpeed == 1 ? 22 : 25;
    case 2: return sh.APSpeed == 1 ? 23 : 26;
    case 3: return sh.APSpeed == 1 ? 25 : 30;
    default: return 40;
  }
}

// The side's limit bin of the horizontal-disparity histogram.
int SideLimit(const std::vector<int>& bins, int count) {
  // With so few points on a side only bin 0 is kept.
  if (count <= 10) return 0;
  int seen = 0;
  for (int i = 0; i < int(bins.size()); ++i) {
    seen += bins[i];
    // The limit is the bin before the first sparse one, once more than half of the points have
    // been seen. With 40 points in bins 15, 12, 2, ... the third bin leaves 11 unseen, fewer than
    // 20, so the limit is bin 1.
    if (bins[i] < 3 && count - seen < count / 2) return i - 1;
  }
  // No sparse bin was found: the whole histogram is kept, and points beyond its 100 bins still
  // exceed the limit.
  return 99;
}

}  // namespace

// The division cuts towards zero, and the right share takes the rest, so left minus right is
// exactly d. For d = 5 the shares are 2 and -3, for d = -5 they are -2 and 3; in a series the
// right eye gets all of -d.
int LeftShare(int d, bool multiImage) { return multiImage ? 0 : d / 2; }
int RightShare(int d, bool multiImage) { return LeftShare(d, multiImage) - d; }

namespace {

// A position an image can have, with room for a tool's points just beyond its edges;
// anything else (not a number, infinite, far off) would overflow the fixed-point search.
bool PlausiblePosition(double v) { return std::isfinite(v) && std::fabs(v) <= 2.0 * kMaxDibSide; }

}  // namespace

std::vector<ControlPoint> ParseControlPoints(const std::string& text) {
  std::vector<ControlPoint> points;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && int(points.size()) < kMaxControlPoints) {
    if (line.size() > 511) line.resize(511);
    // Lines that do not start with c, such as comments and image lines, are ignored.
    if (line.empty() || line[0] != 'c') continue;
    std::istringstream tokens(line);
    std::string token;
    ControlPoint p;
    while (tokens >> token) {
      // The number follows the letter without a space; text that is not a number reads as 0.
      const double v = std::strtod(token.c_str() + 1, nullptr);
      switch (token[0]) {
        case 'x': p.x = v; break;
        case 'y': p.y = v; break;
        case 'X': p.X = v; break;
        case 'Y': p.Y = v; break;
        default: continue;
      }
      // Y closes the record, so x, y and X must stand before it in the line. A line without Y
      // gives no point, and a coordinate missing before Y stays 0.
      if (token[0] == 'Y') {
        if (PlausiblePosition(p.x) && PlausiblePosition(p.y) && PlausiblePosition(p.X) && PlausiblePosition(p.Y))
          points.push_back(p);
        break;
      }
    }
  }
  return points;
}

void ReadControlPoints(ControlPointFitState& s, const std::string& path) {
  // A file the tool did not leave (missing, a folder, a FIFO) has no points.
  std::string text;
  if (!platform::ReadWholeFile(path, text, kMaxWholeFileBytes)) text.clear();
  s.filePoints = ParseControlPoints(text);
  // The list only grows, so controlPointCount and not size() tells how many records are in use.
  if (int(s.controlPoints.size()) < int(s.filePoints.size())) s.controlPoints.resize(s.filePoints.size());
  s.controlPointCount = int(s.filePoints.size());
  const double cx = s.alignImageWidth * 0.5, cy = s.alignImageHeight * 0.5;
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    const ControlPoint& f = s.filePoints[i];
    p.x = f.x - cx, p.y = f.y - cy, p.X = f.X - cx, p.Y = f.Y - cy;
  }
}

// Re-reading the points of the file: the same records, flags kept.
static void RestorePoints(ControlPointFitState& s) {
  const double cx = s.alignImageWidth * 0.5, cy = s.alignImageHeight * 0.5;
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    const ControlPoint& f = s.filePoints[i];
    p.x = f.x - cx, p.y = f.y - cy, p.X = f.X - cx, p.Y = f.Y - cy;
  }
}

// Starts the rejection afresh: all flags are cleared, then a point is kept only if its horizontal
// and vertical disparities both fall in the densest five bins of their histograms.
void RejectDisparityOutliers(ControlPointFitState& s) {
  const int bw = std::max(1, s.alignImageWidth / 10), bh = std::max(1, s.alignImageHeight / 20);
  std::vector<int> h(20, 0), v(40, 0);
  // Zero disparity falls in bin 10 here and in bin 20 below. With a width of 1000 a bin is 100
  // pixels, so a disparity of 250 goes to bin 12. Cutting towards zero makes the middle bin twice
  // as wide, from -100 to 100.
  auto binX = [&](const ControlPoint& p) { return int(std::trunc((p.X - p.x) / bw)) + 10; };
  auto binY = [&](const ControlPoint& p) { return int(std::trunc((p.Y - p.y) / bh)) + 20; };
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    p.rejected = 0;
    const int i2 = binX(p), j2 = binY(p);
    if (i2 >= 0 && i2 < 20) ++h[i2];
    if (j2 >= 0 && j2 < 40) ++v[j2];
  }
  const int ch = DensestWindow(h), cv = DensestWindow(v);
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    const int i2 = binX(p), j2 = binY(p);
    // A horizontal centre of 12 keeps bins 10 to 14. Both windows must hold, so one wild
    // coordinate is enough to reject a point.
    if (i2 < ch - 2 || i2 > ch + 2 || j2 < cv - 2 || j2 > cv + 2) p.rejected = 1;
  }
}

double MeanVerticalDisparity(const ControlPointFitState& s) {
  double sum = 0;
  int n = 0;
  ForUsable(s, [&](const ControlPoint& p) { sum += p.Y - p.y, ++n; });
  return n ? sum / n : 0.0;
}

void ShiftRightVertical(ControlPointFitState& s, double m) {
  for (int i = 0; i < s.controlPointCount; ++i) s.controlPoints[i].Y -= m;
}

// Tries relative rotations from -10 to 10 degrees in tenths and takes the one with the smallest
// sum of absolute vertical disparities. Absolute values, not squares, limit the pull of a few bad
// matches. Of equal scores the lowest d wins.
int FindBestRotation(const ControlPointFitState& s, const FitSettings& f) {
  double best = 1e16;
  int bestD = -100;
  for (int d = -100; d <= 100; ++d) {
    const double aL = SplitAngle(LeftShare(d, f.multiImage)), aR = SplitAngle(RightShare(d, f.multiImage));
    const double sL = std::sin(aL), cL = std::cos(aL), sR = std::sin(aR), cR = std::cos(aR);
    double score = 0;
    // Only the turned y coordinates are worked out, since x does not enter the score.
    ForUsable(s, [&](const ControlPoint& p) { score += std::fabs((p.X * sR + p.Y * cR) - (p.x * sL + p.y * cL)); });
    if (score < best) best = score, bestD = d;
  }
  return bestD;
}

void RotateControlPoints(ControlPointFitState& s, const FitSettings& f, int d) {
  const double aL = SplitAngle(LeftShare(d, f.multiImage)), aR = SplitAngle(RightShare(d, f.multiImage));
  const double sL = std::sin(aL), cL = std::cos(aL), sR = std::sin(aR), cR = std::cos(aR);
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    const double x = p.x * cL - p.y * sL, y = p.x * sL + p.y * cL;
    const double X = p.X * cR - p.Y * sR, Y = p.X * sR + p.Y * cR;
    // Stored only now, because both new coordinates need both old ones.
    p.x = x, p.y = y, p.X = X, p.Y = Y;
  }
}

// Same search in per mille of size. For d = 20 on a pair the left eye is scaled by 1.010 and the
// right by 0.990. ScaleControlPoints must use the same factors, or the points would not match the
// score.
int FindBestSize(const ControlPointFitState& s, const FitSettings& f) {
  double best = 1e16;
  int bestD = -100;
  for (int d = -100; d <= 99; ++d) {
    const double fL = (LeftShare(d, f.multiImage) + 1000) * 0.001, fR = (RightShare(d, f.multiImage) + 1000) * 0.001;
    double score = 0;
    ForUsable(s, [&](const ControlPoint& p) { score += std::fabs(fR * p.Y - fL * p.y); });
    if (score < best) best = score, bestD = d;
  }
  return bestD;
}

void ScaleControlPoints(ControlPointFitState& s, const FitSettings& f, int d) {
  const double fL = (LeftShare(d, f.multiImage) + 1000) * 0.001, fR = (RightShare(d, f.multiImage) + 1000) * 0.001;
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    p.x *= fL, p.y *= fL, p.X *= fR, p.Y *= fR;
  }
}

// The tilt about the horizontal axis: rows move by the projection, the width of
// each row changes with its depth.
PerspectiveStep FindBestHorizontalPerspective(const ControlPointFitState& s, const FitSettings& f) {
  const double hh = s.alignImageHeight / 2;
  double best = 1e16;
  // Each eye's angle is returned rather than d, so the fit can add up the two eyes separately.
  PerspectiveStep step{LeftShare(-100, f.multiImage), RightShare(-100, f.multiImage)};
  for (int d = -100; d <= 100; ++d) {
    const double aL = SplitAngle(LeftShare(d, f.multiImage)), aR = SplitAngle(RightShare(d, f.multiImage));
    const double sL = std::sin(aL), cL = std::cos(aL), sR = std::sin(aR), cR = std::cos(aR);
    double score = 0;
    // Project adds the same half height on both sides, which cancels in the difference.
    ForUsable(s, [&](const ControlPoint& p) { score += std::fabs(Project(p.Y, hh, sR, cR) - Project(p.y, hh, sL, cL)); });
    if (score < best) best = score, step = {LeftShare(d, f.multiImage), RightShare(d, f.multiImage)};
  }
  return step;
}

void ApplyHorizontalPerspective(ControlPointFitState& s, PerspectiveStep step) {
  const double hh = s.alignImageHeight / 2;
  const double aL = SplitAngle(step.left), aR = SplitAngle(step.right);
  const double sL = std::sin(aL), cL = std::cos(aL), sR = std::sin(aR), cR = std::cos(aR);
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    // The width must be scaled first: it depends on the old y, which the next line overwrites.
    p.x *= CrossScale(p.y, hh, sL);
    p.y = Project(p.y, hh, sL, cL) - hh;
    p.X *= CrossScale(p.Y, hh, sR);
    p.Y = Project(p.Y, hh, sR, cR) - hh;
  }
}

// The turn about the vertical axis: columns move by the projection, the height
// of each column changes with its depth.
PerspectiveStep FindBestVerticalPerspective(const ControlPointFitState& s, const FitSettings& f) {
  const double hw = s.alignImageWidth / 2;
  double best = 1e16;
  PerspectiveStep step{LeftShare(-100, f.multiImage), RightShare(-100, f.multiImage)};
  for (int d = -100; d <= 100; ++d) {
    const double sL = std::sin(SplitAngle(LeftShare(d, f.multiImage))), sR = std::sin(SplitAngle(RightShare(d, f.multiImage)));
    double score = 0;
    // A turn about the vertical axis alters y only through the scale of its column, so the cosine
    // is not needed for the score.
    ForUsable(s, [&](const ControlPoint& p) { score += std::fabs(p.Y * CrossScale(p.X, hw, sR) - p.y * CrossScale(p.x, hw, sL)); });
    if (score < best) best = score, step = {LeftShare(d, f.multiImage), RightShare(d, f.multiImage)};
  }
  return step;
}

void ApplyVerticalPerspective(ControlPointFitState& s, PerspectiveStep step) {
  const double hw = s.alignImageWidth / 2;
  const double aL = SplitAngle(step.left), aR = SplitAngle(step.right);
  const double sL = std::sin(aL), cL = std::cos(aL), sR = std::sin(aR), cR = std::cos(aR);
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    // As with the other tilt, y is scaled while x still holds its old value.
    p.y *= CrossScale(p.x, hw, sL);
    p.x = Project(p.x, hw, sL, cL) - hw;
    p.Y *= CrossScale(p.X, hw, sR);
    p.X = Project(p.X, hw, sR, cR) - hw;
  }
}

// Tightens the selection in two stages: first by vertical disparity, then by gaps in the
// horizontal disparities of what is left. Flags are only set here, never cleared, so a point lost
// in one sweep stays out for the rest of the fit.
void RejectByDisparityThreshold(ControlPointFitState& s, const FitSettings& f, int sweep) {
  // With autoAlignMode 1 and APSpeed 0 the limit is 25, 15 and 5 pixels in sweeps 0, 1 and 2.
  const double limit = LeftLimitByMode(f) - 10 * sweep;
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    if (!p.rejected && std::fabs(p.Y - p.y) > limit) p.rejected = 1;
  }
  // A bin is one percent of the width, at least 5 pixels. At a width of 3000 it is 30 pixels, and
  // a disparity of 95 falls in bin 3.
  const int b = std::max(s.alignImageWidth / 100, 5);
  std::vector<int> pos(100, 0), neg(100, 0);
  int np = 0, nn = 0;
  auto bin = [&](const ControlPoint& p) { return int(std::trunc(std::fabs(p.X - p.x))) / b; };
  ForUsable(s, [&](const ControlPoint& p) {
    const int k = bin(p);
    const bool positive = p.X - p.x >= 0;
    (positive ? np : nn)++;
    // Points beyond the last bin still count in the side's total, which SideLimit compares with
    // what it has seen.
    if (k < 100) (positive ? pos : neg)[k]++;
  });
  const int limitP = SideLimit(pos, std::max(np, 1)), limitN = SideLimit(neg, std::max(nn, 1));
  for (int i = 0; i < s.controlPointCount; ++i) {
    ControlPoint& p = s.controlPoints[i];
    if (p.rejected) continue;
    if (bin(p) > (p.X - p.x >= 0 ? limitP : limitN)) p.rejected = 1;
  }
}

void MeasureMeanVerticalError(ControlPointFitState& s) {
  double sum = 0;
  int n = 0;
  ForUsable(s, [&](const ControlPoint& p) { sum += std::fabs(p.Y - p.y), ++n; });
  s.alignMeanError = n ? sum / n : 0.0;
}

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// Takes the smallest and largest horizontal disparity as the two ends of the depth, moves one of
// them as the window mode asks, and returns one end cut to whole pixels. nAutopara 0 returns the
// near end, 1 the far end, and other values decide from the points.
int EstimateHorizontalPosition(ControlPointFitState& s, const FitSettings& sh) {
  std::vector<double> dx;
  double errorSum = 0;
  ForUsable(s, [&](const ControlPoint& p) {
    dx.push_back(p.X - p.x);
    errorSum += std::fabs(p.Y - p.y);
  });
  const int n = int(dx.size());
  s.autoAlignMatchCount = n;
  s.alignMeanError = n ? errorSum / n : 0.0;
  if (n == 0) {
    s.nearFarDistance = 0;
    return 0;
  }
  std::sort(dx.begin(), dx.end());
  double nearV, farV;
  // With enough points each end is the mean of five values, leaving out the outermost one. For 60
  // points those are entries 1..5 and 54..58. Mode 4 works from the true extremes.
  if (n > 50 && sh.stereoWindowMode != 4) {
    nearV = farV = 0;
    for (int k = 1; k <= 5; ++k) nearV += dx[k], farV += dx[n - 1 - k];
    nearV /= 5, farV /= 5;
  } else {
    nearV = dx.front(), farV = dx.back();
  }
  // Measured before the window mode moves an end, so it reports the depth found in the points.
  s.nearFarDistance = std::abs(int(std::trunc(farV - nearV)));
  const int W = s.alignImageWidth;
  const bool crossed = sh.nAutopara == 1;
  // Both come from the settings: a depth range of at most half the width, a spacing within an image.
  const int deviation = kDeviationTenths.Hold(sh.stereoWindowDeviation);
  const int infinity = std::clamp(sh.nInfinity, 0, kMaxDibSide);
  switch (sh.stereoWindowMode) {
    case 1:
      // Limits the depth to 4 percent of the width. At a width of 2500, ends of -20 and 120 span
      // 140, more than 100, so the near end moves to 20, or the far end to 80 when crossed.
      if (s.nearFarDistance > W / 25) {
        if (crossed) farV = nearV + W / 25;
        else nearV = farV - W / 25;
      }
      break;
    case 2:
      if (crossed) farV = 0;
      else nearV = 0;
      break;
    case 3: {
      // The product is formed in 64 bits so that a wide image cannot overflow it. A deviation of
      // 30 at a width of 2000 gives 60 pixels.
      const double l = double(int64_t(W) * deviation / 1000);
      if (crossed) farV = nearV + l;
      else nearV = farV - l;
      break;
    }
    case 4:
      if (crossed) farV = nearV + infinity;
      else nearV = farV - infinity;
      break;
    default: break;
  }
  if (sh.nAutopara == 0) return int(std::trunc(nearV));
  if (sh.nAutopara == 1) return int(std::trunc(farV));
  // Automatic: a strong difference of depth between the upper and lower
  // quarter tells the kind of pair, else the points vote.
  const double q = std::trunc(s.alignImageHeight / 4.0);
  double m1 = 0, m2 = 0;
  int n1 = 0, n2 = 0, votesNear = 0, votesFar = 0;
  ForUsable(s, [&](const ControlPoint& p) {
    const double d = p.X - p.x;
    if (p.y < -q) m1 += std::fabs(d - nearV), ++n1;
    if (p.y > q) m2 += std::fabs(d - nearV), ++n2;
    (d - nearV < (farV - nearV) / 2 ? votesNear : votesFar)++;
  });
  if (n1 && n2) {
    m1 /= n1, m2 /= n2;
    const double lo = std::min(m1, m2), hi = std::max(m1, m2);
    // The quarters decide only when their mean distances from the near end differ by more than 1.6
    // times. Means of 30 above and 10 below give a ratio of 3 and choose the near end. The test
    // for lo > 0 avoids a division by zero.
    if (lo > 0 && 10 * hi / lo > 16) return int(std::trunc(m2 < m1 ? nearV : farV));
  }
  return int(std::trunc(votesNear > votesFar ? nearV : farV));
}

// Up to ten passes of three sweeps, each sweep with five rounds of search. The sums run on through
// all passes, so a later pass refines the earlier result. Without turns only the vertical shift is
// fitted and the outliers rejected.
void FitAlignmentToControlPoints(ControlPointFitState& s, const FitSettings& f, ProgressStop& progressStop) {
  const bool turns = f.nNotuserot != 1 && f.autoAlignMode != 0;
  s.sumRotation = s.sumSize = s.sumVL = s.sumVR = s.sumHL = s.sumHR = 0;
  s.sumShift = 0;
  // No measured error can be -1, so the first pass never ends the loop.
  int previous = -1;
  for (int pass = 0; pass < 10; ++pass) {
    int progress = 0;
    for (int sweep = 0; sweep < 3; ++sweep) {
      double m = MeanVerticalDisparity(s);
      ShiftRightVertical(s, m);
      s.sumShift += m;
      // Progress runs from 0 to 98 within a pass and starts again at 0 in the next.
      for (int it = 0; it < 5; ++it, progress += 7) {
        progressStop.Progress(progress);
        if (progressStop.StopRequested()) return;
        if (!turns) continue;
        const int r = FindBestRotation(s, f);
        RotateControlPoints(s, f, r);
        s.sumRotation += r;
        const int z = FindBestSize(s, f);
        ScaleControlPoints(s, f, z);
        s.sumSize += z;
        // In a series this tilt is left out, so sumHL and sumHR stay 0.
        if (!f.multiImage) {
          const PerspectiveStep h = FindBestHorizontalPerspective(s, f);
          ApplyHorizontalPerspective(s, h);
          s.sumHL += h.left, s.sumHR += h.right;
        }
        const PerspectiveStep v = FindBestVerticalPerspective(s, f);
        ApplyVerticalPerspective(s, v);
        s.sumVL += v.left, s.sumVR += v.right;
      }
      m = MeanVerticalDisparity(s);
      ShiftRightVertical(s, m);
      s.sumShift += m;
      // Starting again from the file values makes the points show what the sums do as single
      // corrections. The two can differ: three rotations of 1 give the right eye all of -3, while
      // their sum 3 is split into 1 and -2.
      RestorePoints(s);
      if (turns) {
        RotateControlPoints(s, f, s.sumRotation);
        ScaleControlPoints(s, f, s.sumSize);
        ApplyVerticalPerspective(s, {s.sumVL, s.sumVR});
        ApplyHorizontalPerspective(s, {s.sumHL, s.sumHR});
      }
      ShiftRightVertical(s, s.sumShift);
      RejectByDisparityThreshold(s, f, sweep);
    }
    MeasureMeanVerticalError(s);
    const int e = int(std::trunc(s.alignMeanError * 10000));
    // The error is compared in steps of 1/10000 pixel, 0.48213 being 4821. The same value twice
    // running means the search has settled; an error of 0 does not stop it early.
    if (e == previous && e != 0) break;
    previous = e;
  }
  // The last rejection changed the set of usable points, so the mean is taken out once more before
  // the horizontal offset is estimated.
  const double m = MeanVerticalDisparity(s);
  ShiftRightVertical(s, m);
  s.sumShift += m;
  s.horizontalOffset = EstimateHorizontalPosition(s, f);
}

int VerticalOffsetOfShift(double sumShift) {
  // Points come from outside tools' files: an absurd sum gives no shift.
  if (!std::isfinite(sumShift) || std::fabs(sumShift) > 65535) return 0;
  // The sign turns because ShiftRightVertical subtracts the sum: 4.99 gives -5.
  return int(std::lround(-sumShift));
}

void FillSeriesPointTable(ControlPointFitState& s, const FitSettings& f, int seriesIndex) {
  if (seriesIndex == 2) {
    // Image n uses columns 2n + 1 and 2n + 2. Three images give 10 columns, with image 3 in 7 and
    // 8. The count in f is of images, while the one in s is of table rows.
    s.seriesRowWidth = 2 * std::max(f.seriesRowCount, 1) + 4;
    s.seriesRowCount = s.controlPointCount;
    // Ten rows more than there are points: the first takes the summary, the others stay zero.
    s.seriesPointTable.assign(size_t(s.controlPointCount + 10) * s.seriesRowWidth, 0.0);
    for (int i = 0; i < s.controlPointCount; ++i) {
      const ControlPoint& p = s.controlPoints[i];
      double* row = &s.seriesPointTable[size_t(i) * s.seriesRowWidth];
      row[1] = row[3] = p.x, row[2] = row[4] = p.y;
      row[5] = p.X, row[6] = p.Y;
    }
    double* summary = &s.seriesPointTable[size_t(s.seriesRowCount) * s.seriesRowWidth];
    summary[5] = s.horizontalOffset;
    summary[6] = VerticalOffsetOfShift(s.sumShift);
  } else if (seriesIndex > 2) {
    AddSeriesPoints(s, seriesIndex);
  }
}

void AddSeriesPoints(ControlPointFitState& s, int n) {
  // Without a table from the series' first pair, or past the row's width, nothing to add to.
  if (s.seriesPointTable.empty() || 2 * n + 2 >= s.seriesRowWidth) return;
  for (int r = 0; r < s.seriesRowCount; ++r) {
    double* row = &s.seriesPointTable[size_t(r) * s.seriesRowWidth];
    for (int i = 0; i < s.controlPointCount; ++i) {
      const ControlPoint& p = s.controlPoints[i];
      // Comparing doubles exactly works because a series leaves the left eye's share at 0, so the
      // same left point of the file comes out as the same value for each image of equal size.
      if (p.rejected || p.x != row[1] || p.y != row[2]) continue;
      row[2 * n + 1] = p.X, row[2 * n + 2] = p.Y;
      // Column 0 counts the matches added by images after the second.
      row[0] += 1;
    }
  }
  double* summary = &s.seriesPointTable[size_t(s.seriesRowCount) * s.seriesRowWidth];
  summary[2 * n + 1] = s.horizontalOffset;
  summary[2 * n + 2] = VerticalOffsetOfShift(s.sumShift);
}

platform::FileStatus WriteSeriesPointTable(const ControlPointFitState& s, const std::string& path, int imageCount) {
  if (s.seriesPointTable.empty()) return platform::FileStatus::Ok();
  std::string text;
  char cell[128];
  // The points, the summary row and four zero rows, which the ten extra rows of the table cover.
  const int rows = std::min(s.seriesRowCount + 5, s.seriesRowCount + 10);
  for (int r = 0; r < rows; ++r) {
    const double* row = &s.seriesPointTable[size_t(r) * s.seriesRowWidth];
    std::snprintf(cell, sizeof cell, "%f,,%f,%f,", row[0], row[1], row[2]);
    text += cell;
    for (int j = 0; j < imageCount && 2 * j + 4 < s.seriesRowWidth; ++j) {
      std::snprintf(cell, sizeof cell, "%f,%f,", row[2 * j + 3], row[2 * j + 4]);
      text += cell;
    }
    text += "\n";
  }
  // The table is an output of the series job: one left by another run is not replaced.
  return platform::WriteWholeFile(path, text, platform::Existing::IfWrittenHere);
}

}  // namespace lentiva
