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
#include "core/progress.h"
#include "stereo/display_mode.h"

namespace lentiva {

// 256 levels mapped to themselves.
inline constexpr std::array<int32_t, 256> IdentityLevelTable() {
  std::array<int32_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = i;
  return table;
}

// The anti-ghost curves and the histograms of the last ghost-reduced
// composition that wrote them.
struct AntiGhostTables {
  std::array<uint8_t, 256> ghostLightnessCurve{};
  std::array<uint8_t, 256> ghostColorCurve{};
  std::array<int32_t, 256> ghostHistogramMid{};
  std::array<int32_t, 256> ghostHistogramOut{};
};
// The calling thread's tables: the view and the batch worker each compose
// with their own unless they name others.
AntiGhostTables& antiGhostTables();

// What an anaglyph is made with: the kinds (GrayAnaglyphKind,
// ColorAnaglyphKind), the two eyes' tone tables, the optimised matrix and the
// anti-ghost settings (lightness contrast and brightness, colour contrast and
// brightness, base method). The ghost-reduced composer leaves its curves and
// histograms in *antiGhostOut, or in the calling thread's tables when it is null,
// and shows its progress on *progress (none when it is null).
struct AnaglyphParams {
  int grayKind = 0;
  int colorKind = 0;
  std::array<int32_t, 256> leftTone = IdentityLevelTable();
  std::array<int32_t, 256> rightTone = IdentityLevelTable();
  std::array<int32_t, 18> optimizedMatrix{1000, 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::array<int32_t, 5> antiGhost{128, 128, 128, 128, 1};
  AntiGhostTables* antiGhostOut = nullptr;
  ProgressStop* progress = nullptr;
};

// By params.grayKind; YellowBlue goes to the yellow/blue composer.
DibPtr ComposeGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                           const AnaglyphParams& params);
DibPtr ComposeYellowBlueGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                     const AnaglyphParams& params);
// By params.colorKind; a value outside 0..6 is half colour red/cyan.
DibPtr ComposeColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                            const AnaglyphParams& params);
DibPtr ComposeYellowBlueColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                      const AnaglyphParams& params);
DibPtr ComposeOptimizedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                const AnaglyphParams& params);
DibPtr ComposeGhostReducedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                   const AnaglyphParams& params);
DibPtr ComposeDuboisAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);

// Fills the curves of `tables` from the five anti-ghost settings.
void BuildAntiGhostCurves(const std::array<int32_t, 5>& settings, AntiGhostTables& tables);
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
