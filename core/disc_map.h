// Mapping a rectangular image into a disc on a black canvas: every horizontal
// chord of the disc spans the whole source width, every vertical chord its
// whole height.
#pragma once

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// b / sqrt(c^2 - a^2) with the sign of b; 0 when b is 0 or the root is not
// positive (the rim of the disc).
double ChordScale(double a, double b, double c);
// A new 24-bit (H + 2 x H/10) x H image with the disc; progress per row.
DibPtr MapDibToDisc(const PackedDib* image, ProgressStop& progress);

}  // namespace lentiva
