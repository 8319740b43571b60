// Depth map of a pair by pixel-to-pixel stereo: the sampling-insensitive
// dissimilarity of Birchfield and Tomasi, one dynamic programme per scanline
// with an occlusion penalty and a match reward, and the propagation of reliable
// disparities along the columns. Near parts come out dark, occlusions black.
#pragma once

#include <cstdint>
#include <vector>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

struct StereoCorrespondenceParams {
  int maxDisparity = 50;
  double occlusionPenalty = 10.0;
  double matchReward = 5.0;
  // Vertical run lengths (rows) of one disparity that count as highly,
  // moderately and slightly reliable.
  int highlyReliable = 12, moderatelyReliable = 15, slightlyReliable = 25;
};

// The disparity of every left pixel as d x 255 / maxDisparity (0 where
// occluded). `left`, `right`: grey rows, top first, `stride` bytes apart.
std::vector<uint8_t> FindStereoCorrespondence(const uint8_t* left, const uint8_t* right, int width, int height,
                                              int stride, const StereoCorrespondenceParams& params);

// The smallest and largest disparity byte below 128 seen at least 100 times
// (low 255 and high 0 when none is).
void FindDepthRange(const std::vector<uint8_t>& depth, int& low, int& high);

// Why no depth map was made.
enum class DepthMapFailure {
  None,
  MissingFeature,  // the vision module is not there
  FeatureNotLoaded,  // the vision module is there but was refused or could not be loaded
  NotTwoEyes,      // an image missing, not 24-bit, or the two of different sizes
  OutOfMemory,
  Failed,          // the vision module failed otherwise
};

struct DepthMapResult {
  DibPtr map;
  DepthMapFailure failure = DepthMapFailure::None;
};

// A 24-bit grey picture of the second image's size, or none and why.
// Progress at the steps of the work.
DepthMapResult MakeDepthMap(const PackedDib* firstImage, const PackedDib* secondImage, ProgressStop& progress);

}  // namespace lentiva
