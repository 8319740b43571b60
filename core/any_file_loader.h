// Reading an image file of any supported kind into a 24-bit image, silently.
// The image library reads only BMP itself; the codecs install the decoders at
// start-up (JPEG, BMP, TIFF, TIFF RGBA, GIF, PNG, then the import plug-ins).
#pragma once

#include <functional>
#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// Tries the decoders in order and returns the first image (any depth), or null.
using AnyImageDecoder = std::function<DibPtr(const std::string& path)>;
// Installs the decoders (empty: BMP only).
void SetAnyImageDecoder(AnyImageDecoder decoder);

// The file as a 24-bit image, or null (an empty path loads nothing). The read
// reports no progress and is not stopped: the installed decoder hands the
// readers NoProgress() as the progress of their DecodeOptions.
DibPtr LoadAnyImageAsDib24(const std::string& path);

}  // namespace lentiva
