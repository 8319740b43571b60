// GIF89a writing with our own LZW encoder: one palette image, or two images
// as an endlessly looping two-frame animation that shows the eyes in turn.
// The global colour table is the image's own table (padded with black to
// 2^bits entries); the entry of the transparent colour of the last GIF or PNG
// read on this thread is written white. The file is replaced only when every
// write succeeded.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// 1 written, 0 failed. 1-, 4- or 8-bit images only. Shows a message on
// `owner` when the file cannot be created.
int SaveDibAsGif(WindowRef owner, const std::string& path, const PackedDib* dib);

// Two frames with the first image's depth and colour table, each shown for
// nAniint hundredths of a second. The second image must have the first one's
// bit depth. 1 written, 0 failed.
int SaveDibPairAsAnimatedGif(WindowRef owner, const std::string& path, const PackedDib* first,
                             const PackedDib* second);

}  // namespace lentiva
