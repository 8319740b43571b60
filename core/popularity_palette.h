// The palette of the 256 most frequent colours of an image (for the GIF writer).
#pragma once

#include <array>
#include <cstdint>

#include "core/packed_dib.h"

namespace lentiva {

struct PopularityPalette {
  std::array<uint8_t, 256> red{}, green{}, blue{};
};

// The calling thread's palette (each thread builds and uses its own).
PopularityPalette& popularityPalette();

// Fills popularityPalette() from a 24-bit image, most frequent colour first;
// 1, or 0 for an image of fewer than 16 bits per pixel (the palette is kept).
int32_t BuildPopularityPalette(const PackedDib* dib);

}  // namespace lentiva
