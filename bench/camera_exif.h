// A camera's Exif for the benchmarks: the Exif APP1 segment of a sample file
// (tests/data/corpus/jpeg/flower.jpg, a compact camera's, with its own
// thumbnail), given the size of the benchmark's picture and put on an eye
// file the way a camera's JPEG has it (right after the start of image, no
// JFIF segment); and, for the floor, the same block with a new thumbnail in
// place of the old one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace lentiva::bench {

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

inline bool IsExifPayload(const uint8_t* p, size_t n) {
  return n >= 14 && p[0] == 'E' && p[1] == 'x' && p[2] == 'i' && p[3] == 'f' && p[4] == 0 && p[5] == 0;
}

// The segments of a JPEG between its start of image and its first scan, each
// as [marker, segment start, segment end) with the length bytes included;
// the walk ends at the scan, at a marker without a length, or at the end.
struct JpegSegment {
  uint8_t marker = 0;
  size_t begin = 0, end = 0;  // from the 0xFF of the marker
};
inline std::vector<JpegSegment> SegmentsBeforeScan(const std::vector<uint8_t>& jpeg) {
  std::vector<JpegSegment> segments;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return segments;
  size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const uint8_t marker = jpeg[at + 1];
    if (marker == 0xDA || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7)) break;
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (length < 2 || at + 2 + length > jpeg.size()) break;
    segments.push_back({marker, at, at + 2 + length});
    at += 2 + length;
  }
  return segments;
}

// The payload ("Exif\0\0" and the TIFF structure) of the file's first Exif
// APP1 segment; empty when it has none.
inline std::vector<uint8_t> ExifPayloadOf(const std::vector<uint8_t>& jpeg) {
  for (const JpegSegment& s : SegmentsBeforeScan(jpeg))
    if (s.marker == 0xE1 && IsExifPayload(jpeg.data() + s.begin + 4, s.end - s.begin - 4))
      return {jpeg.begin() + std::ptrdiff_t(s.begin + 4), jpeg.begin() + std::ptrdiff_t(s.end)};
  return {};
}

// Reading and writing the TIFF structure of an Exif payload, each access
// held to its bounds.
class Tiff {
 public:
  explicit Tiff(std::vector<uint8_t>& payload) : p_(payload) {
    ok_ = p_.size() >= 14 && IsExifPayload(p_.data(), p_.size()) &&
          ((p_[6] == 'I' && p_[7] == 'I') || (p_[6] == 'M' && p_[7] == 'M'));
    little_ = ok_ && p_[6] == 'I';
  }
  bool ok() const { return ok_; }
  size_t size() const { return p_.size() - 6; }
  uint32_t U16(size_t at) const {
    if (!ok_ || at + 2 > size()) return 0;
    const uint8_t* b = p_.data() + 6 + at;
    return little_ ? uint32_t(b[0] | b[1] << 8) : uint32_t(b[0] << 8 | b[1]);
  }
  uint32_t U32(size_t at) const {
    return little_ ? (U16(at) | U16(at + 2) << 16) : (U16(at) << 16 | U16(at + 2));
  }
  void Set16(size_t at, uint32_t v) {
    if (!ok_ || at + 2 > size()) return;
    uint8_t* b = p_.data() + 6 + at;
    b[little_ ? 0 : 1] = uint8_t(v), b[little_ ? 1 : 0] = uint8_t(v >> 8);
  }
  void Set32(size_t at, uint32_t v) {
    Set16(at + (little_ ? 0 : 2), v & 0xFFFF);
    Set16(at + (little_ ? 2 : 0), v >> 16);
  }
  // The entry of `tag` in the directory at `ifd` (the offset of its 12
  // bytes), 0 when there is none.
  size_t Entry(size_t ifd, uint32_t tag) const {
    const size_t count = U16(ifd);
    for (size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= size(); ++i)
      if (U16(ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i;
    return 0;
  }
  size_t Ifd0() const { return U32(4); }
  size_t NextIfd(size_t ifd) const { return ifd ? U32(ifd + 2 + 12 * U16(ifd)) : 0; }
  // A SHORT or LONG entry's value, set in place.
  void SetNumber(size_t entry, uint32_t v) {
    if (!entry) return;
    if (U16(entry + 2) == 3) Set16(entry + 8, v);
    else if (U16(entry + 2) == 4) Set32(entry + 8, v);
  }

 private:
  std::vector<uint8_t>& p_;
  bool ok_ = false, little_ = false;
};

// The sample's Exif payload saying the picture is w x h.
inline std::vector<uint8_t> CameraExifPayload(const std::vector<uint8_t>& sample, int w, int h) {
  std::vector<uint8_t> payload = ExifPayloadOf(sample);
  Tiff tiff(payload);
  if (!tiff.ok()) return {};
  const size_t exifIfd = tiff.U32(tiff.Entry(tiff.Ifd0(), 0x8769) + 8);
  if (exifIfd) {
    tiff.SetNumber(tiff.Entry(exifIfd, 0xA002), uint32_t(w));
    tiff.SetNumber(tiff.Entry(exifIfd, 0xA003), uint32_t(h));
  }
  return payload;
}

// The JPEG as a camera writes it: the start of image, the Exif APP1 segment
// of `payload`, then the file's segments and scan without its JFIF or Exif
// ones. Empty when the JPEG has no segments or the payload is too long.
inline std::vector<uint8_t> CameraJpeg(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& payload) {
  const std::vector<JpegSegment> segments = SegmentsBeforeScan(jpeg);
  if (segments.empty() || payload.size() + 2 > 0xFFFF) return {};
  std::vector<uint8_t> camera = {0xFF, 0xD8, 0xFF, 0xE1, uint8_t((payload.size() + 2) >> 8),
                                 uint8_t(payload.size() + 2)};
  camera.insert(camera.end(), payload.begin(), payload.end());
  size_t copied = 2;
  for (const JpegSegment& s : segments) {
    const bool dropped = s.marker == 0xE0 || (s.marker == 0xE1 && IsExifPayload(jpeg.data() + s.begin + 4, s.end - s.begin - 4));
    if (!dropped) camera.insert(camera.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.begin() + std::ptrdiff_t(s.end));
    copied = s.end;
  }
  camera.insert(camera.end(), jpeg.begin() + std::ptrdiff_t(copied), jpeg.end());
  return camera;
}

// The payload with `thumbnail` (a JPEG) in place of its IFD1 thumbnail: the
// block is cut where the old thumbnail starts (a camera puts it last) and the
// new one follows, its length written into the directory. Unchanged when the
// block has no thumbnail or the new one would not fit in a segment.
inline std::vector<uint8_t> WithThumbnail(std::vector<uint8_t> payload, const std::vector<uint8_t>& thumbnail) {
  Tiff tiff(payload);
  const size_t ifd1 = tiff.ok() ? tiff.NextIfd(tiff.Ifd0()) : 0;
  const size_t offsetEntry = ifd1 ? tiff.Entry(ifd1, 0x0201) : 0, lengthEntry = ifd1 ? tiff.Entry(ifd1, 0x0202) : 0;
  if (!offsetEntry || !lengthEntry) return payload;
  const size_t offset = tiff.U32(offsetEntry + 8);
  if (offset < 8 || offset > tiff.size() || 6 + offset + thumbnail.size() + 2 > 0xFFFF) return payload;
  tiff.SetNumber(lengthEntry, uint32_t(thumbnail.size()));
  payload.resize(6 + offset);
  payload.insert(payload.end(), thumbnail.begin(), thumbnail.end());
  return payload;
}

}  // namespace lentiva::bench
