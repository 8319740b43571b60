// The module of the OpenCV routines (see stereo/vision_library.h).
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <new>

#include "platform/module_boundary.h"
#include "stereo/vision_library.h"

namespace lentiva {
namespace {

// Every routine's work goes through here: OpenCV reports its failed
// allocations with its own exception, and nothing is let out of the module.
template <typename Work>
VisionResult Guarded(Work&& work) noexcept {
  return platform::CatchAtModuleBoundary([&] {
    try {
      work();
    } catch (const cv::Exception& e) {
      if (e.code == cv::Error::StsNoMem) throw std::bad_alloc();
      throw;
    }
  });
}

cv::Mat Grey(const uint8_t* bits, size_t step, int w, int h) {
  return cv::Mat(h, w, CV_8UC1, const_cast<uint8_t*>(bits), step);
}

VisionResult RgbToGrey(const uint8_t* rgb, size_t step, int w, int h, uint8_t* grey) {
  return Guarded([&] {
    const cv::Mat colour(h, w, CV_8UC3, const_cast<uint8_t*>(rgb), step);
    cv::Mat out = Grey(grey, size_t(w), w, h);
    cv::cvtColor(colour, out, cv::COLOR_RGB2GRAY);
  });
}

VisionResult ScaleAbs(const uint8_t* src, int w, int h, double a, double b, uint8_t* dst) {
  return Guarded([&] {
    cv::Mat out = Grey(dst, size_t(w), w, h);
    cv::convertScaleAbs(Grey(src, size_t(w), w, h), out, a, b);
  });
}

VisionResult ResizeGrey(const uint8_t* src, size_t step, int w, int h, uint8_t* dst, size_t dstStep, int dw, int dh,
                        bool byArea) {
  return Guarded([&] {
    cv::Mat target = Grey(dst, dstStep, dw, dh);
    cv::resize(Grey(src, step, w, h), target, target.size(), 0, 0, byArea ? cv::INTER_AREA : cv::INTER_LINEAR);
  });
}

VisionResult Deviation(const uint8_t* patch, size_t step, int w, int h, double* deviation) {
  return Guarded([&] {
    cv::Scalar mean, spread;
    cv::meanStdDev(Grey(patch, step, w, h), mean, spread);
    *deviation = spread[0];
  });
}

VisionResult MatchTemplate(const uint8_t* image, size_t step, int iw, int ih, const uint8_t* templ, size_t templStep,
                           int tw, int th, float* score, double* best, int* bestX, int* bestY) {
  return Guarded([&] {
    cv::Mat out(ih - th + 1, iw - tw + 1, CV_32FC1, score);
    cv::matchTemplate(Grey(image, step, iw, ih), Grey(templ, templStep, tw, th), out, cv::TM_CCOEFF_NORMED);
    cv::Point at;
    cv::minMaxLoc(out, nullptr, best, nullptr, &at);
    *bestX = at.x, *bestY = at.y;
  });
}

const VisionLibrary kLibrary = {RgbToGrey, ScaleAbs, ResizeGrey, Deviation, MatchTemplate};

}  // namespace
}  // namespace lentiva

extern "C" __attribute__((visibility("default"))) const lentiva::VisionLibrary* lentiva_vision_library() {
  // OpenCV's threads are made by its thread library, which throws on their
  // own threads when it cannot make more (a low memory limit does it), and
  // that ends the program. Its routines run on the caller's thread instead:
  // the program shares its own work among its threads.
  static const bool serial = lentiva::platform::CatchAtModuleBoundary([] { cv::setNumThreads(0); }) ==
                             lentiva::platform::ModuleResult::Ok;
  return serial ? &lentiva::kLibrary : nullptr;
}
