// Alignment of a pair from matched point pairs (control points): outlier
// filters on the disparity, then an alternating exhaustive search of rotation,
// size and the two perspective angles in tenths of a degree or per mille, the
// vertical shift, and the horizontal offset that sets the stereo window. Also
// the table of a series aligned to its first image.
//
// The tables and the fit's results are the caller's (ControlPointFitState), so
// that any number of alignments can run at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"
#include "platform/file_door.h"

namespace lentiva {

inline constexpr int kMaxControlPoints = 10000;

struct ControlPoint {
  int32_t rejected = 0;  // 1: left out of every score and statistic
  double x = 0, y = 0;   // left image, relative to the centre after reading
  double X = 0, Y = 0;   // right image
};

struct ControlPointFitState {
  std::vector<ControlPoint> controlPoints;  // controlPointCount records in use
  int controlPointCount = 0;
  int alignImageWidth = 0, alignImageHeight = 0;
  double alignMeanError = 0;
  int nearFarDistance = 0;
  int autoAlignMatchCount = 0;
  // The points as read (uncentred file values), for the re-reads of the fit.
  std::vector<ControlPoint> filePoints;
  // Sums of the fit: rotation and size difference, the perspective angles of
  // each eye, the vertical shift; the horizontal offset found at the end.
  int sumRotation = 0, sumSize = 0, sumVL = 0, sumVR = 0, sumHL = 0, sumHR = 0;
  double sumShift = 0;
  int horizontalOffset = 0;
  // The series table: seriesRowCount rows of seriesRowWidth doubles, plus the summary row.
  std::vector<double> seriesPointTable;
  int seriesRowCount = 0, seriesRowWidth = 0;
  // The alignment value file the last automatic alignment could not write
  // ("" when it wrote it or had none to write), for the batch log.
  std::string unwrittenValueFile;
  std::string unwrittenValueReason;  // why, in the file door's words
};

// What the fit reads of the user's choices and of the run.
struct FitSettings {
  int autoAlignMode = 1;
  int quickAlignSize = 0;
  int APSpeed = 0;
  int nNotuserot = 0;
  int stereoWindowMode = 1;
  int stereoWindowDeviation = 30;
  int nAutopara = 0;
  int nInfinity = 100;
  // A series aligned to its first image: the corrections go to the right eye
  // alone and the series table has seriesRowCount images.
  bool multiImage = false;
  int seriesRowCount = 0;
};

// The left and right share of a relative correction d between the eyes.
int LeftShare(int d, bool multiImage);
int RightShare(int d, bool multiImage);

// Reads "c ... x.. y.. X.. Y.." lines (at most kMaxControlPoints), centred on
// alignImageWidth / alignImageHeight. Rejected flags of kept records are left
// as they are. A file that cannot be opened gives no point.
void ReadControlPoints(ControlPointFitState& s, const std::string& path);
// Parses the text of a control-point file into uncentred points; a record with a
// coordinate that is not a number or lies far outside any image is dropped.
std::vector<ControlPoint> ParseControlPoints(const std::string& text);

void RejectDisparityOutliers(ControlPointFitState& s);
double MeanVerticalDisparity(const ControlPointFitState& s);
void ShiftRightVertical(ControlPointFitState& s, double m);
int FindBestRotation(const ControlPointFitState& s, const FitSettings& f);
void RotateControlPoints(ControlPointFitState& s, const FitSettings& f, int d);
int FindBestSize(const ControlPointFitState& s, const FitSettings& f);
void ScaleControlPoints(ControlPointFitState& s, const FitSettings& f, int d);
// The step angles (tenths) of the best relative perspective correction.
struct PerspectiveStep {
  int left = 0, right = 0;
};
PerspectiveStep FindBestHorizontalPerspective(const ControlPointFitState& s, const FitSettings& f);
void ApplyHorizontalPerspective(ControlPointFitState& s, PerspectiveStep step);
PerspectiveStep FindBestVerticalPerspective(const ControlPointFitState& s, const FitSettings& f);
void ApplyVerticalPerspective(ControlPointFitState& s, PerspectiveStep step);
void RejectByDisparityThreshold(ControlPointFitState& s, const FitSettings& f, int sweep);
void MeasureMeanVerticalError(ControlPointFitState& s);
int EstimateHorizontalPosition(ControlPointFitState& s, const FitSettings& f);

// The whole search; leaves the sums, autoAlignMatchCount, alignMeanError,
// nearFarDistance and horizontalOffset in s. Progress and the stop are read
// at each step; a stop leaves the search where it is.
void FitAlignmentToControlPoints(ControlPointFitState& s, const FitSettings& f, ProgressStop& progress);
// The vertical offset of the right eye for the fitted shift sum: the nearest
// whole pixel (a measured 4.99 is 5; cutting it would leave a visible pixel).
int VerticalOffsetOfShift(double sumShift);

// The series table after a fit of image seriesIndex (2 starts the table).
void AddSeriesPoints(ControlPointFitState& s, int seriesIndex);
void FillSeriesPointTable(ControlPointFitState& s, const FitSettings& f, int seriesIndex);
platform::FileStatus WriteSeriesPointTable(const ControlPointFitState& s, const std::string& path, int imageCount);

int CompareDoubles(const void* a, const void* b);

}  // namespace lentiva
