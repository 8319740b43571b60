// A JPEG file as the list of its marker segments, pointing into the file's
// bytes: parsed image by image out of a multi-picture file and serialised
// again without the multi-picture (APP2 "MPF") segments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lentiva {

struct JpegSegmentNode {
  uint32_t marker = 0;            // marker code without its 0xFF
  const uint8_t* data = nullptr;  // into the caller's bytes, not owned
  int32_t length = 0;             // data bytes (without the length field)
};

struct JpegSegmentList {
  std::vector<JpegSegmentNode> nodes;
  // Offset just after the EOI of the image parsed; 0 when none was reached.
  size_t endOffset = 0;
};

// Parses one image from `start` (a start other than 0 first skips to the next
// 0xFF). Stops after the EOI, at a byte that is not a marker, or at a segment
// whose length runs past the data.
JpegSegmentList ParseJpegSegmentList(size_t start, const uint8_t* bytes, size_t size);

// The bytes of every node but the MP segments (APP2 "MPF"): marker, length field and data; SOS and
// RSTn nodes with their data as stored; SOI and EOI alone.
std::vector<uint8_t> SerializeJpegSegmentList(const JpegSegmentList& list);

}  // namespace lentiva
