// The JPEG header reading, the MP index and the header writer that keeps the
// index true. Every length, count and offset read from the file is held to
// the bytes it lies in.
#include "formats/jpeg_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_door.h"

namespace lentiva {
namespace {

constexpr size_t kReadPiece = 65536;

uint32_t Be16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

uint32_t Get(const uint8_t* p, int n, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[little ? n - 1 - i : i];
  return v;
}

void Put32(uint8_t* p, uint32_t v, bool little) {
  for (int i = 0; i < 4; ++i) p[little ? i : 3 - i] = uint8_t(v >> (8 * i));
}

bool StartsWith(const uint8_t* segment, size_t size, const char* text, size_t length) {
  return size >= 4 + length && std::memcmp(segment + 4, text, length) == 0;
}

bool IsStandalone(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// Reads the MP entry table of the MPF block `b` of `data`.
void ReadMpIndex(const uint8_t* data, const JpegBlock& b, size_t blockIndex, size_t headerEnd, uint64_t fileSize,
                 MpIndex& mp) {
  const uint8_t* s = data + b.offset;
  const size_t n = b.size;
  // "MPF\0", then a TIFF header whose offsets count from its byte-order mark.
  constexpr size_t base = 8;
  if (n < base + 8) return;
  const bool little = s[base] == 'I' && s[base + 1] == 'I';
  if (!little && !(s[base] == 'M' && s[base + 1] == 'M')) return;
  const uint64_t ifd = base + uint64_t(Get(s + base + 4, 4, little));
  if (ifd + 2 > n) return;
  const uint32_t count = Get(s + ifd, 2, little);
  uint64_t table = 0, tableBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t e = ifd + 2 + 12 * uint64_t(i);
    if (e + 12 > n) return;
    if (Get(s + e, 2, little) == 0xB002) {
      tableBytes = Get(s + e + 4, 4, little);
      table = base + uint64_t(Get(s + e + 8, 4, little));
    }
  }
  if (tableBytes == 0) return;  // the attributes of a later image: no offsets
  mp.present = true;
  mp.block = blockIndex;
  mp.littleEndian = little;
  if (tableBytes % 16 != 0 || table + tableBytes > n) return;
  const uint64_t imageBase = uint64_t(b.offset) + base;
  for (uint64_t at = table; at < table + tableBytes; at += 16) {
    MpIndexEntry entry;
    entry.attribute = Get(s + at, 4, little);
    entry.size = Get(s + at + 4, 4, little);
    entry.offset = Get(s + at + 8, 4, little);
    entry.sizeField = size_t(at + 4);
    entry.offsetField = size_t(at + 8);
    if (mp.entries.empty()) {
      if (entry.offset != 0 || entry.size > fileSize) return;  // the first image starts the file
    } else if (entry.offset != 0) {
      // Every later image lies in the file, after this header.
      const uint64_t start = imageBase + entry.offset;
      if (start < headerEnd || start + entry.size > fileSize) return;
    }
    mp.entries.push_back(entry);
  }
  mp.readable = !mp.entries.empty();
  if (!mp.readable) mp.entries.clear();
}

}  // namespace

size_t JpegHeader::Count(JpegBlockRole role) const {
  return size_t(std::count_if(blocks.begin(), blocks.end(), [&](const JpegBlock& b) { return b.role == role; }));
}

const JpegBlock* JpegHeader::First(JpegBlockRole role) const {
  for (const JpegBlock& b : blocks)
    if (b.role == role) return &b;
  return nullptr;
}

JpegBlockRole JpegBlockRoleOf(const uint8_t* s, size_t size) {
  if (size < 2 || s[0] != 0xFF) return JpegBlockRole::Standalone;
  const uint8_t m = s[1];
  if (m == 0xFF || IsStandalone(m) || size < 4) return JpegBlockRole::Standalone;
  switch (m) {
    case 0xE0: return StartsWith(s, size, "JFIF\0", 5) ? JpegBlockRole::Jfif : JpegBlockRole::OtherApp0;
    case 0xE1:
      if (size >= 10 && StartsWith(s, size, "Exif\0\0", 6)) return JpegBlockRole::Exif;
      if (StartsWith(s, size, "http://ns.adobe.com/xap/1.0/\0", 29)) return JpegBlockRole::Xmp;
      if (StartsWith(s, size, "http://ns.adobe.com/xmp/extension/\0", 35)) return JpegBlockRole::ExtendedXmp;
      return JpegBlockRole::OtherApp1;
    case 0xE2:
      if (StartsWith(s, size, "MPF\0", 4)) return JpegBlockRole::Mpf;
      if (StartsWith(s, size, "ICC_PROFILE\0", 12)) return JpegBlockRole::Icc;
      return JpegBlockRole::OtherApp2;
    case 0xED: return JpegBlockRole::Photoshop;
    case 0xEE: return JpegBlockRole::Adobe;
    case 0xFE: return JpegBlockRole::Comment;
    default: return m >= 0xE3 && m <= 0xEF ? JpegBlockRole::OtherApp : JpegBlockRole::Image;
  }
}

int ReadJpegHeader(const uint8_t* data, size_t size, uint64_t fileSize, JpegHeader& header) {
  header = JpegHeader{};
  fileSize = std::max<uint64_t>(fileSize, size);
  if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return JpegHeaderNotJpeg;
  size_t p = 2;
  while (p < size) {
    if (data[p] != 0xFF || p + 1 >= size) return JpegHeaderBadSegment;
    const uint8_t m = data[p + 1];
    if (m == 0xDA || m == 0xD9) {
      header.end = p;
      header.scanFound = true;
      break;
    }
    JpegBlock b;
    b.offset = p;
    b.marker = m;
    if (m == 0xFF || IsStandalone(m)) {
      b.size = m == 0xFF ? 1 : 2;
      b.role = JpegBlockRole::Standalone;
    } else {
      if (p + 4 > size) return JpegHeaderBadSegment;
      const size_t length = Be16(data + p + 2);
      if (length < 2 || p + 2 + length > size) return JpegHeaderBadSegment;
      b.size = length + 2;
      b.role = JpegBlockRoleOf(data + p, b.size);
    }
    header.blocks.push_back(b);
    p += b.size;
  }
  if (!header.scanFound) header.end = std::min(p, size);
  for (size_t i = 0; i < header.blocks.size(); ++i)
    if (header.blocks[i].role == JpegBlockRole::Mpf && !header.mp.present)
      ReadMpIndex(data, header.blocks[i], i, header.end, fileSize, header.mp);
  return header.scanFound ? JpegHeaderRead : JpegHeaderNoScan;
}

bool ReadJpegHeaderBytes(const std::string& path, std::vector<uint8_t>& bytes, uint64_t* fileSize,
                         platform::FileStatus* why) {
  bytes.clear();
  platform::FileStatus status;
  const int fd = platform::OpenDescriptorForReading(path, &status);
  if (fd < 0) {
    if (why) *why = status;
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    if (why) *why = platform::FileStatus::SystemError(errno, path);
    ::close(fd);
    return false;
  }
  const uint64_t size = uint64_t(st.st_size);
  if (fileSize) *fileSize = size;
  const size_t limit = size_t(std::min<uint64_t>(size, kMaxJpegHeaderBytes));
  // Reads on until `want` bytes are held (or the file or the limit ends).
  bool failed = false;
  auto fill = [&](size_t want) {
    want = std::min(std::max(want, std::min(bytes.size() + kReadPiece, limit)), limit);
    while (!failed && bytes.size() < want) {
      const size_t had = bytes.size();
      bytes.resize(want);
      const ssize_t got = ::read(fd, bytes.data() + had, want - had);
      if (got < 0 && errno == EINTR) {
        bytes.resize(had);
        continue;
      }
      bytes.resize(had + size_t(std::max<ssize_t>(got, 0)));
      if (got <= 0) failed = true;  // the file ended early, or cannot be read on
    }
  };
  fill(kReadPiece);
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    // Not a JPEG: its first bytes, as any reader of a file's start sees them.
    if (bytes.size() > 65535) bytes.resize(65535);
  } else {
    size_t p = 2;
    for (;;) {
      if (p + 4 > bytes.size()) fill(p + 4);
      if (p + 2 > bytes.size() || bytes[p] != 0xFF) break;
      const uint8_t m = bytes[p + 1];
      if (m == 0xDA || m == 0xD9) break;
      if (m == 0xFF || IsStandalone(m)) {
        p += m == 0xFF ? 1 : 2;
        continue;
      }
      if (p + 4 > bytes.size()) break;
      const size_t next = p + 2 + Be16(&bytes[p + 2]);
      if (next + 4 > bytes.size()) fill(next + 4);
      if (next > bytes.size()) break;
      p = next;
    }
  }
  ::close(fd);
  return true;
}

