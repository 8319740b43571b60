// Pairs for the alignment tests: the left eye of a corpus MPO and a copy moved
// by a known similarity transform, and textured synthetic eyes.
#pragma once

#include <cstdint>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/packed_dib.h"
#include "formats/image_slot.h"
#include "stereo/alignment_values.h"
#include "stereo/stereo_file_loader.h"
#include "tests/support/codec_test_support.h"
#include "tests/support/test_env.h"

namespace lentiva::test {

inline cv::Mat DibToMat(const PackedDib* dib) {
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  cv::Mat m(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y) std::memcpy(m.ptr(h - 1 - y), DibRow(dib, y), size_t(w) * 3);
  return m;
}

inline DibPtr MatToDib(const cv::Mat& m) {
  DibPtr dib = CreateDib(m.cols, m.rows, 24);
  for (int y = 0; y < m.rows; ++y) std::memcpy(DibRow(dib.get(), m.rows - 1 - y), m.ptr(y), size_t(m.cols) * 3);
  return dib;
}

// Turned `degreesClockwise` about the centre, scaled, then moved (dx right, dy down).
inline DibPtr Transformed(const PackedDib* eye, double degreesClockwise, double scale, double dx, double dy) {
  cv::Mat src = DibToMat(eye), dst;
  const cv::Point2f centre(src.cols / 2.0f, src.rows / 2.0f);
  cv::Mat t = cv::getRotationMatrix2D(centre, -degreesClockwise, scale);
  t.at<double>(0, 2) += dx;
  t.at<double>(1, 2) += dy;
  cv::warpAffine(src, dst, t, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0, 0, 0));
  return MatToDib(dst);
}

struct LoadedPair {
  ImageSlot left, right;
  StereoPair pair{&left, &right};
};

// Both eyes of a corpus MPO ("mpo/frozenpond.mpo").
inline bool LoadCorpusPair(const std::string& name, LoadedPair& p) {
  AlignmentValues a;
  return LoadStereoPairIntoSlots(NoStatusSink(), Corpus(name), p.pair, StereoFileLayout::SideBySide, 0, a, ComposeParams{}, test::TestDecodeOptions()) == 1 &&
         p.left.image && p.right.image;
}

// Blobs of random grey on a noisy ground: texture at every scale.
inline DibPtr TexturedEye(int w, int h, uint32_t seed) {
  cv::Mat m(h, w, CV_8UC3, cv::Scalar(128, 128, 128));
  cv::RNG rng(seed);
  for (int i = 0; i < w * h / 150; ++i) {
    const cv::Point c(rng.uniform(0, w), rng.uniform(0, h));
    const int r = rng.uniform(2, 14);
    const int g = rng.uniform(0, 256);
    cv::circle(m, c, r, cv::Scalar(g, g, 255 - g), cv::FILLED, cv::LINE_AA);
  }
  return MatToDib(m);
}

}  // namespace lentiva::test
