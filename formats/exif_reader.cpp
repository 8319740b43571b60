// The Exif reader: marker scan, IFD walk, and the in-place orientation and
// thumbnail updates. Every offset, count and length from the file is checked
// against the bytes actually read; what lies outside counts as not found.
#include "formats/exif_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "formats/image_comment.h"
#include "formats/jpeg_header.h"
#include "formats/jpeg_segments.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

// More IFDs than any real file chains; stops a loop of IFDs pointing at each other.
constexpr int kMaxChainedIfds = 16;

struct ExifState {
  int32_t fill = 0;
  uint32_t segmentLength = 0;
  uint32_t thumbnailOffset = 0;
  uint32_t thumbnailLength = 0;
  int32_t orientation = 100;
  int orientationTags = 0;     // orientation tags met by the last walk
  int orientationWritable = 0; // those of them that hold one SHORT, which a write can change
};

ExifState& State() {
  thread_local ExifState state;
  return state;
}

uint32_t Fill() { return uint32_t(std::max<int32_t>(State().fill, 0)); }

bool Inside(uint64_t position, uint64_t size) { return position + size <= Fill(); }

uint32_t Be16At(uint32_t position) {
  const uint8_t* b = jpegSegmentBuffer();
  return Inside(position, 2) ? (uint32_t(b[position]) << 8) | b[position + 1] : 0;
}

// Reads the file's whole header (every segment before its image data) into
// the buffer; false when it cannot be opened.
bool LoadWindow(const std::string& path) {
  std::vector<uint8_t> head;
  State().fill = 0;
  if (!ReadJpegHeaderBytes(path, head)) return false;
  uint8_t* buffer = GrowJpegSegmentBuffer(head.size());
  if (!buffer) return false;
  if (!head.empty()) std::memcpy(buffer, head.data(), head.size());
  State().fill = int32_t(head.size());
  return true;
}

// Writes the buffer's window back over the start of the file: a whole new
// file renamed over the old one, so that a failed write leaves the picture
// as it was. Changing this file is the user's command.
bool WriteWindowBack(const std::string& path, platform::FileStatus* why) {
  const platform::FileStatus status =
      platform::RewriteFileStart(path, jpegSegmentBuffer(), Fill(), platform::Existing::Agreed);
  if (!status && why) *why = status;
  return bool(status);
}

// Steps 1 to 4 shared by every mode. Returns -1 to go on, else the result.
int ParseFile(const std::string& path, ExifAccessMode mode, int& width, int& height) {
  if (!LoadWindow(path)) return ExifCannotOpen;
  uint32_t tiff = 0;
  if (ScanJpegMarkers(&width, &height, &tiff) != 1 || tiff == 0) return ExifNotFound;
  ReadExifIfds(tiff, mode);
  return -1;
}

}  // namespace

int32_t& jpegSegmentBufferFill() { return State().fill; }
uint32_t& exifSegmentLength() { return State().segmentLength; }
uint32_t& exifThumbnailOffset() { return State().thumbnailOffset; }
uint32_t& exifThumbnailLength() { return State().thumbnailLength; }
int32_t& exifOrientation() { return State().orientation; }
void ResetExifState() { State() = ExifState{}; }

uint32_t ReadExifValue(int size, uint32_t position, bool littleEndian) {
  if ((size != 2 && size != 4) || !Inside(position, uint64_t(size))) return 0;
  const uint8_t* b = jpegSegmentBuffer() + position;
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | b[littleEndian ? size - 1 - i : i];
  return v;
}

int ScanJpegMarkers(int* outWidth, int* outHeight, uint32_t* tiffHeaderPosition) {
  const uint8_t* b = jpegSegmentBuffer();
  const uint32_t fill = Fill();
  *outWidth = *outHeight = 0;
  *tiffHeaderPosition = 0;
  // p is the position of a marker code (the byte after an 0xFF).
  uint32_t p = 1;
  while (p < fill) {
    if (b[p - 1] != 0xFF) {
      ++p;
      continue;
    }
    uint8_t m = b[p];
    if (m == 0xD8) {
      ++p;
    } else if (m == 0xC0) {
      if (!Inside(p + 1, 8)) return 0;
      *outHeight = int(Be16At(p + 4));
      *outWidth = int(Be16At(p + 6));
      if (b[p + 8] == 1) return 1;
      ++p;
    } else if (m == 0xDA) {
      return 1;
    } else if (m == 0xD9 || m == 0xFF) {
      *outWidth = *outHeight = 0;
      *tiffHeaderPosition = 0;
      return 0;
    } else {
      if (!Inside(p + 1, 2)) return 0;
      uint32_t length = Be16At(p + 1);
      if (m == 0xE1) {
        // The first Exif block is the picture's; its own length bounds its IFD
        // walk: an XMP packet after it is another segment, of another length.
        if (*tiffHeaderPosition == 0 && length >= 6 && Inside(p + 3, 4) && std::memcmp(b + p + 3, "Exif", 4) == 0) {
          exifSegmentLength() = length;
          *tiffHeaderPosition = p + 9;
        }
      } else if (m == 0xFE) {
        size_t available = fill - std::min(fill, p + 3);
        size_t textLength = std::min({size_t(length >= 2 ? length - 2 : 0), available, kMaxImageCommentLength});
        const char* text = reinterpret_cast<const char*>(b + p + 3);
        // Like a C string: the text ends at its first zero byte.
        imageComment().assign(text, strnlen(text, textLength));
      }
      // The next marker code stands after the segment and its 0xFF.
      p += length + 2;
    }
  }
  return 0;
}

