// "Speeded-Up Robust Features" on an 8-bit grey image: Fast-Hessian detection on
// the integral image (box-filter approximations of the second derivatives,
// each box weighted by the inverse of its area, on 0..255 values, det = Dxx Dyy -
// (0.9 Dxy)^2), 4 octaves of 2 detection layers, Haar-wavelet orientation, and
// the extended 128-value descriptor with the sign of the Laplacian.
#pragma once

#include <cstdint>
#include <vector>

namespace lentiva {

struct SurfKeypoint {
  float x = 0, y = 0;  // pixels, rows from the top
  int laplacian = 0;   // sign of Dxx + Dyy: 1 or -1
  int size = 0;        // box filter size
  float direction = 0; // degrees
  float hessian = 0;
};

inline constexpr int kSurfDescriptorLength = 128;

// The Hessian responses of every layer, computed once per image so that the
// threshold can be raised without recomputing them.
class SurfDetector {
 public:
  // `pixels` rows of `stride` bytes, first row at the top.
  SurfDetector(const uint8_t* pixels, int width, int height, int stride);
  ~SurfDetector();
  SurfDetector(const SurfDetector&) = delete;
  SurfDetector& operator=(const SurfDetector&) = delete;

  // Keypoints whose response exceeds the threshold.
  std::vector<SurfKeypoint> Detect(double hessianThreshold) const;
  // The orientations and descriptors (kSurfDescriptorLength floats each, unit
  // length) of the keypoints; sets each keypoint's direction.
  std::vector<float> Describe(std::vector<SurfKeypoint>& keypoints) const;

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace lentiva
