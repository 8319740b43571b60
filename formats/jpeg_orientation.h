// Turning a decoded photograph upright by its Exif orientation.
#pragma once

#include "core/packed_dib.h"

namespace lentiva {

// A new 24-bit image turned upright for orientations 2 to 8 (mirrors,
// half turn, quarter turns and transpositions); null for any other
// orientation and for images of other depths.
DibPtr ApplyJpegOrientation(const PackedDib* dib, int orientation);

}  // namespace lentiva
