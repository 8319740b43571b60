// Segment lists of the images inside a multi-picture file.
#include "formats/jpeg_segment_list.h"

#include <cstring>

namespace lentiva {
namespace {

bool HasNoLengthField(uint32_t marker) { return marker == 0xD8 || marker == 0xD9 || marker == 0x01; }
// The data of an SOS node starts with its own length field, so the serialiser must not write
// another.
bool RunsToNextMarker(uint32_t marker) { return marker == 0xDA || (marker >= 0xD0 && marker <= 0xD7); }

}  // namespace

// Nodes point into `bytes`, which must outlive the list. Every early exit keeps the nodes gathered
// so far and leaves endOffset at 0.
JpegSegmentList ParseJpegSegmentList(size_t start, const uint8_t* bytes, size_t size) {
  JpegSegmentList list;
  size_t pos = start;
  if (start != 0)
    while (pos < size && bytes[pos] != 0xFF) ++pos;
  while (pos < size) {
    if (bytes[pos++] != 0xFF) break;
    while (pos < size && bytes[pos] == 0xFF) ++pos;
    if (pos >= size) break;
    const uint32_t marker = bytes[pos++];
    if (HasNoLengthField(marker)) {
      list.nodes.push_back({marker, nullptr, 0});
      if (marker == 0xD9) {
        list.endOffset = pos;
        break;
      }
      continue;
    }
    if (RunsToNextMarker(marker)) {
      size_t end = pos;
      while (end < size && !(bytes[end] == 0xFF && end + 1 < size && bytes[end + 1] != 0)) ++end;
      list.nodes.push_back({marker, bytes + pos, int32_t(end - pos)});
      pos = end;
      continue;
    }
    if (pos + 2 > size) break;
    const size_t length = (size_t(bytes[pos]) << 8) | bytes[pos + 1];
    // The length counts its own two bytes, so 00 10 means 14 data bytes; below 2 the node's length
    // would turn negative.
    if (length < 2 || pos + length > size) break;  // a length running past the data ends the image
    list.nodes.push_back({marker, bytes + pos + 2, int32_t(length - 2)});
    pos += length;
  }
  return list;
}

// Fill bytes (repeated 0xFF before a marker) are not in the nodes, so the result can be shorter
// than the source.
std::vector<uint8_t> SerializeJpegSegmentList(const JpegSegmentList& list) {
  std::vector<uint8_t> out;
  for (const JpegSegmentNode& node : list.nodes) {
    // The MP segments tie the images of the file together; an ICC profile
    // (also APP2) is the image's own.
    if (node.marker == 0xE2 && node.length >= 4 && std::memcmp(node.data, "MPF\0", 4) == 0) continue;
    out.push_back(0xFF);
    out.push_back(uint8_t(node.marker));
    if (HasNoLengthField(node.marker)) continue;
    if (!RunsToNextMarker(node.marker)) {
      // Puts back the two bytes the parser took off; a parsed segment therefore fits the 16-bit
      // field again.
      const uint32_t length = uint32_t(node.length) + 2;
      out.push_back(uint8_t(length >> 8));
      out.push_back(uint8_t(length));
    }
    out.insert(out.end(), node.data, node.data + node.length);
  }
  return out;
}

}  // namespace lentiva
