// The soft border: an eye cropped to the common area of the pair with its
// edges faded into a colour, optionally with rounded corners.
#pragma once

#include <array>
#include <cstdint>

#include "core/overlap_origins.h"
#include "core/packed_dib.h"
#include "core/stored_values.h"

namespace lentiva {

// The fade curve C (slow start, slow end).
std::array<int, 256> FuzzyFadeCurve();
// The opacity table for a gradient in percent (0 a hard edge, 100 the curve).
std::array<int, 256> FuzzyAlphaTable(int gradient);

// The soft border: the fade's width and corner radius in pixels, the colour
// the edges fade into (red in the low byte) and the gradient in percent.
struct FuzzyBorderStyle {
  int fuzzyBorderCorner = 30;
  int fuzzyBorderWidth = 30;
  uint32_t fuzzyBorderColor = 0;
  int fuzzyBorderGradient = 100;
};

// The soft border's stored values in their order in the "border" record; the
// width is pixels.
inline constexpr StoredField<FuzzyBorderStyle> kFuzzyBorderFields[] = {
    {{"fuzzyBorderCorner", 30}, &FuzzyBorderStyle::fuzzyBorderCorner},
    {{"fuzzyBorderWidth", 30, 0, kMaxDibSide}, &FuzzyBorderStyle::fuzzyBorderWidth},
    {{"fuzzyBorderColor", 0}, nullptr, &FuzzyBorderStyle::fuzzyBorderColor},
    {{"fuzzyBorderGradient", 100}, &FuzzyBorderStyle::fuzzyBorderGradient},
};

// The eye cropped to the common area, edges faded over `fuzzyBorderWidth`
// pixels into `fuzzyBorderColor`. Width 0 gives a hard edge of nothing: the
// image is copied. Null for an image that is not 24-bit or an empty common
// area.
DibPtr AddFuzzyBorder(const PackedDib* image, OverlapOrigins origins, int isRightEye, const FuzzyBorderStyle& style);
// The same fade with the given values on the left and top edges only (the
// preview of the top-left corner).
DibPtr RenderFuzzyCornerPreview(const PackedDib* image, int width, int corner, uint32_t colour, int gradient);

}  // namespace lentiva
