// Anaglyphs: one image whose colour channels carry the two eyes. Grey kinds in
// four colour pairs, colour and half-colour red/cyan and yellow/blue, the
// optimised matrix, ghost reduction in Hunter Lab space and Dubois' matrix.
// Every composer takes the eyes and the start of their common area and returns
// a new W x H 24-bit image, or none (missing eye, eyes of different sizes,
// empty common area, out of memory).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/packed_dib.h"
#include "stereo/display_mode.h"

namespace lentiva {

// Kind from shell().grayAnaglyphKind; YellowBlue goes to the yellow/blue composer.
DibPtr ComposeGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeYellowBlueGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
// Method from shell().colorAnaglyphKind; a value outside 0..6 is half colour red/cyan.
DibPtr ComposeColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeYellowBlueColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeOptimizedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeGhostReducedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeDuboisAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);

// The anti-ghost curves and histograms of the calling thread: the view and
// the batch worker each compose with their own.
struct AntiGhostTables {
  std::array<uint8_t, 256> ghostLightnessCurve{};
  std::array<uint8_t, 256> ghostColorCurve{};
  std::array<int32_t, 256> ghostHistogramMid{};
  std::array<int32_t, 256> ghostHistogramOut{};
};
AntiGhostTables& antiGhostTables();

// Fills the calling thread's curves from shell().antiGhostSettings.
void BuildAntiGhostCurves();
// One curve from a contrast and a brightness (128 = no change).
void BuildAntiGhostCurve(int contrast, int brightness, std::array<uint8_t, 256>& curve);
// Changes one pixel through Hunter Lab with the calling thread's curves and
// counts it in its histograms.
void ApplyGhostReductionToPixel(uint8_t& red, uint8_t& green, uint8_t& blue);

// The byte of a linear component (0 to about 1) as the ghost reduction encodes
// it, 0 for negative and not-a-number ones: by the sRGB power, and the same
// bytes of n components through a table of the power's thresholds, as the
// composer takes them.
int EncodeLinearByPower(double u);
void EncodeLinearByTable(const double* u, int32_t* bytes, size_t n);

// 100 x the sRGB decoding of v / 255, to nine significant digits.
const std::array<double, 256>& srgbToLinear100();

}  // namespace lentiva
