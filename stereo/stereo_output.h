// The one image a stereo presentation shows or saves: the full-size composer
// for every display mode, the two-eye layouts (side by side, above/below,
// left-right-left, one eye, 50 % blend), the half-image mirrors and the plain
// 24-bit copy.
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "formats/jpeg_writer.h"
#include "formats/image_slot.h"
#include "stereo/display_mode.h"

namespace lentiva {

// The output of `mode` from the pair's current images at full size, or none
// (missing eye, eyes of different sizes, empty common area, unknown mode,
// left-right-left with the wrap). panoramaWrap 1 shifts each eye by its origin
// with wrap-around instead of cropping it. The right slot may be empty for
// SingleImage.
DibPtr ComposeStereoOutput(WindowRef window, const StereoPair& pair, int mode, int offsetX, int offsetY,
                           int panoramaWrap);

// ComposeStereoOutput written straight to a JPEG file (SaveDibAsJpeg's
// bytes): where the mode's image is built row by row, the rows go to the
// encoder as they are made and no whole image is held. 1 written, 0 nothing
// composed, -1 the file was not written.
int SaveStereoOutputAsJpeg(WindowRef window, const std::string& path, const StereoPair& pair, int mode, int offsetX,
                           int offsetY, int panoramaWrap, JpegSaveKind kind, int quality);

// One eye of a two-eye save, made from that eye alone: the half that
// ComposeStereoOutput of `mode` (SideBySide, MirrorRight, MirrorLeft or
// MirrorBoth), then MirrorLeftHalf when mirrorLeft is set, then a crop at the
// middle would give, without the whole composed image. eye 0 is the left
// half. None for other modes or where ComposeStereoOutput gives none.
DibPtr ComposeSavedEye(WindowRef window, const StereoPair& pair, int mode, int offsetX, int offsetY,
                       int panoramaWrap, bool mirrorLeft, int eye);
bool SavedEyeComposable(int mode);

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
