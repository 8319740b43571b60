// Joining two eye images side by side, padding an image with black at its
// right and bottom edges, and the 3Dpic JPEG (STJ): an ordinary JPEG behind a
// fixed JFIF, "3Dpic" APP5 and comment head.
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "core/status.h"

namespace lentiva {

// The fixed head that begins every STJ file.
inline constexpr size_t kStjHeadSize = 43;
extern const uint8_t kStjHead[kStjHeadSize];

// A 24-bit image twice as wide as the inputs, `first` in the left half. Both
// must be 24-bit and of the same size; anything else gives no image.
DibPtr JoinDibsSideBySide(const PackedDib* first, const PackedDib* second);

// A new width x height image of the same depth and colour table, black, with
// the image at its top-left corner (cut where it is larger). A canvas that
// cannot be made is said to `sink` (2588).
DibPtr PadDibOnBlackCanvas(StatusSink& sink, const PackedDib* dib, int width, int height);

// Pads the smaller eye (or both) with black to the larger width and height
// and joins them; empty when either is missing.
DibPtr JoinEyesPaddedToCommonSize(StatusSink& sink, DibPtr left, DibPtr right);

// Writes the STJ file `outputPath`: the 43-byte head, then the JPEG without
// its SOI and without a leading JFIF APP0 segment (skipped by its own length);
// every other segment is kept. Ok when written; a failure (the target is then
// untouched) says its cause as the image writers do (save_failure.h).
Status Write3DpicJpeg(const std::string& outputPath, const std::string& jpegPath);

}  // namespace lentiva
