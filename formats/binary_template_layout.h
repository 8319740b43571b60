// The layouts of the compiled-in Exif and multi-picture templates, built with
// the IFD builder. Each layout checks every position that the writers patch
// and the readers look at; the compiled-in resources are these bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lentiva {

// "EXIFBIN", "EXIF3DSL", "EXIF3DSR", "EXIFFUJIL", "EXIFFUJIR", "MPOLBIN" or
// "MPORBIN"; throws std::logic_error for another name or a layout whose fixed
// positions moved.
std::vector<uint8_t> LayOutBinaryTemplate(const std::string& name);

}  // namespace lentiva
