// The geometric corrections on the small 8-bit grey pictures of the easy
// adjustment preview. They run the same position generators as the 24-bit
// corrections, so that the preview shows exactly what applying the values
// later does; they sample the nearest pixel while "Taille 100%" is on and
// bilinearly otherwise, and leave pixels without a source black. Plus the
// size change, the overlay of the two eyes, guide lines and point mappings.
#pragma once

#include <array>
#include <cstdint>

#include "core/geometric_correction.h"
#include "core/packed_dib.h"

namespace lentiva {

// How the corrections sample: nearest while the dialog's "Taille 100%" is on,
// bilinearly otherwise.
enum class PreviewSampling { Bilinear, Nearest };

// Inputs are 8-bit; results are 8-bit with the identity grey palette.
DibPtr CorrectGrayBarrel(const PackedDib* image, int coefficient, PreviewSampling sampling);
DibPtr RotateGrayDib(const PackedDib* image, int angle, PreviewSampling sampling);
// Turn about the vertical axis (alignPerspectiveV*), same size, seen through
// the camera's field of view; reversePerspective 1 (the camera's) takes the
// reverse form.
DibPtr CorrectGrayPerspectiveV(const PackedDib* image, int angle, int reversePerspective, const CameraModel& camera,
                               PreviewSampling sampling);
DibPtr CorrectGrayPerspectiveVReverse(const PackedDib* image, int angle, const CameraModel& camera,
                                      PreviewSampling sampling);
// Tilt about the horizontal axis (alignPerspectiveH*), taller (reverse: wider) by the camera's canvas.
DibPtr CorrectGrayPerspectiveH(const PackedDib* image, int angle, int shift, int reversePerspective,
                               const CameraModel& camera, PreviewSampling sampling);
DibPtr CorrectGrayPerspectiveHReverse(const PackedDib* image, int angle, int shift, const CameraModel& camera,
                                      PreviewSampling sampling);
// The chain in the order of CorrectDibGeometry; `other` is the other eye's
// tilt, which gives this eye the same taller canvas.
DibPtr CorrectDibGeometryPreview(const PackedDib* image, int barrel, int rotation, int perspectiveV, int perspectiveH,
                                 int other, int shift, int reversePerspective, const CameraModel& camera,
                                 PreviewSampling sampling);

// Scaled by s per mille about the centre on a black canvas of the same size;
// s <= 0 counts as 1.
DibPtr ZoomGrayDib(const PackedDib* image, int scale);

// The common area of the two maps at the offset, in one 24-bit picture: red
// from the left map, green and blue from the right; mode 1 left alone, 2 right
// alone, 0 and 3 both. Maps of different sizes overlay on their common size.
// `origins` receives the first column and row (from the bottom) of the overlay
// in the left map, then in the right map (unchanged when nothing is made).
DibPtr OverlayEdgeMaps(const PackedDib* left, const PackedDib* right, int offsetX, int offsetY, int mode,
                       std::array<int32_t, 4>& origins);

// A white line with a black one beside it, y counted from the top; 0 (nothing
// drawn) when an end lies outside.
int DrawLineOnGrayDib(PackedDib* image, int x1, int y1, int x2, int y2);

// The point turned about the area's centre by the angle and scaled by
// 1000 / s (shrink) or s / 1000 (enlarge); y from the top. s <= 0 counts as 1.
DibPoint RotatePointShrink(int x, int y, int width, int height, int angle, int scale);
DibPoint RotatePointEnlarge(int x, int y, int width, int height, int angle, int scale);

}  // namespace lentiva
