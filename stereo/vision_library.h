// The image routines that the alignment and the depth map take from OpenCV.
// They live in a module of their own (lentiva-vision.so), loaded with their
// first use, so that a start of the program does not load OpenCV and the
// libraries under it. Images are 8-bit rows of `step` bytes. Each routine
// says how it ended: nothing it throws leaves the module, and the module makes
// no thread of its own (its work runs on the caller's thread).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/module_boundary.h"

namespace lentiva {

using VisionResult = platform::ModuleResult;

struct VisionLibrary {
  // The grey of each pixel of a 3-byte image, its bytes taken as R, G, B;
  // `grey` gets rows of w bytes.
  VisionResult (*rgbToGrey)(const uint8_t* rgb, size_t step, int w, int h, uint8_t* grey);
  // dst = |src * a + b|, rounded and held to 0..255, over w x h bytes.
  VisionResult (*scaleAbs)(const uint8_t* src, int w, int h, double a, double b, uint8_t* dst);
  // A grey image scaled to dw x dh: by area (shrinking) or linearly.
  VisionResult (*resizeGrey)(const uint8_t* src, size_t step, int w, int h, uint8_t* dst, size_t dstStep, int dw,
                             int dh, bool byArea);
  // The standard deviation of the values of a grey patch.
  VisionResult (*deviation)(const uint8_t* patch, size_t step, int w, int h, double* deviation);
  // The normalised correlation coefficient of the template at each place of
  // the image: `score` gets (iw - tw + 1) x (ih - th + 1) values, row by row;
  // `best` the highest and (bestX, bestY) the first place that has it.
  VisionResult (*matchTemplate)(const uint8_t* image, size_t step, int iw, int ih, const uint8_t* templ,
                                size_t templStep, int tw, int th, float* score, double* best, int* bestX, int* bestY);
};

// The module's entry point (returning the table), by this name.
inline constexpr char kVisionLibrarySymbol[] = "lentiva_vision_library";

// The routines, the module loaded on the first call; null when it cannot be
// loaded (the features that need it are missing, and say so). A load that
// memory stopped is noted as a lack of memory on the calling thread.
const VisionLibrary* Vision();
// Whether a routine did its work; one that ran out of memory is noted as such
// on the calling thread, so that the command failing for it says so.
bool VisionDone(VisionResult result);
// Whether the module's file is beside the program: when Vision() is null all
// the same, the module was refused or could not be loaded (memory ran out
// while its libraries were mapped, say).
bool VisionModuleInstalled();

// While one lives, Vision() gives `table` (null: as if the module were
// missing), so that tests make the module's calls fail.
class ScopedVisionLibrary {
 public:
  explicit ScopedVisionLibrary(const VisionLibrary* table);
  ~ScopedVisionLibrary();
  ScopedVisionLibrary(const ScopedVisionLibrary&) = delete;
  ScopedVisionLibrary& operator=(const ScopedVisionLibrary&) = delete;
};

}  // namespace lentiva
