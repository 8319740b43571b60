// The one image a stereo presentation shows or saves: the full-size composer
// for every display mode, the two-eye layouts (side by side, above/below,
// left-right-left, one eye, 50 % blend), the half-image mirrors and the plain
// 24-bit copy.
#pragma once

#include <cstdint>

#include "core/packed_dib.h"
#include "formats/image_slot.h"
#include "stereo/anaglyph.h"
#include "stereo/display_mode.h"
#include "stereo/patterns.h"

namespace lentiva {

// What a composition reads besides the pair: the anaglyph settings, the
// panorama mode (whether the common area may shrink below 10 columns), the
// tilt of the holographic view (holoAngle, none when holoNoTilt), the border
// of the 640 x 480 fit, the iZ3D tables the mode loaded and the background.
struct ComposeParams {
  AnaglyphParams anaglyph;
  int panoramaMode = 0;
  int holoAngle = 20;
  int holoNoTilt = 0;
  int n3dswaku = 0;
  Iz3dTableRefs iz3d;
  uint32_t BorderBackground = 0;
};

// The output of `mode` from the pair's current images at full size, or none
// (missing eye, eyes of different sizes, empty common area, unknown mode,
// left-right-left with the wrap). panoramaWrap 1 shifts each eye by its origin
// with wrap-around instead of cropping it. The right slot may be empty for
// SingleImage.
DibPtr ComposeStereoOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                           const ComposeParams& params);

// 2W x H, W x 2H (left eye on top) and 3W x H; none when an eye is missing.
DibPtr ComposeSideBySide(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeAboveBelow(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeLeftRightLeft(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
// W x H, every byte (left >> 1) + (right >> 1).
DibPtr ComposeBlendedPair(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
// The W x H common area of the left eye (takeRight 0) or of the right eye (1).
DibPtr ExtractEyeView(const PackedDib* left, const PackedDib* right, OverlapOrigins origins, int takeRight);

// New images of the same size with one or both halves mirrored left to right
// (of a side-by-side image) or turned upside down (of an above/below image).
DibPtr MirrorRightHalf(const PackedDib* image);
DibPtr MirrorLeftHalf(const PackedDib* image);
DibPtr MirrorBothHalves(const PackedDib* image);
DibPtr MirrorBottomHalf(const PackedDib* image);
DibPtr MirrorTopHalf(const PackedDib* image);
DibPtr MirrorBothHalvesVertically(const PackedDib* image);

// A copy of a 24-bit image with a plain 40-byte header, no colour table and
// no spare bytes; none for other depths or out of memory.
DibPtr DuplicateDib24(const PackedDib* image);

}  // namespace lentiva
