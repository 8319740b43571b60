// JPEG files with an XMP block beside their Exif block, and what exiftool
// reads back from them: the fixtures that show a command keeps what it does
// not own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/test_env.h"

namespace lentiva::test {

// The segments of a JPEG before its scan, each whole from its marker.
inline std::vector<std::string> HeaderSegments(const std::string& jpeg) {
  std::vector<std::string> segments;
  size_t p = 2;
  while (p + 4 <= jpeg.size() && uint8_t(jpeg[p]) == 0xFF && uint8_t(jpeg[p + 1]) != 0xDA) {
    const size_t length = size_t(uint8_t(jpeg[p + 2]) << 8 | uint8_t(jpeg[p + 3])) + 2;
    segments.push_back(jpeg.substr(p, length));
    p += length;
  }
  return segments;
}

inline const std::string kExifHeader("Exif\0\0", 6);
inline const std::string kXmpHeader("http://ns.adobe.com/xap/1.0/\0", 29);

inline bool IsApp1With(const std::string& segment, const std::string& header) {
  return segment.size() > 4 + header.size() && uint8_t(segment[1]) == 0xE1 &&
         segment.compare(4, header.size(), header) == 0;
}

// The file's first Exif block, "" when it has none.
inline std::string ExifSegmentOf(const std::string& path) {
  for (const std::string& s : HeaderSegments(ReadFileBytes(path)))
    if (IsApp1With(s, kExifHeader)) return s;
  return {};
}

// Gives the file a title, a rating and two keywords in an XMP block, which
// exiftool puts after the Exif block; with `xmpFirst` the block is then moved
// before every other segment. False when exiftool failed.
inline bool AddXmp(const std::string& path, bool xmpFirst) {
  if (platform::RunProgram({"exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=Lac", "-XMP-xmp:Rating=4",
                            "-XMP-dc:Subject=montagne", "-XMP-dc:Subject=eau", path}) != 0)
    return false;
  if (!xmpFirst) return true;
  const std::string bytes = ReadFileBytes(path);
  std::string xmp, others;
  for (const std::string& s : HeaderSegments(bytes)) (IsApp1With(s, kXmpHeader) ? xmp : others) += s;
  if (xmp.empty()) return false;
  WriteFileBytes(path, bytes.substr(0, 2) + xmp + others + bytes.substr(2 + xmp.size() + others.size()));
  return true;
}

// The XMP values as exiftool reads them from the file, one a line.
inline std::string XmpOf(const std::string& path) {
  const std::string folder = FreshFolder("xmp-out");
  if (platform::RunProgram({"exiftool", "-q", "-s3", "-XMP-dc:Title", "-XMP-xmp:Rating", "-XMP-dc:Subject", "-w!",
                            folder + "%f.txt", path}) != 0)
    return {};
  return ReadFileBytes(folder + std::filesystem::path(path).stem().string() + ".txt");
}
inline const std::string kXmpValues = "Lac\n4\nmontagne, eau\n";

}  // namespace lentiva::test
