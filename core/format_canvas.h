// Placing an eye in a box on a canvas of a chosen size with a stereo window
// shift, and the red/cyan preview of a placed pair.
#pragma once

#include "core/decoration_settings.h"
#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// A new 24-bit canvasWidth x canvasHeight image in canvasColor (0x00BBGGRR)
// with the image centred in the box moved right by `shift`; clipped.
DibPtr PlaceDibOnCanvas(const PackedDib* image, int canvasWidth, int canvasHeight, int boxLeft, int boxTop,
                        int boxWidth, int boxHeight, int shift, uint32_t canvasColor);
// Red from the first image, green and blue from the second (same size, 24-bit).
DibPtr MergeRedCyanPreview(const PackedDib* first, const PackedDib* second);
// The size a w x h image takes in the box keeping its aspect; 0 x 0 for an
// empty box or image.
void FitIntoFormatBox(int w, int h, int boxWidth, int boxHeight, int& fitWidth, int& fitHeight);
// One eye scaled into the format box and placed with the shift, on a canvas in
// formatCanvasColor.
DibPtr FormatEye(const PackedDib* eye, const DecorationSettings& s, int shift, ProgressStop& progress);
// The preview of the format dialog: the placed pair as a red/cyan anaglyph, or
// the placed left image alone. Null for an empty box.
DibPtr BuildFormatPreview(const PackedDib* left, const PackedDib* right, const DecorationSettings& s,
                          ProgressStop& progress);

}  // namespace lentiva
