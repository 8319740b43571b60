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

namespace lentiva::test {

inline std::string Exif16(bool little, uint32_t v) {
  return little ? std::string{char(v), char(v >> 8)} : std::string{char(v >> 8), char(v)};
}
inline std::string Exif32(bool little, uint32_t v) {
  return little ? std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}
                : std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
inline std::string IfdEntry(bool little, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  // A SHORT value stands in the first two bytes of the value field.
  std::string field = type == 3 ? Exif16(little, value) + std::string(2, '\0') : Exif32(little, value);
  return Exif16(little, tag) + Exif16(little, type) + Exif32(little, count) + field;
}

// An Exif APP1 segment: IFD0 with the orientation (none when 0), then, when
// the thumbnail is not empty, IFD1 with its offset and length and the bytes.
inline std::string ExifApp1(bool little, int orientation, const std::string& thumbnail) {
  std::string tiff = little ? std::string("II*\0", 4) : std::string("MM\0*", 4);
  tiff += Exif32(little, 8);
  int entries = orientation ? 1 : 0;
  uint32_t ifd1 = 8 + 2 + 12 * entries + 4;
  tiff += Exif16(little, uint16_t(entries));
  if (orientation) tiff += IfdEntry(little, 0x0112, 3, 1, uint32_t(orientation));
  tiff += Exif32(little, thumbnail.empty() ? 0 : ifd1);
  if (!thumbnail.empty()) {
    uint32_t at = ifd1 + 2 + 24 + 4;
    tiff += Exif16(little, 2) + IfdEntry(little, 0x0201, 4, 1, at) +
            IfdEntry(little, 0x0202, 4, 1, uint32_t(thumbnail.size())) + Exif32(little, 0) + thumbnail;
  }
  return Segment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

// A three-component baseline frame header of the given size.
inline std::string Sof0(int width, int height) {
  std::string p = {8, char(height >> 8), char(height), char(width >> 8), char(width), 3};
  for (int c = 1; c <= 3; ++c) p += std::string{char(c), char(0x11), 0};
  return Segment(0xC0, p);
}

}  // namespace lentiva::test
