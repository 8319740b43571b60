// Canvases: filling an image with one colour, drawing an image 1:1 onto
// another at a position measured from the top-left corner (clipped), and
// centring an image on a new canvas.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"

namespace lentiva {

// Fills the 24-bit canvas with one colour.
void FillDib(PackedDib* canvas, uint8_t red, uint8_t green, uint8_t blue);
// Draws the image (any depth) unscaled with its top-left corner at (x, y) from
// the canvas's top-left corner; what falls outside is cut off. 0 when the image
// cannot be read as 24 bits.
int DrawDibAt(PackedDib* canvas, const PackedDib* image, int x, int y);

// A new 24-bit width x height image with the image centred on black (forceBlack
// 1, or the JPEG sampling `sampling` of the caller's encoder is 2) or on the
// background colour (0x00BBGGRR, red in the low byte); none when it cannot be made.
DibPtr CenterDibOnCanvas(const PackedDib* image, int width, int height, int forceBlack, uint32_t background,
                         int sampling);

}  // namespace lentiva
