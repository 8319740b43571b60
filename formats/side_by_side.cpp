// Side-by-side joins, black padding and the STJ writer.
#include "formats/side_by_side.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/resample_support.h"
#include "core/save_failure.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva {

// The parts add up to kStjHeadSize: SOI 2, APP0 18, APP5 10 and the comment 13 make 43 bytes. A
// segment's length counts its own two bytes but not the marker, so APP0 with length 16 takes 18.
const uint8_t kStjHead[kStjHeadSize] = {
    0xFF, 0xD8,                                      // SOI
    0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0,   // APP0, length 16
    1, 0,                                            // version 1.0
    1, 0x00, 0x96, 0x00, 0x96,                       // 150 x 150 dots per inch
    0, 0,                                            // no JFIF thumbnail
    0xFF, 0xE5, 0x00, 0x08, '3', 'D', 'p', 'i', 'c', 0,  // APP5 "3Dpic"
    0xFF, 0xFE, 0x00, 0x0B, 'c', 'o', 'p', 'y', '=', '"', 'N', 'O', '"',
};

DibPtr JoinDibsSideBySide(const PackedDib* first, const PackedDib* second) {
  // Both rows are read with one row length, so the inputs must agree in size and depth.
  if (!first || !second || GetDibBitCount(first) != 24 || GetDibBitCount(second) != 24) return nullptr;
  const int w = GetDibWidth(first), h = GetDibHeight(first);
  if (GetDibWidth(second) != w || GetDibHeight(second) != h || 2 * w > kMaxDibSide) return nullptr;
  DibPtr joined = CreateDib(2 * w, h, 24);
  if (!joined) return nullptr;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = DibRow(joined.get(), y);
    std::memcpy(row, DibRow(first, y), 3 * size_t(w));
    // The offset is in pixel bytes, not in stored row bytes, which are rounded up to a multiple of
    // 4. At w = 5 the second half starts at byte 15, although each source row occupies 16.
    std::memcpy(row + 3 * size_t(w), DibRow(second, y), 3 * size_t(w));
  }
  return joined;
}

DibPtr PadDibOnBlackCanvas(StatusSink& sink, const PackedDib* dib, int width, int height) {
  if (!dib) return nullptr;
  const int bits = GetDibBitCount(dib);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;
  DibPtr padded = CreateDib(width, height, bits);
  if (!padded) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  const uint32_t colours = std::min(GetDibColorCount(dib), GetDibColorCount(padded.get()));
  if (colours) std::memcpy(GetDibColorTable(padded.get()), GetDibColorTable(dib), colours * sizeof(RgbQuad));
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  const int copyRows = std::min(h, height);
  // Counted in bits because pixels of 1 or 4 bits can end inside a byte: 13 pixels of 1 bit give
  // one whole byte and 5 remaining bits.
  const int64_t copyBits = int64_t(std::min(w, width)) * bits;
  const size_t wholeBytes = size_t(copyBits / 8);
  const int restBits = int(copyBits % 8);
  const int32_t srcRow = GetDibRowBytes(w, bits), dstRow = GetDibRowBytes(width, bits);
  // Rows are stored bottom-up: the top rows of both images line up.
  for (int t = 0; t < copyRows; ++t) {
    // With h = 2 and height = 4, t = 0 copies source row 1 to canvas row 3, which leaves canvas
    // rows 0 and 1 as the padding at the bottom.
    const uint8_t* s = GetDibBits(dib) + int64_t(h - 1 - t) * srcRow;
    uint8_t* d = GetDibBits(padded.get()) + int64_t(height - 1 - t) * dstRow;
    std::memcpy(d, s, wholeBytes);
    if (restBits) {
      // The leftmost pixel sits in the high bits, so 5 remaining bits give the mask 0xF8. Without
      // it, cropped pixels or row padding of the source would show up beside the image.
      const uint8_t mask = uint8_t(0xFF << (8 - restBits));
      d[wholeBytes] = uint8_t(s[wholeBytes] & mask);
    }
  }
  return padded;
}

DibPtr JoinEyesPaddedToCommonSize(StatusSink& sink, DibPtr left, DibPtr right) {
  if (!left || !right) return nullptr;
  // Each dimension takes its own maximum, so 100 x 80 and 90 x 120 meet at 100 x 120 and both eyes
  // are padded.
  const int w = std::max(GetDibWidth(left.get()), GetDibWidth(right.get()));
  const int h = std::max(GetDibHeight(left.get()), GetDibHeight(right.get()));
  for (DibPtr* eye : {&left, &right})
    if (GetDibWidth(eye->get()) != w || GetDibHeight(eye->get()) != h) {
      *eye = PadDibOnBlackCanvas(sink, eye->get(), w, h);
      if (!*eye) return nullptr;
    }
  return JoinDibsSideBySide(left.get(), right.get());
}

namespace {

// Bytes to skip at the start of a JPEG: its SOI, and a JFIF APP0 directly
// after it (by the segment's own length). 0 when the data is not a JPEG.
size_t StjSkipLength(const std::vector<uint8_t>& jpeg) {
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return 0;
  // The comparison reads bytes 6 to 10, the closing zero of "JFIF" included, hence the minimum of
  // 11 bytes.
  if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg.size() >= 11 && std::memcmp(&jpeg[6], "JFIF", 5) == 0) {
    // The length is big-endian and includes its own two bytes. Adding 4 for the SOI and the APP0
    // marker gives the skip: length 16 skips 20 bytes.
    const size_t length = (size_t(jpeg[4]) << 8) | jpeg[5];
    if (length >= 2 && 4 + length <= jpeg.size()) return 4 + length;
    return 0;
  }
  return 2;
}

}  // namespace

// The input is read whole and closed before the output is opened, so the writing never depends on
// the input file still being there.
Status Write3DpicJpeg(const std::string& outputPath, const std::string& jpegPath) {
  platform::FileStatus opened;
  std::FILE* in = platform::OpenForReading(jpegPath, &opened);
  if (!in) return SaveFailed(opened);
  std::vector<uint8_t> jpeg;
  uint8_t piece[32768];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, in)) > 0) jpeg.insert(jpeg.end(), piece, piece + got);
  // Taken before fclose, which may change errno; EIO stands in when the failed read left no error
  // number.
  const int readError = std::ferror(in) ? (errno ? errno : EIO) : 0;
  std::fclose(in);
  if (readError) return SaveFailed(platform::FileStatus::SystemError(readError, jpegPath));
  const size_t skip = StjSkipLength(jpeg);
  if (skip == 0) return Status::Failed();
  platform::SafeFileWriter out(outputPath, platform::Existing::IfWrittenHere);
  // The chain stops at the first failure, so Commit is reached only after both the head and the
  // rest of the JPEG were written.
  if (!out.Open() || !out.Write(kStjHead, kStjHeadSize) || !out.Write(jpeg.data() + skip, jpeg.size() - skip) ||
      !out.Commit())
    return SaveFailed(out.Status());
  return Status::Ok();
}

}  // namespace lentiva
