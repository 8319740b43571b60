// The codecs' part of the image library's loaders: the any-file loader (logos,
// mosaics) and the wall picture. Installed once at start-up.
#pragma once

#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "formats/codec_state.h"

namespace lentiva {

// JPEG (orientation applied), BMP, TIFF, TIFF RGBA, GIF, PNG, then the import
// plug-ins in their order; the first image wins. The reading thread's codec
// state is kept.
DibPtr DecodeAnyImageFile(const std::string& path, const DecodeOptions& options);

// The readers' options as they are at the moment of a read.
using DecodeOptionsSource = std::function<DecodeOptions()>;
// Installs DecodeAnyImageFile and the wall picture's JPEG, GIF, PNG loader;
// each read asks `options` for its options. The any-file loader reads
// silently; the wall picture reports to the options' progress.
void InstallImageFileLoaders(DecodeOptionsSource options);

}  // namespace lentiva
