// The clone brush's preview: one stamp of the zoomed brush mask on the view
// images while the stroke is drawn (the stroke itself is applied to the real
// eyes afterwards by ApplyCloneBrushStroke). A mask value m takes the left
// pixel fully at 0, keeps the right pixel at 255 and blends in between.
#pragma once

#include "core/overlap_origins.h"
#include "core/packed_dib.h"
#include "stereo/anaglyph.h"

namespace lentiva {

// Side-by-side and above/below views: the mask centred on (x, y) (top-down
// pixels of the view images, its top-left at (x - a/2, y - a/2)) moves the
// left image's pixels into the right image. Both 24-bit and of one size;
// otherwise nothing changes.
void StampClonePreview(const PackedDib* left, PackedDib* right, int x, int y, const PackedDib* mask);

// The one-pane anaglyphs: (x, y) is a pixel of the composed image, which
// stands for the left and right pixels at the origins' offsets (rows counted
// from the bottom of each image). The right pixel is blended as above, then
// the composed pixel is made again from the tone tables and the kind of the
// params: grey kinds 0-2 (3 is left alone), colour kinds 0 and 1. Every
// position is checked against all three images.
void StampClonePreviewGrayAnaglyph(PackedDib* composed, const PackedDib* left, PackedDib* right, int x, int y,
                                   OverlapOrigins origins, const PackedDib* mask, const AnaglyphParams& params);
void StampClonePreviewColorAnaglyph(PackedDib* composed, const PackedDib* left, PackedDib* right, int x, int y,
                                    OverlapOrigins origins, const PackedDib* mask, const AnaglyphParams& params);

}  // namespace lentiva
