// The codecs' part of the image library's loaders: the any-file loader (logos,
// mosaics) and the wall picture. Installed once at start-up.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// JPEG (orientation applied), BMP, TIFF, TIFF RGBA, GIF, PNG, then the import
// plug-ins in their order; the first image wins. The reading thread's codec
// state is kept.
DibPtr DecodeAnyImageFile(const std::string& path);
// Installs DecodeAnyImageFile and the wall picture's JPEG, GIF, PNG loader.
void InstallImageFileLoaders();

}  // namespace lentiva
