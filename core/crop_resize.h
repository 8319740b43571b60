// Cutting parts out of images and scaling them: plain crops, the common area of
// the two eyes, a centred black canvas, the crop-and-scale family behind every
// view image (with a wrap-around form for 360-degree panoramas), whole-image
// resizing and the grey resize that feeds the feature matcher.
//
// Scaling qualities: nearest neighbour in 1/1024-pixel steps (fast), a halftone
// stretch for images that are not 24-bit, and the high-quality path (area
// averaging with 13-bit weights when shrinking, bilinear interpolation with
// 14-bit positions when enlarging).
#pragma once

#include "core/overlap_origins.h"
#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"

namespace lentiva {

// The operations that make a new image put "Impossible de créer un BMP." into
// the sink when that image cannot be made.

// The rectangle left..right-1 by top..bottom-1 (top-down rows) with the input's
// depth (above 8 bits becomes 24) and colour table. The rectangle is clipped to
// the image; an empty one gives no image.
DibPtr CropDib(StatusSink& sink, const PackedDib* dib, int left, int top, int right, int bottom);
// The common area of the two eyes, unscaled, 24-bit.
DibPtr CropDibMargins(StatusSink& sink, const PackedDib* dib, OverlapOrigins origins, int takeRight);
// A black 24-bit canvas of width x height with the image drawn 1:1 in its centre.
DibPtr CenterDibOnBlackCanvas(StatusSink& sink, const PackedDib* dib, int width, int height);

// Scaling qualities of the crop-and-scale family: the view asks for High when
// nZResample is 1 and no zoom step is pending.
enum class ResampleQuality { Fast, High };

// The common area scaled as if the whole image were scaled to fullWidth x
// fullHeight, in the quality given.
DibPtr CropResizeDib(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight, OverlapOrigins origins,
                     int takeRight, ResampleQuality quality);
// The whole image shifted with wrap-around by one origin and scaled to width x height.
DibPtr CropResizeDibWrapped(StatusSink& sink, const PackedDib* dib, int width, int height, OverlapOrigins origins,
                            int takeRight, ResampleQuality quality);
// The whole image scaled; 0 for the width or the height keeps that size.
DibPtr ResizeDib(const PackedDib* dib, int width, int height, ProgressStop& progress);
// An 8-bit grey image, nearest neighbour, rows stored top row first.
DibPtr ResizeDibToGray(const PackedDib* dib, int width, int height);

// The family's members.
DibPtr CropResizeDibQuality(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight,
                            OverlapOrigins origins, int takeRight);
DibPtr CropResizeDibHalftone(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight,
                             OverlapOrigins origins, int takeRight);
DibPtr CropResizeDibBilinear(const PackedDib* dib, int fullWidth, int fullHeight, OverlapOrigins origins,
                             int takeRight);
DibPtr CropResizeDibWrappedQuality(StatusSink& sink, const PackedDib* dib, int width, int height,
                                   OverlapOrigins origins, int takeRight);
DibPtr CropResizeDibWrappedHalftone(StatusSink& sink, const PackedDib* dib, int width, int height,
                                    OverlapOrigins origins, int takeRight);
DibPtr CropResizeDibWrappedBilinear(const PackedDib* dib, int width, int height, OverlapOrigins origins, int takeRight);
DibPtr ResizeDibBilinear(const PackedDib* dib, int width, int height, ProgressStop& progress);

}  // namespace lentiva
