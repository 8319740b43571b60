// The file-properties table of the current image: a few general rows (type,
// sizes, depth, file size), then one row for every Exif entry of a JPEG file
// (IFD0 and its chain, the Exif, Interop and GPS IFDs) and the rows decoded
// from a Canon maker note. The reader only reads the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "formats/image_slot.h"

namespace lentiva {

// One row; a separator row has three empty texts. Texts are cut to 9, 119
// and 119 bytes, the room the list has always given them.
struct FilePropertyRow {
  std::string id;       // "General", the tag as "%04x", "Canon", or empty
  std::string item;     // the property's name
  std::string content;  // its value text
};

inline constexpr int kMaxFilePropertyRows = 256;

// The table built last on this thread, and the path it was built from.
std::vector<FilePropertyRow>& filePropertyRows();
std::string& propertyPathText();

// 0 when the Exif rows were read, -1 when the file has no readable Exif block
// (the general rows are there all the same). For a DAS or IOS file the Exif of
// the left eye is read from dasOffset. The GPS position found goes to
// gpsPosition(); callers clear its signs first to tell whether there was one.
int ReadFileProperties(const std::string& path, const PackedDib* image, ImageSourceType sourceType,
                       int sourceBitCount, int sourceWidth, int sourceHeight, const std::string& comment,
                       int dasOffset);
// The same over bytes in memory, as if they were the start of the file (the
// fuzz target's entry).
int ReadFilePropertiesFromBytes(const uint8_t* data, size_t size);

// The content of the last row whose id equals key ignoring case, cut to
// max - 1 bytes; 1 when found, else 0 with an empty text.
int FindPropertyRowValue(const std::string& key, int max, std::string& text);

}  // namespace lentiva
