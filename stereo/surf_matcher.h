// The built-in matcher of the automatic alignment: SURF keypoints of both eyes,
// nearest neighbours of equal Laplacian sign with a distance-ratio test, written
// as a control-point file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/packed_dib.h"
#include "stereo/surf_features.h"

namespace lentiva {

// A match is kept when the best squared distance is below this times the
// second best. Per thread; the driver sets it before each call.
double& surfRatioThreshold();

// Squared distance of two descriptors, summed four components at a time and
// abandoned (returning a value above `bound`) once the partial sum exceeds it.
double CompareSurfDescriptors(const float* a, const float* b, double bound, int length);
// Index of the right keypoint matching the descriptor, or -1.
int FindSurfNearestNeighbour(const float* descriptor, int laplacian, const std::vector<SurfKeypoint>& rightKeypoints,
                             const std::vector<float>& rightDescriptors);
// Pairs (left index, right index) for the first 10,000 keypoints of each side.
void FindSurfPairs(const std::vector<SurfKeypoint>& leftKeypoints, const std::vector<float>& leftDescriptors,
                   const std::vector<SurfKeypoint>& rightKeypoints, const std::vector<float>& rightDescriptors,
                   std::vector<std::pair<int, int>>& pairs);

// Detection with the threshold loop of the left eye (500, raised until at most
// 10,000 keypoints), the right eye at the last threshold, then the pairs.
struct SurfMatches {
  std::vector<SurfKeypoint> left, right;
  std::vector<std::pair<int, int>> pairs;
  bool cancelled = false;
};
SurfMatches MatchGrayImagesWithSurf(const PackedDib* leftGray, const PackedDib* rightGray);

// Writes "c x.. y.. X.. Y.." lines (coordinates times `scale`) and "Found N
// matches.". 1 written; 0 when an image is missing, unsuitable or the file
// cannot be opened (then nothing is written).
int MatchPairWithSurf(const PackedDib* leftGray, const PackedDib* rightGray, const std::string& outputPath, float scale);

}  // namespace lentiva
