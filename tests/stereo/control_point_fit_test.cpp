/*
 * Checks the step that turns matched points of two images into rotation, size, shift and
 * horizontal position corrections. Most tests write a point file, read it into a shared fit state,
 * which centres the coordinates, then reject outliers and run the fit or one of its searches on
 * what is left. The horizontal position and series table tests skip the file and fill the state's
 * points directly, so they must set the point count along with the vector.
 */
#include "stereo/control_point_fit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/support/test_env.h"

namespace lentiva {
namespace {

// GoogleTest builds a new fixture for each test, so settings changed in one test never reach
// another. Within a test the state carries over from call to call, and some tests rely on that.
class ControlPointFit : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.autoAlignMode = 1, settings_.APSpeed = 0, settings_.nNotuserot = 0, settings_.stereoWindowMode = 1;
    settings_.nAutopara = 0, settings_.stereoWindowDeviation = 30, settings_.nInfinity = 100;
    settings_.multiImage = false;
    // Half of this size is what the reader subtracts from file coordinates: with 1000 x 800, a
    // file point (500, 400) becomes (0, 0).
    fit_.alignImageWidth = 1000, fit_.alignImageHeight = 800;
  }
  // Points given as (x, y, X, Y) from the top-left corner, as a file holds them.
  std::string WritePoints(const std::vector<ControlPoint>& points) {
    std::string text;
    char line[200];
    for (const ControlPoint& p : points) {
      std::snprintf(line, sizeof line, "c n0 N1 x%f y%f X%f Y%f t0\n", p.x, p.y, p.X, p.Y);
      text += line;
    }
    const std::string path = test::FreshFolder("fit") + "points.oto";
    test::WriteFileBytes(path, text);
    return path;
  }
  // A grid of points over the image, the right ones moved by f.
  std::vector<ControlPoint> Grid(const std::function<void(double& X, double& Y)>& f) {
    // The callback sees X and Y relative to the image centre, so a turn or scaling acts about the
    // centre; the 500 and 400 are added back because the file counts from the corner. The small j
    // % 3 and i % 4 terms keep rows and columns from lining up exactly. The 12 x 10 points give
    // the 120 matches expected below.
    std::vector<ControlPoint> v;
    for (int j = 0; j < 10; ++j)
      for (int i = 0; i < 12; ++i) {
        ControlPoint p;
        p.x = 60 + i * 75 + (j % 3), p.y = 50 + j * 70 + (i % 4);
        p.X = p.x - 500, p.Y = p.y - 400;
        f(p.X, p.Y);
        p.X += 500, p.Y += 400;
        v.push_back(p);
      }
    return v;
  }
  // The order matters: reading replaces the points, rejection marks outliers among them, and the
  // fit then works on the marked set.
  void Fit(const std::vector<ControlPoint>& points) {
    ReadControlPoints(fit_, WritePoints(points));
    RejectDisparityOutliers(fit_);
    FitAlignmentToControlPoints(fit_, settings_, NoProgress());
  }
  ControlPointFitState fit_;
  FitSettings settings_;
};

TEST_F(ControlPointFit, ReadsOnlyCompleteCLinesCentredOnTheImage) {
  const std::string path = test::FreshFolder("fit_read") + "p.oto";
  // The two lines with equal far-off coordinates on both sides have no disparity at all, so only a
  // check of the coordinates themselves can drop them.
  test::WriteFileBytes(path,
                       "i w1000 h800\n"
                       "c x10 y20 X30 Y40 x99\n"  // the rest of the line after Y is skipped
                       "c x1 y2 X3\n"             // no Y: no record
                       "# c x1 y1 X1 Y1\n"
                       "c n0 N1 x500.5 y400 X510 Y390 t0\n"
                       // a tool's garbage: not a number, infinite, far beyond any image
                       "c xnan y1 X1 Y1\n"
                       "c x1 y1 X1 Yinf\n"
                       "c x1e300 y1 X1e300 Y1\n"
                       "c x1 y-200000 X1 Y-200000\n"
                       "Found 2 matches.\n");
  ReadControlPoints(fit_, path);
  const ControlPointFitState& s = fit_;
  // Only the first c line and the x500.5 line survive. Centring gives 10 - 500 = -490 and 40 - 400
  // = -360 for the first, 500.5 - 500 = 0.5 and 510 - 500 = 10 for the second.
  ASSERT_EQ(s.controlPointCount, 2);
  EXPECT_DOUBLE_EQ(s.controlPoints[0].x, -490);
  EXPECT_DOUBLE_EQ(s.controlPoints[0].Y, -360);
  EXPECT_DOUBLE_EQ(s.controlPoints[1].x, 0.5);
  EXPECT_DOUBLE_EQ(s.controlPoints[1].X, 10);
  // The state still holds two points here, so this also shows that a file that cannot be opened
  // clears the earlier count.
  ReadControlPoints(fit_, path + ".missing");
  EXPECT_EQ(fit_.controlPointCount, 0);
}

