// A JPEG file's header read as one structure: every marker segment after the
// SOI and before the first SOS, each with its role, and for a multi-picture
// file its MP index (each image's size and offset). The metadata commands
// edit this reading and write the header once; WriteJpegHeader then keeps
// every offset the file holds that points past the header true (the MP
// entries of the later images and the first image's size), so that outside
// readers still find every image of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lentiva {
namespace platform {
struct FileStatus;
}

// The most header bytes a command reads: far more than any real picture's
// segments before its image data (each at most 64 KB).
inline constexpr size_t kMaxJpegHeaderBytes = size_t(32) << 20;

enum class JpegBlockRole : uint8_t {
  Jfif,         // APP0 "JFIF\0"
  OtherApp0,    // any other APP0 (JFXX ...)
  Exif,         // APP1 "Exif\0\0"
  Xmp,          // APP1 "http://ns.adobe.com/xap/1.0/\0"
  ExtendedXmp,  // APP1 "http://ns.adobe.com/xmp/extension/\0"
  OtherApp1,
  Mpf,          // APP2 "MPF\0": the multi-picture index or attributes
  Icc,          // APP2 "ICC_PROFILE\0"
  OtherApp2,
  Photoshop,    // APP13
  Adobe,        // APP14
  OtherApp,     // APP3 to APP12, APP15
  Comment,      // COM
  Image,        // tables, frame headers and every other segment of the image itself
  Standalone,   // a fill byte or a marker without a length field
};

struct JpegBlock {
  size_t offset = 0;  // in the file, at its 0xFF
  size_t size = 0;    // the whole segment, marker included
  uint8_t marker = 0; // the code after the 0xFF
  JpegBlockRole role = JpegBlockRole::Image;
};

// One entry of the MP index: the positions of its size and offset fields are
// counted from the MPF segment's 0xFF.
struct MpIndexEntry {
  uint32_t attribute = 0, size = 0, offset = 0;
  size_t sizeField = 0, offsetField = 0;
};

struct MpIndex {
  bool present = false;   // an MPF segment with an MP entry table stands in the header
  bool readable = false;  // and its entries were read, each image lying inside the file
  size_t block = 0;       // the MPF block in JpegHeader::blocks
  bool littleEndian = false;
  std::vector<MpIndexEntry> entries;
};

struct JpegHeader {
  std::vector<JpegBlock> blocks;  // in file order
  size_t end = 0;                 // where the header ends: the first SOS (or EOI), or the data's end
  bool scanFound = false;         // an SOS or EOI ends the header
  MpIndex mp;

  size_t Count(JpegBlockRole role) const;
  // The first block of that role; null when there is none.
  const JpegBlock* First(JpegBlockRole role) const;
};

enum JpegHeaderResult : int {
  JpegHeaderRead = 0,
  JpegHeaderNotJpeg = 1,     // no SOI
  JpegHeaderBadSegment = 2,  // a byte that is no marker, or a segment running past the data
  JpegHeaderNoScan = 3,      // the data ends before the first SOS
};

// The role of a whole segment (marker included).
JpegBlockRole JpegBlockRoleOf(const uint8_t* segment, size_t size);

// Reads the header of the JPEG whose first `size` bytes are `data`;
// `fileSize` (the whole file's, at least `size`) bounds the MP index.
int ReadJpegHeader(const uint8_t* data, size_t size, uint64_t fileSize, JpegHeader& header);

// Reads a file's bytes from its start through its header (up to the first
// SOS, bounded by the file's size and kMaxJpegHeaderBytes). A file that is no
// JPEG gives its first 65,535 bytes. False (with the reason in `why`) when the
// file cannot be read.
bool ReadJpegHeaderBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t* fileSize = nullptr,
                         platform::FileStatus* why = nullptr);

// A piece of a new header: a block of the old one, or new bytes (a whole segment).
struct JpegHeaderPiece {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t oldOffset = SIZE_MAX;  // the old block's offset; SIZE_MAX for new bytes
};

enum JpegHeaderWriteResult : int {
  JpegHeaderWritten = 0,
  JpegHeaderIndexUnreadable = 1,  // bytes would move in a file whose MP index cannot be read
};

// The new header: the SOI, then the pieces. When the old header's MPF block
// is one of the pieces, its index is patched for the bytes that moved: the
// first image's size grows by the change of the header's length, and every
// later image's offset follows its image and the MPF block's new place.
// `positions` (may be null) receives each piece's offset in `out`.
int WriteJpegHeader(const JpegHeader& old, const std::vector<JpegHeaderPiece>& pieces, std::vector<uint8_t>& out,
                    std::vector<size_t>* positions = nullptr);

// The text said for a file whose MP index cannot be read.
std::string MpIndexUnreadableText(const std::string& path);

}  // namespace lentiva
