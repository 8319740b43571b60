// Reading a whole file into memory for the decoders that parse from a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace lentiva {

// The most a decoder reads into memory from one file: no picture the
// program can hold needs more, and a larger file is refused unread.
inline constexpr uint64_t kMaxWholeFileBytes = uint64_t(1) << 30;

// The file's bytes; false when it cannot be read whole, is shorter than
// minimumSize or longer than kMaxWholeFileBytes, or memory runs out. With
// signatures, the file must start with one of them: that is checked from its
// first bytes, before the rest is read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data, size_t minimumSize = 1,
                   std::initializer_list<std::string_view> signatures = {});

}  // namespace lentiva
