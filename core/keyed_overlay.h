// Drawing a second image, scaled to the width of the first, over the first,
// leaving out the pixels of a key colour, with bilinear filtering.
#pragma once

#include <array>

#include "core/packed_dib.h"

namespace lentiva {

// A new 24-bit image of the base's size. The overlay is scaled to the base's
// width (and height, or its own aspect with keepAspect, centred vertically);
// overlay pixels of the key colour (red, green, blue) show the base. Both 24-bit.
DibPtr OverlayDibKeyed(const PackedDib* base, const PackedDib* overlay, int keepAspect,
                       const std::array<int, 3>& keyColour);

}  // namespace lentiva
