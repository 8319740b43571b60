// Matching the keypoint files of an outside SIFT detector: a window on the
// disparity, a distance-ratio test, the matches of the dominant vertical
// disparity written as a control-point file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"

namespace lentiva {

struct Keypoint {
  float row = 0, column = 0, scale = 0, orientation = 0;
  std::array<uint8_t, 128> descriptor{};
};

// The file's keypoints, last entry first (the order the matcher scans them);
// empty when the file cannot be opened, holds none or its header counts more
// keypoints than its size can hold. A token that is no number (infinities and
// not-a-number included) ends the read as a format error, keeping the
// keypoints before it; reading stops at the end of the file. Problems are
// reported on stderr; coordinates are held to an image's sides.
std::vector<Keypoint> ReadKeypointFile(const std::string& path);
// The header's keypoint count, 0 when it cannot be read.
int ReadKeypointCount(const std::string& path);

int KeypointDistance(const Keypoint& a, const Keypoint& b);
// The right keypoint within the window that passes the ratio test, or null.
const Keypoint* FindKeypointMatch(const Keypoint& key, const std::vector<Keypoint>& right, int window);

struct KeypointMatches {
  std::vector<float> leftColumn, leftRow, rightColumn, rightRow;  // at most 2000
};
int CollectKeypointMatches(int leftCount, const std::vector<Keypoint>& left, const std::vector<Keypoint>& right,
                           int window, KeypointMatches& matches, ProgressStop& progress);

// Writes the control-point file (coordinates times `scale`); nothing when a key
// file cannot be read or holds no keypoint.
void MatchKeypointFiles(const std::string& outputPath, const std::string& leftKeyPath, const std::string& rightKeyPath,
                        float scale, ProgressStop& progress);

}  // namespace lentiva
