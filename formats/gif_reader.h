// GIF reading (87a and 89a) with our own LZW decoder, into palette images of
// 1, 4 or 8 bits. The reader leaves the file's comment, transparency and
// interlacing in the calling thread's codec state (formats/codec_state.h);
// transparent colour-table entries come out in the overlay key colour.
#pragma once

#include <array>
#include <string>

#include "core/packed_dib.h"
#include "formats/codec_state.h"

namespace lentiva {

// The last of up to 100 images of the file, each at the size of its own image
// descriptor; null for a missing, short or damaged file or one without an image.
DibPtr LoadGifAsDib(const std::string& path, const DecodeOptions& options);

// Decodes the first two images of the file into `gifFrames` (the caller owns
// them) and returns how many were decoded: 0, 1 or 2.
int LoadGifFramePair(const std::string& path, std::array<DibPtr, 2>& gifFrames, const DecodeOptions& options);

}  // namespace lentiva
