// Reading a whole file into memory for the decoders that parse from a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lentiva {

// The file's bytes; false when it cannot be read whole or is shorter than minimumSize.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t minimumSize = 1);

}  // namespace lentiva
