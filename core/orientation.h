// Turning and mirroring whole images: the Exif orientation that puts a decoded
// photograph upright, and quarter turns of images of any depth.
#pragma once

#include "core/packed_dib.h"

namespace lentiva {

// A new 24-bit image turned upright by Exif orientation 2 to 8 (2 mirrored,
// 3 half turn, 4 flipped, 5 transposed, 6 quarter turn clockwise, 7 transposed
// about the other diagonal, 8 quarter turn counter-clockwise); null for other
// orientations and for images of fewer than 24 bits per pixel.
DibPtr ApplyExifOrientation(const PackedDib* dib, int orientation);

// A new image turned by 90 degrees, clockwise when direction is 1 and
// counter-clockwise otherwise; 1, 4, 8 and 24 bits keep their depth and colour
// table. Other depths give an image of the turned size with no pixels set.
DibPtr RotateDib90(const PackedDib* dib, int direction);

}  // namespace lentiva
