// The alignment corrections applied directly to an image: rotation by any
// angle, barrel and pincushion correction, the two perspective corrections (in
// a normal and a reverse model), a perspective tilt with a fixed field of view
// and the chain of them. Each computes a source position per output pixel in
// fixed point and samples the source bilinearly; pixels without a source keep
// the background picture the fill names (black without one). The perspective
// corrections and their canvas follow the camera model.
//
// The rotation, perspective and tilt corrections set the outermost ring of
// pixels of their input to black first: the input is changed by them. Inputs
// must be 24-bit; other depths give no image.
#pragma once

#include "core/background_fill.h"
#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/status.h"

namespace lentiva {

// Each correction reports its rows to `progress`.

// Rotated about the image centre (positive turns clockwise on the screen) onto
// a width x height canvas (0, 0: the image's size). Angles in tenths of a degree.
DibPtr RotateDibByAngle(PackedDib* dib, int angle, int width, int height, const WarpFill& fill, ProgressStop& progress);
// Barrel (positive coefficient) or pincushion (negative) correction, same
// size; the input is left alone and uncovered pixels are black.
DibPtr CorrectDibBarrel(const PackedDib* dib, int coefficient, ProgressStop& progress);
// The plane turned about the vertical axis; the reverse model when the
// camera's reversePerspective is 1. Angles are held to -899..899.
DibPtr CorrectDibPerspectiveH(PackedDib* dib, int angle, int width, int height, const CameraModel& camera,
                              const WarpFill& fill, ProgressStop& progress);
DibPtr CorrectDibPerspectiveHReverse(PackedDib* dib, int angle, int width, int height, const CameraModel& camera,
                                     const WarpFill& fill, ProgressStop& progress);
// The plane turned about the horizontal axis, on a canvas made higher (wider in
// the reverse model) by the camera's canvasHeight tenths; shift shears by
// shift / 256 pixel per source row.
DibPtr CorrectDibPerspectiveV(PackedDib* dib, int angle, int width, int height, int shift, const CameraModel& camera,
                              const WarpFill& fill, ProgressStop& progress);
DibPtr CorrectDibPerspectiveVReverse(PackedDib* dib, int angle, int width, int height, int shift,
                                     const CameraModel& camera, const WarpFill& fill, ProgressStop& progress);
// A vertical perspective tilt with a fixed field of view on a canvas 10 %
// larger, whose uncovered pixels take the background colour (0x00BBGGRR, red
// in the low byte), cropped to the drawn area.
DibPtr TiltDibPerspective(StatusSink& sink, PackedDib* dib, int angle, uint32_t background);
// The chain: barrel, rotation, perspective about the vertical axis, then about
// the horizontal axis (also when forceV or the camera's canvasHeight is not 0).
DibPtr CorrectDibGeometry(PackedDib* dib, int barrel, int rotation, int perspectiveH, int perspectiveV, int forceV,
                          int width, int height, int shift, const CameraModel& camera, const WarpFill& fill,
                          ProgressStop& progress);

struct DibPoint {
  int32_t x = 0, y = 0;
};
// The point turned about the image centre by the angle and scaled by (1000 + scale) / 1000.
DibPoint RotatePointAboutDibCenter(const PackedDib* dib, int angle, int x, int y, int scale);

}  // namespace lentiva
