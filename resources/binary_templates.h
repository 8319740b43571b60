// Binary resources compiled into the program: the Exif APP1 templates
// "EXIFBIN", "EXIF3DSL", "EXIF3DSR", "EXIFFUJIL", "EXIFFUJIR" and the
// multi-picture APP2 templates "MPOLBIN", "MPORBIN".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace lentiva::resources {

// The bytes of the named resource; empty for an unknown name.
std::span<const uint8_t> LoadBinaryResource(std::string_view name);

}  // namespace lentiva::resources
