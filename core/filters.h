// Whole-image filters and eye extraction: sharpening, edge lines, one eye of an
// anaglyph and one field of a row-interlaced pair.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// A new image sharpened with a 3 x 3 kernel of strength a: each inner pixel
// becomes (c (256 + 8a) - a S - 4a) >> 8 clamped to 0..255 (S the sum of its
// eight neighbours); the outer ring is copied. The input's header, colour table
// and depth are kept; images that are not 24-bit are copied unchanged.
DibPtr SharpenDib(const PackedDib* dib, int strength, ProgressStop& progress);

// A new 24-bit image of black edge lines on white (threshold limited to 1..254).
DibPtr DetectDibEdges(const PackedDib* dib, int threshold, ProgressStop& progress);

// The 512 x 512 table of trunc(hypot(i - 256, j - 256)), entry i * 512 + j;
// built once, on first use, by whichever thread asks first.
const int32_t* GradientMagnitudeTable();

// One eye of an anaglyph (layout 3 grey anaglyph, 5 colour anaglyph).
DibPtr ExtractAnaglyphEye(const PackedDib* dib, int leftEye, int layout);

// One field of a row-interlaced image (rows from the bottom; oddRows 0 keeps the
// even rows, 1 the odd rows moved down by one), the rows between filled in.
DibPtr ExtractInterlacedField(const PackedDib* dib, int oddRows);

}  // namespace lentiva
