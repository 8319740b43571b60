// JPEG decoding into 24-bit images: at full size, as a thumbnail of at most
// 160 pixels on the longer side, turned upright by the Exif orientation, and
// the embedded Exif thumbnail alone. Decoders never show a message; a bad
// file gives an empty pointer. The decoders report their progress to the
// caller's object as the rows come in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// The longer side of a reduced image.
inline constexpr int kJpegThumbnailSide = 160;

// reduce 0: full size; reduce 1: thumbnail, and the out values receive the
// full width and height (with reduce 0 they are not written).
DibPtr LoadJpegAsDib(const std::string& path, int* outWidth, int* outHeight, int reduce, ProgressStop& progress);
// The same for a JPEG held in memory.
DibPtr LoadJpegMemoryAsDib(const uint8_t* data, size_t size, int* outWidth, int* outHeight, int reduce,
                           ProgressStop& progress);
// The size a JPEG held in memory decodes to at full size; false when its
// header does not read.
bool JpegMemorySize(const uint8_t* data, size_t size, int& width, int& height);
// LoadJpegMemoryAsDib's pixels of a width x height JPEG written into columns
// x0.. of a 24-bit image as tall, which holds them. False, with the target's
// rows partly written, when the JPEG is of another size or does not decode.
bool DecodeJpegMemoryInto(const uint8_t* data, size_t size, PackedDib* target, int x0, int width, int height,
                          ProgressStop& progress);
// The thumbnail that reduce 1 makes of decoded rows, made of a 24-bit image's
// own rows; none for other depths.
DibPtr ReduceDibAsJpegThumbnail(const PackedDib* dib);
// The same thumbnail of a width x height picture given row by row: `row(y,
// bgr)` writes the picture's row y (counted from the bottom, as a DIB's) as
// width BGR pixels. Only the rows the thumbnail reads are asked for.
DibPtr ReduceRowsAsJpegThumbnail(int width, int height, const std::function<void(int y, uint8_t* bgr)>& row);

// Decodes and turns the image upright by its Exif orientation. thumbnailFirst 1
// starts from the embedded thumbnail (else a reduced decode) and reports the
// main image's full size through the out values.
DibPtr LoadOrientedJpegAsDib(const std::string& path, int* outWidth, int* outHeight, int thumbnailFirst,
                             ProgressStop& progress);

// The embedded Exif thumbnail of a .jpg, .jpeg, .jps or .mpo file.
DibPtr LoadExifThumbnailAsDib(const std::string& path, ProgressStop& progress);

}  // namespace lentiva
