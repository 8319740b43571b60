// The built-in matcher of the automatic alignment: SURF keypoints of both eyes,
// nearest neighbours of equal Laplacian sign with a distance-ratio test, written
// as a control-point file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "stereo/surf_features.h"

namespace lentiva {

// Squared distance of two descriptors, summed four components at a time and
// abandoned (returning a value above `bound`) once the partial sum exceeds it.
double CompareSurfDescriptors(const float* a, const float* b, double bound, int length);
// A match is kept when the best squared distance is below `ratio` times the
// second best.
// Index of the right keypoint matching the descriptor, or -1.
int FindSurfNearestNeighbour(const float* descriptor, int laplacian, const std::vector<SurfKeypoint>& rightKeypoints,
                             const std::vector<float>& rightDescriptors, double ratio);
// Pairs (left index, right index) for the first 10,000 keypoints of each side;
// progress from 20 to 100, the search ends early on a stop.
void FindSurfPairs(const std::vector<SurfKeypoint>& leftKeypoints, const std::vector<float>& leftDescriptors,
                   const std::vector<SurfKeypoint>& rightKeypoints, const std::vector<float>& rightDescriptors,
                   std::vector<std::pair<int, int>>& pairs, double ratio, ProgressStop& progress);

// Detection with the threshold loop of the left eye (500, raised until at most
// 10,000 keypoints), the right eye at the last threshold, then the pairs.
struct RefinedMatch {
  float x = 0, y = 0, X = 0, Y = 0;  // left and right positions, working-image pixels
  bool dropped = false;               // the neighbourhoods do not correlate
};
struct SurfMatches {
  std::vector<SurfKeypoint> left, right;
  std::vector<std::pair<int, int>> pairs;
  std::vector<RefinedMatch> refined;  // one per pair
  bool cancelled = false;
};
// Keypoints of coarse scales are placed only to a fraction of their sampling
// step, so a pair's right position is set again where the left pixel's
// neighbourhood correlates best (to a tenth of a pixel); the left position
// becomes that pixel. Pairs without a clear peak keep the keypoints' positions.
void RefineMatchedPositions(const PackedDib* leftGray, const PackedDib* rightGray, SurfMatches& m);
SurfMatches MatchGrayImagesWithSurf(const PackedDib* leftGray, const PackedDib* rightGray, double ratio,
                                    ProgressStop& progress);

// Writes "c x.. y.. X.. Y.." lines (coordinates times `scale`) and "Found N
// matches.". 1 written; 0 when an image is missing, unsuitable or the file
// cannot be opened (then nothing is written).
int MatchPairWithSurf(const PackedDib* leftGray, const PackedDib* rightGray, const std::string& outputPath, float scale,
                      double ratio, ProgressStop& progress);

}  // namespace lentiva
