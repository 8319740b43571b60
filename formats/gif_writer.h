// GIF89a writing with our own LZW encoder: one palette image, or two images
// as an endlessly looping two-frame animation that shows the eyes in turn.
// The global colour table is the image's own table (padded with black to
// 2^bits entries); the entry of the transparent colour of the last GIF or PNG
// read on this thread is written white. The file is replaced only when every
// write succeeded.
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"

namespace lentiva {

// Ok when written. 1-, 4- or 8-bit images only. Fails with a message and the
// door's reason when the file cannot be created, and with "Impossible
// d'enregistrer l'image" and its cause when a write or the landing fails.
Status SaveDibAsGif(const std::string& path, const PackedDib* dib, ProgressStop& progress);

// What the animated pair reads of its caller: each frame is shown for
// nAniint hundredths of a second.
struct GifParams {
  int nAniint = 10;
};

// Two frames with the first image's depth and colour table. The second image
// must have the first one's bit depth.
Status SaveDibPairAsAnimatedGif(const std::string& path, const PackedDib* first, const PackedDib* second,
                                const GifParams& params, ProgressStop& progress);

}  // namespace lentiva
