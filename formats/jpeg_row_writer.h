// JPEG encoding from rows made as the encoder asks for them, for images that
// never exist whole (a composition encoded in bands).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "formats/jpeg_writer.h"

namespace lentiva {

// row(top) gives the B, G, R pixels of row `top` counted from the top (valid
// until the next call). The bytes, messages and results of SaveDibAsJpeg.
using BgrRowSource = std::function<const uint8_t*(int top)>;
Status SaveBgrRowsAsJpeg(const std::string& path, int width, int height, const BgrRowSource& rows, JpegSaveKind kind,
                         int quality, const JpegEncodeParams& params, ProgressStop& progress);
// make(top, out) writes the B, G, R pixels of row `top` (counted from the
// top) into the 3 * width bytes at out. The encoder may call it on a helper
// thread, a few rows ahead of itself, so it reads only what stays unchanged
// during the save and shows nothing. The bytes, messages and results of
// SaveDibAsJpeg.
using BgrRowMaker = std::function<void(int top, uint8_t* out)>;
Status SaveBgrRowMakerAsJpeg(const std::string& path, int width, int height, const BgrRowMaker& make,
                             JpegSaveKind kind, int quality, const JpegEncodeParams& params, ProgressStop& progress);
// SaveDibAsJpegWithinSize of rows made on demand: every trial of the search
// asks for the rows again, so that no whole image is held.
Status SaveBgrRowsAsJpegWithinSize(const std::string& path, int width, int height, const BgrRowSource& rows,
                                   JpegSaveKind kind, int64_t maxBytes, const JpegEncodeParams& params,
                                   ProgressStop& progress, bool* limitMissed = nullptr);

}  // namespace lentiva