TEST_F(ControlPointFit, IdenticalPointsGiveNothingToCorrect) {
  Fit(Grid([](double&, double&) {}));
  const ControlPointFitState& s = fit_;
  EXPECT_EQ(s.sumRotation, 0);
  EXPECT_EQ(s.sumSize, 0);
  // Only the difference between the two sides is checked, since equal values on both cancel out.
  EXPECT_EQ(s.sumVL - s.sumVR, 0);
  EXPECT_EQ(s.sumHL - s.sumHR, 0);
  EXPECT_EQ(int(std::trunc(-s.sumShift)), 0);
  EXPECT_DOUBLE_EQ(s.alignMeanError, 0);
  EXPECT_EQ(s.autoAlignMatchCount, 120);
}

// Expected values are in tenths: 0.6 degree is rotation 6 and 1.5 % is size 15. The shift is
// compared negated, so points moved down by 5 leave sumShift near +5.
TEST_F(ControlPointFit, RecoversShiftTurnAndSize) {
  struct Case {
    const char* name;
    std::function<void(double&, double&)> move;
    int rotation, size, shift;
  };
  const double a = 0.6 * 3.14159265358979 / 180;  // 0.6 degree
  const std::vector<Case> cases = {
      {"moved down 5", [](double&, double& Y) { Y += 5; }, 0, 0, -5},
      {"turned", [a](double& X, double& Y) {
         const double x = X, y = Y;
         X = x * std::cos(a) - y * std::sin(a), Y = x * std::sin(a) + y * std::cos(a);
       }, 6, 0, 0},
      {"larger by 1.5 %", [](double& X, double& Y) { X *= 1.015, Y *= 1.015; }, 0, 15, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(Grid(c.move));
    const ControlPointFitState& s = fit_;
    EXPECT_NEAR(s.sumRotation, c.rotation, 1);
    EXPECT_NEAR(s.sumSize, c.size, 1);
    EXPECT_NEAR(std::trunc(-s.sumShift), c.shift, 0.5);
    EXPECT_LT(s.alignMeanError, 0.5);
  }
}

TEST_F(ControlPointFit, PositionsOnlyWithoutTurns) {
  settings_.nNotuserot = 1;
  // The 1.5 % widening would tempt a size correction; with nNotuserot set it must stay
  // uncorrected, and only the vertical move of 3 is followed.
  Fit(Grid([](double& X, double& Y) { X *= 1.015, Y += 3; }));
  const ControlPointFitState& s = fit_;
  EXPECT_EQ(s.sumRotation, 0);
  EXPECT_EQ(s.sumSize, 0);
  EXPECT_EQ(s.sumVL, 0);
  EXPECT_EQ(s.sumHR, 0);
  EXPECT_NEAR(-s.sumShift, -3, 0.5);
}

TEST_F(ControlPointFit, SizeSearchStopsBelowPlusHundredRotationReachesIt) {
  // The searches are called directly, without outlier rejection, so every point of the strongly
  // distorted grid counts.
  ReadControlPoints(fit_, WritePoints(Grid([](double& X, double& Y) { X *= 1.3, Y *= 1.3; })));
  EXPECT_EQ(FindBestSize(fit_, settings_), 99);  // wanted well above 100, the last candidate is 99
  ReadControlPoints(fit_, WritePoints(Grid([](double& X, double& Y) { X *= 0.7, Y *= 0.7; })));
  EXPECT_EQ(FindBestSize(fit_, settings_), -100);
  const double a = 20 * 3.14159265358979 / 180;
  ReadControlPoints(fit_, WritePoints(Grid([a](double& X, double& Y) {
    const double x = X, y = Y;
    X = x * std::cos(a) - y * std::sin(a), Y = x * std::sin(a) + y * std::cos(a);
  })));
  // A turn of 20 degrees would need 200 tenths, so the search ends at its upper limit, which for
  // rotation is itself a candidate.
  EXPECT_EQ(FindBestRotation(fit_, settings_), 100);
}

TEST_F(ControlPointFit, OutliersOfTheDisparityHistogramsAreRejected) {
  std::vector<ControlPoint> points = Grid([](double& X, double&) { X += 20; });
  points[3].X += 800;  // no five-bin window holds it and the others
  points[7].Y += 200;  // far outside the vertical window
  ReadControlPoints(fit_, WritePoints(points));
  RejectDisparityOutliers(fit_);
  const ControlPointFitState& s = fit_;
  EXPECT_EQ(s.controlPoints[3].rejected, 1);
  EXPECT_EQ(s.controlPoints[7].rejected, 1);
  int usable = 0;
  for (int i = 0; i < s.controlPointCount; ++i) usable += !s.controlPoints[i].rejected;
  // The two displaced points out of 120 are the only ones lost.
  EXPECT_EQ(usable, 118);
}

TEST_F(ControlPointFit, EmptySetsGiveZeros) {
  ReadControlPoints(fit_, "/nonexistent/points.oto");
  RejectDisparityOutliers(fit_);
  // With no points there is nothing to divide by, and the mean must still come out as 0.
  EXPECT_EQ(MeanVerticalDisparity(fit_), 0);
  FitAlignmentToControlPoints(fit_, settings_, NoProgress());
  const ControlPointFitState& s = fit_;
  EXPECT_EQ(s.autoAlignMatchCount, 0);
  EXPECT_EQ(s.alignMeanError, 0);
  EXPECT_EQ(s.horizontalOffset, 0);
  EXPECT_EQ(s.nearFarDistance, 0);
}

// Near is the mean of 11 to 15 and far the mean of 64 to 68. Mode 3 with deviation 30 gives 66 -
// 30 = 36 or 13 + 30 = 43; mode 4 with infinity 100 starts from the extremes, 69 - 100 = -31 or 10
// + 100 = 110. With 50 points the extremes 10 and 59 themselves serve as near and far.
TEST_F(ControlPointFit, HorizontalPositionByWindowModeAndPairKind) {
  // 60 points with horizontal disparities 10 .. 69 on the centre row: near = 13
  // and far = 66 from the 2nd to 6th values; the extremes are 10 and 69.
  auto load = [this](int count) {
    ControlPointFitState& s = fit_;
    s.controlPoints.assign(count, {});
    s.controlPointCount = count;
    for (int i = 0; i < count; ++i) s.controlPoints[i].X = 10 + i;
  };
  struct Case {
    int mode, kind, points, expected;
  };
  const Case cases[] = {
      {0, 0, 60, 13}, {0, 1, 60, 66}, {1, 0, 60, 26}, {1, 1, 60, 53}, {2, 0, 60, 0},   {2, 1, 60, 0},
      {3, 0, 60, 36}, {3, 1, 60, 43}, {4, 0, 60, -31}, {4, 1, 60, 110}, {0, 0, 50, 10}, {0, 1, 50, 59},
      {0, 2, 60, 66},  // the points vote 30 to 30: near needs more votes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.kind << " points " << c.points);
    settings_.stereoWindowMode = c.mode, settings_.nAutopara = c.kind;
    load(c.points);
    EXPECT_EQ(EstimateHorizontalPosition(fit_, settings_), c.expected);
    EXPECT_EQ(fit_.autoAlignMatchCount, c.points);
  }
  settings_.stereoWindowMode = 0;
  load(60);
  EstimateHorizontalPosition(fit_, settings_);
  // Far minus near, 66 - 13.
  EXPECT_EQ(fit_.nearFarDistance, 53);
  // Hand-edited settings out of range act as their nearest limit.
  struct Extreme {
    int mode, deviation, infinity, expected;
  };
  // The expected values show the limits: infinity is held to 0 to 65535 and deviation to 0 to 500.
  for (const Extreme& e : {Extreme{4, 30, INT_MIN, 69}, Extreme{4, 30, INT_MAX, 69 - 65535},
                           Extreme{3, INT_MIN, 100, 66}, Extreme{3, INT_MAX, 100, 66 - 500}}) {
    SCOPED_TRACE(testing::Message() << "mode " << e.mode << " deviation " << e.deviation << " infinity " << e.infinity);
    settings_.stereoWindowMode = e.mode, settings_.nAutopara = 0;
    settings_.stereoWindowDeviation = e.deviation, settings_.nInfinity = e.infinity;
    load(60);
    EXPECT_EQ(EstimateHorizontalPosition(fit_, settings_), e.expected);
  }
}

TEST_F(ControlPointFit, AutomaticPairKindFollowsTheDepthOfTheQuarters) {
  // The upper quarter far from the near value, the lower one near it: the
  // lower part is near, so the near value is taken.
  settings_.stereoWindowMode = 0, settings_.nAutopara = 2;
  ControlPointFitState& s = fit_;
  s.controlPoints.assign(60, {});
  s.controlPointCount = 60;
  // Disparities are the same 10 to 69 as in the tied case above, which gave 66; only the vertical
  // places differ, and they turn the choice to the near value 13. Positive y lies below the
  // centre.
  for (int i = 0; i < 60; ++i) {
    ControlPoint& p = s.controlPoints[i];
    p.X = 10 + i;
    p.y = p.Y = i < 30 ? 300 : -300;  // small disparities below, large above
  }
  EXPECT_EQ(EstimateHorizontalPosition(fit_, settings_), 13);
}

TEST_F(ControlPointFit, SeriesTableCollectsThePointsOfEachImage) {
  settings_.multiImage = true;
  settings_.seriesRowCount = 3;  // images in the series
  ControlPointFitState& s = fit_;
  // The fields are the rejected flag, then x, y, X, Y.
  s.controlPoints = {{0, 1, 2, 3, 4}, {0, 5, 6, 7, 8}};
  s.controlPointCount = 2;
  s.horizontalOffset = 9, s.sumShift = -4;
  FillSeriesPointTable(fit_, settings_, 2);
  // Four leading columns and two for each of the three images: 4 + 2 * 3 = 10. Image n has its X
  // and Y in columns 2n + 2 and 2n + 3, counted from 0.
  EXPECT_EQ(s.seriesRowWidth, 10);
  // The point (5, 6) now comes first in the list yet must land in the second row, because rows are
  // found by the left position. The rejected point leaves zeros in its row for image 3.
  s.controlPoints = {{0, 5, 6, 70, 80}, {1, 1, 2, 30, 40}};  // the second is rejected
  s.horizontalOffset = 11;
  FillSeriesPointTable(fit_, settings_, 3);
  const std::string path = test::FreshFolder("series") + "series.csv";
  WriteSeriesPointTable(fit_, path, 3);
  const std::string text = test::ReadFileBytes(path);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "0.000000,,1.000000,2.000000,1.000000,2.000000,3.000000,4.000000,0.000000,0.000000,\n");
  EXPECT_NE(text.find("1.000000,,5.000000,6.000000,5.000000,6.000000,7.000000,8.000000,70.000000,80.000000,\n"),
            std::string::npos);
  // This row holds each image's horizontal offset and negated sumShift: 9 and 4 for image 2, 11
  // and 4 for image 3.
  EXPECT_NE(text.find("0.000000,,0.000000,0.000000,0.000000,0.000000,9.000000,4.000000,11.000000,4.000000,\n"),
            std::string::npos);
  // Past the row's width nothing is written.
  FillSeriesPointTable(fit_, settings_, 9);
  s.seriesPointTable.clear();
  AddSeriesPoints(fit_, 3);  // no table: nothing to add to
}

}  // namespace
}  // namespace lentiva
