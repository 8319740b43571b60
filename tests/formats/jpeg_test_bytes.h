// Builders for small synthetic JPEG byte streams used by the metadata tests.
#pragma once

#include <cstdint>
#include <string>

namespace lentiva::test {

// A segment: 0xFF, marker, big-endian length (payload + 2), payload.
inline std::string Segment(uint8_t marker, const std::string& payload) {
  size_t length = payload.size() + 2;
  std::string s = {char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
  return s + payload;
}

inline std::string Soi() { return std::string("\xFF\xD8", 2); }
// An SOS marker followed by some "entropy-coded" bytes and the EOI.
inline std::string ScanAndEoi() { return std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34\xFF\xD9", 14); }

}  // namespace lentiva::test