int ReadExifIfds(uint32_t tiffHeaderPosition, ExifAccessMode mode) {
  ExifState& s = State();
  s.thumbnailOffset = s.thumbnailLength = 0;
  s.orientationTags = s.orientationWritable = 0;
  if (!Inside(tiffHeaderPosition, 8)) return 0;
  bool littleEndian = jpegSegmentBuffer()[tiffHeaderPosition + 1] == 'I';
  uint32_t first = ReadExifValue(4, tiffHeaderPosition + 4, littleEndian);
  WalkExifIfdChain(tiffHeaderPosition, littleEndian, first, mode);
  if (!Inside(uint64_t(s.thumbnailOffset), s.thumbnailLength)) s.thumbnailOffset = s.thumbnailLength = 0;
  if (s.thumbnailOffset == 0 || s.thumbnailLength == 0) {
    s.thumbnailOffset = s.thumbnailLength = 0;
    return 0;
  }
  return 1;
}

void WalkExifIfdChain(uint32_t tiffHeaderPosition, bool littleEndian, uint32_t ifdOffset, ExifAccessMode mode) {
  ExifState& s = State();
  uint8_t* b = jpegSegmentBuffer();
  for (int walked = 0; walked < kMaxChainedIfds; ++walked) {
    s.thumbnailOffset = s.thumbnailLength = 0;
    uint64_t ifd = uint64_t(tiffHeaderPosition) + ifdOffset;
    if (!Inside(ifd, 2)) return;
    uint32_t count = ReadExifValue(2, uint32_t(ifd), littleEndian);
    uint64_t entry = ifd + 2;
    for (uint32_t i = 0; i < count; ++i, entry += 12) {
      if (!Inside(entry, 12)) return;
      uint32_t tag = ReadExifValue(2, uint32_t(entry), littleEndian);
      uint32_t value = ReadExifValue(4, uint32_t(entry + 8), littleEndian);
      if (tag == 0x0112) {
        ++s.orientationTags;
        // Only one SHORT value in the entry itself can be read and written.
        const bool oneShort = ReadExifValue(2, uint32_t(entry + 2), littleEndian) == 3 &&
                              ReadExifValue(4, uint32_t(entry + 4), littleEndian) == 1;
        if (mode == ExifAccessMode::Read || mode == ExifAccessMode::ExtractThumbnail) {
          s.orientation = int32_t(ReadExifValue(2, uint32_t(entry + 8), littleEndian));
        } else if (oneShort) {
          ++s.orientationWritable;
          b[entry + (littleEndian ? 8 : 9)] = uint8_t(s.orientation);
          b[entry + (littleEndian ? 9 : 8)] = 0;
        }
      } else if (tag == 0x0201) {
        uint64_t offset = uint64_t(tiffHeaderPosition) + value;
        s.thumbnailOffset = offset < Fill() ? uint32_t(offset) : 0;
      } else if (tag == 0x0202) {
        s.thumbnailLength = value < Fill() ? value : 0;
      }
    }
    uint32_t next = Inside(entry, 4) ? ReadExifValue(4, uint32_t(entry), littleEndian) : 0;
    if (next == 0 || next >= exifSegmentLength() || s.thumbnailOffset != 0 || s.thumbnailLength != 0) return;
    ifdOffset = next;
  }
}

int ReadJpegExifThumbnail(const std::string& path, std::vector<uint8_t>& thumbnail, int* outWidth, int* outHeight) {
  int width = 0, height = 0;
  int result = ParseFile(path, ExifAccessMode::ExtractThumbnail, width, height);
  if (result >= 0) return result;
  if (exifThumbnailLength() == 0) return ExifPresent;
  const uint8_t* start = jpegSegmentBuffer() + exifThumbnailOffset();
  thumbnail.assign(start, start + exifThumbnailLength());
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  return ExifThumbnailWritten;
}

int ReadJpegExif(const std::string& path, const std::string& secondPath, int* outWidth, int* outHeight,
                 ExifAccessMode mode, platform::FileStatus* why) {
  struct stat st {};
  if (mode == ExifAccessMode::WriteOrientation && stat(path.c_str(), &st) != 0) return ExifCannotOpen;
  int width = 0, height = 0;
  int result = ParseFile(path, mode, width, height);
  if (result >= 0) return result;

  if (mode == ExifAccessMode::ReplaceThumbnail) {
    // The replacement goes where the old thumbnail is and must fit there:
    // a longer one would run over the rest of the file.
    std::FILE* f = platform::OpenForReading(secondPath);
    if (!f) return ExifCannotOpen;
    std::vector<uint8_t> replacement(size_t(exifThumbnailLength()) + 1);
    replacement.resize(std::fread(replacement.data(), 1, replacement.size(), f));
    std::fclose(f);
    if (exifThumbnailLength() == 0 || replacement.size() > exifThumbnailLength()) return ExifNothingWritten;
    std::memcpy(jpegSegmentBuffer() + exifThumbnailOffset(), replacement.data(), replacement.size());
    return WriteWindowBack(path, why) ? ExifPresent : ExifCannotUpdate;
  }
  if (mode == ExifAccessMode::WriteOrientation) {
    if (State().orientationTags == 0) return ExifNothingWritten;
    if (State().orientationWritable == 0) return ExifOrientationUnwritable;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!WriteWindowBack(path, why)) return ExifCannotUpdate;
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return ExifPresent;
  }
  if (mode == ExifAccessMode::Read || exifThumbnailLength() == 0) return ExifPresent;

  platform::SafeFileWriter out(secondPath, platform::Existing::IfWrittenHere);
  if (!out.Open() || !out.Write(jpegSegmentBuffer() + exifThumbnailOffset(), exifThumbnailLength()) ||
      !out.Commit())
    return ExifPresent;
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  return ExifThumbnailWritten;
}

}  // namespace lentiva