int WriteJpegHeader(const JpegHeader& old, const std::vector<JpegHeaderPiece>& pieces, std::vector<uint8_t>& out,
                    std::vector<size_t>* positions) {
  out.assign({0xFF, 0xD8});
  if (positions) positions->clear();
  size_t mpfPiece = SIZE_MAX, mpfAt = 0;
  const JpegBlock* mpf = old.mp.present ? &old.blocks[old.mp.block] : nullptr;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (positions) positions->push_back(out.size());
    if (mpf && pieces[i].oldOffset == mpf->offset && mpfPiece == SIZE_MAX) {
      mpfPiece = i;
      mpfAt = out.size();
    }
    out.insert(out.end(), pieces[i].data, pieces[i].data + pieces[i].size);
  }
  if (mpfPiece == SIZE_MAX) return JpegHeaderWritten;  // no index, or the edit dropped it
  const int64_t delta = int64_t(out.size()) - int64_t(old.end);
  const int64_t moved = int64_t(mpfAt) - int64_t(mpf->offset);
  if (delta == 0 && moved == 0) return JpegHeaderWritten;
  if (!old.mp.readable) return JpegHeaderIndexUnreadable;
  uint8_t* segment = out.data() + mpfAt;
  for (size_t i = 0; i < old.mp.entries.size(); ++i) {
    const MpIndexEntry& e = old.mp.entries[i];
    if (i == 0) {
      // The first image is the one whose header changed length.
      const int64_t size = int64_t(e.size) + delta;
      if (size <= 0 || size > int64_t(UINT32_MAX)) return JpegHeaderIndexUnreadable;
      Put32(segment + e.sizeField, uint32_t(size), old.mp.littleEndian);
    } else if (e.offset != 0) {
      // A later image moves with the end of the header; its offset counts from
      // the MPF block's byte-order mark, which may have moved too.
      const int64_t offset = int64_t(e.offset) + delta - moved;
      if (offset <= 0 || offset > int64_t(UINT32_MAX)) return JpegHeaderIndexUnreadable;
      Put32(segment + e.offsetField, uint32_t(offset), old.mp.littleEndian);
    }
  }
  return JpegHeaderWritten;
}

std::string MpIndexUnreadableText(const std::string& path) {
  if (path.empty()) return "L'index multi-image (MPF) de l'image est illisible ; elle n'a pas été modifiée.";
  return "« " + path + " » : l'index multi-image (MPF) de ce fichier est illisible ; le fichier n'a pas été modifié.";
}

}  // namespace lentiva
