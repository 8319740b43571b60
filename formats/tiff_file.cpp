// TIFF strip reader, RGBA reader and strip writer.
#include "formats/tiff_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/out_of_memory.h"
#include "core/progress.h"
#include "core/save_failure.h"
#include "formats/open_refusal.h"
#include "formats/tiff_library.h"
#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

constexpr int32_t kTiffPelsPerMeter = 2834;  // 72 dots per inch

struct TiffHandle {
  TIFF* tif = nullptr;
  explicit TiffHandle(TIFF* t) : tif(t) {}
  ~TiffHandle() {
    if (tif) tiff::Close(tif);
  }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;
};

bool LzwAllowed(const DecodeOptions& options) { return options.lzwReadSwitch == 123; }

// The most libtiff may allocate at once for one file: a damaged directory
// cannot make it ask for gigabytes.
constexpr tmsize_t kMaxTiffAllocation = tmsize_t(1) << 30;

// libtiff's messages go to stderr by default; a file that is not a TIFF, or a
// damaged one, is reported by the reader's result alone.
int QuietTiffMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool HasTiffSignature(const std::string& path) {
  std::FILE* f = OpenPictureForReading(path);
  if (!f) return false;
  char start[4] = {};
  const bool read = std::fread(start, 1, 4, f) == 4;
  std::fclose(f);
  // Classic and big TIFF, in either byte order.
  return read && (std::memcmp(start, "II*\0", 4) == 0 || std::memcmp(start, "MM\0*", 4) == 0 ||
                  std::memcmp(start, "II+\0", 4) == 0 || std::memcmp(start, "MM\0+", 4) == 0);
}

// A TIFF file opened for reading, quietly and with a bounded allocation;
// null for a file that does not start like a TIFF.
TIFF* OpenTiffForReading(const std::string& path) {
  if (!HasTiffSignature(path)) return nullptr;
  TIFFOpenOptions* options = tiff::OpenOptionsAlloc();
  if (!options) return nullptr;
  tiff::OpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
  tiff::OpenOptionsSetErrorHandlerExtR(options, QuietTiffMessage, nullptr);
  tiff::OpenOptionsSetWarningHandlerExtR(options, QuietTiffMessage, nullptr);
  TIFF* tif = tiff::OpenExt(path.c_str(), "r", options);
  tiff::OpenOptionsFree(options);
  return tif;
}

uint64_t TiffFileBytes(TIFF* tif) {
  TIFFSizeProc size = tiff::GetSizeProc(tif);
  return size ? uint64_t(size(tiff::Clientdata(tif))) : 0;
}

// Refuses pictures far larger than any compression could have packed into
// the file, before allocating for them (the fax codings reach a few thousand
// to one on blank pages, so only very large claims are refused).
bool PlausibleSize(TIFF* tif, int64_t decodedBytes) {
  return decodedBytes <= (int64_t(256) << 20) || decodedBytes <= int64_t(TiffFileBytes(tif)) * 8192;
}

enum class StripLayout { Unsupported, Palette, Grey, Rgb8, Rgb16, Rgba8, Cmyk8 };

// The layouts whose strips the strip reader converts; anything else goes to the RGBA reader.
StripLayout ClassifyStrips(int photometric, int bits, int samples, int planar) {
  if (planar != PLANARCONFIG_CONTIG) return StripLayout::Unsupported;
  switch (photometric) {
    case PHOTOMETRIC_PALETTE:
      return samples == 1 && (bits == 1 || bits == 4 || bits == 8) ? StripLayout::Palette : StripLayout::Unsupported;
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      return samples == 1 && (bits == 1 || bits == 4 || bits == 8 || bits == 16) ? StripLayout::Grey
                                                                                 : StripLayout::Unsupported;
    case PHOTOMETRIC_RGB:
      if (bits == 8 && samples == 3) return StripLayout::Rgb8;
      if (bits == 8 && samples == 4) return StripLayout::Rgba8;
      if (bits == 16 && samples == 3) return StripLayout::Rgb16;
      return StripLayout::Unsupported;
    case PHOTOMETRIC_SEPARATED:
      return bits == 8 && samples == 4 ? StripLayout::Cmyk8 : StripLayout::Unsupported;
    default:
      return StripLayout::Unsupported;
  }
}

// 16 when any of the first n entries of the three ColorMap arrays is 256 or more, else 8.
int DetectColorMapDepth(int n, const uint16_t* r, const uint16_t* g, const uint16_t* b) {
  for (int i = 0; i < n; ++i)
    if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256) return 16;
  return 8;
}

void ReportStepProgress(ProgressStop& progress, int& last, int64_t row, int64_t height) {
  const int percent = height ? int(row * 100 / height) : 0;
  if (percent > last) progress.Progress(last = percent, ProgressPhase::Writing);
}

}  // namespace

namespace {

DibPtr ReadTiffStrips(const std::string& path, const DecodeOptions& options) {
  TiffHandle file(OpenTiffForReading(path));
  TIFF* tif = file.tif;
  if (!tif) return nullptr;
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  uint16_t bits = 1, samples = 1, compression = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
  tiff::GetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  tiff::GetField(tif, TIFFTAG_IMAGELENGTH, &height);
  tiff::GetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  tiff::GetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  tiff::GetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  tiff::GetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  tiff::GetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!tiff::GetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return nullptr;

  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_DEFLATE:
      break;
    case COMPRESSION_LZW:
      if (LzwAllowed(options)) break;
      return nullptr;
    default:
      return nullptr;
  }
  if (width == 0 || height == 0 || width > uint32_t(kMaxDibSide) || height > uint32_t(kMaxDibSide)) return nullptr;
  if (tiff::IsTiled(tif)) return nullptr;
  const StripLayout layout = ClassifyStrips(photometric, bits, samples, planar);
  if (layout == StripLayout::Unsupported) return nullptr;
  if (rowsPerStrip == 0 || rowsPerStrip > height) rowsPerStrip = height;

  const int64_t scanline = tiff::ScanlineSize64(tif);
  const int64_t needed = (int64_t(width) * bits * samples + 7) / 8;
  if (scanline < needed) return nullptr;
  const int depth = layout == StripLayout::Palette || layout == StripLayout::Grey ? (bits == 16 ? 8 : bits) : 24;
  const int32_t rowBytes = GetDibRowBytes(int(width), depth);
  if (!PlausibleSize(tif, int64_t(rowBytes) * height)) return nullptr;

  DibPtr dib = CreateDib(int(width), int(height), depth);
  if (!dib) return nullptr;
  dib->Header()->biXPelsPerMeter = kTiffPelsPerMeter;
  dib->Header()->biYPelsPerMeter = kTiffPelsPerMeter;
  RgbQuad* table = GetDibColorTable(dib.get());
  if (layout == StripLayout::Palette) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!tiff::GetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) || !r || !g || !b) return nullptr;
    const int n = 1 << bits;
    const bool wide = DetectColorMapDepth(n, r, g, b) == 16;
    auto channel = [wide](uint16_t v) { return uint8_t(wide ? uint32_t(v) * 255 / 65535 : (v & 0xFF)); };
    for (int i = 0; i < n; ++i) table[i] = RgbQuad{channel(b[i]), channel(g[i]), channel(r[i]), 0};
  } else if (layout == StripLayout::Grey) {
    const int n = 1 << depth;
    for (int i = 0; i < n; ++i) {
      int v = i * 255 / (n - 1);
      if (photometric == PHOTOMETRIC_MINISWHITE) v = 255 - v;
      table[i] = RgbQuad{uint8_t(v), uint8_t(v), uint8_t(v), 0};
    }
  }

  const tmsize_t stripSize = tiff::StripSize(tif);
  if (stripSize < scanline * int64_t(std::min<uint32_t>(rowsPerStrip, height))) return nullptr;
  std::vector<uint8_t> strip(size_t(stripSize), 0);
  uint8_t* bitsOut = GetDibBits(dib.get());
  int lastPercent = 0;
  for (uint32_t row = 0; row < height; row += rowsPerStrip) {
    ReportStepProgress(ProgressOf(options), lastPercent, row, height);
    const uint32_t rows = std::min(rowsPerStrip, height - row);
    std::fill(strip.begin(), strip.end(), 0);
    if (tiff::ReadEncodedStrip(tif, tiff::ComputeStrip(tif, row, 0), strip.data(), tmsize_t(rows) * scanline) < 0)
      return nullptr;
    for (uint32_t i = 0; i < rows; ++i) {
      const uint8_t* src = strip.data() + int64_t(i) * scanline;
      uint8_t* dst = bitsOut + int64_t(height - 1 - (row + i)) * rowBytes;
      switch (layout) {
        case StripLayout::Rgb8:
        case StripLayout::Rgba8: {
          const int step = layout == StripLayout::Rgb8 ? 3 : 4;
          for (uint32_t x = 0; x < width; ++x, src += step, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
          break;
        }
        case StripLayout::Rgb16: {
          // Samples are in the machine's byte order after libtiff's swab: take the high byte.
          const uint16_t* s16 = reinterpret_cast<const uint16_t*>(src);
          for (uint32_t x = 0; x < width; ++x, s16 += 3, dst += 3) {
            uint16_t px[3];
            std::memcpy(px, s16, sizeof px);
            dst[0] = uint8_t(px[2] >> 8), dst[1] = uint8_t(px[1] >> 8), dst[2] = uint8_t(px[0] >> 8);
          }
          break;
        }
        case StripLayout::Cmyk8:
          for (uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
            const int k = 255 - src[3];
            dst[0] = uint8_t((255 - src[2]) * k / 255);
            dst[1] = uint8_t((255 - src[1]) * k / 255);
            dst[2] = uint8_t((255 - src[0]) * k / 255);
          }
          break;
        default:
          if (bits == 16) {
            for (uint32_t x = 0; x < width; ++x) {
              uint16_t v;
              std::memcpy(&v, src + 2 * x, 2);
              dst[x] = uint8_t(v >> 8);
            }
          } else {
            std::memcpy(dst, src, size_t(needed));
          }
      }
    }
  }
  return dib;
}

DibPtr ReadTiffRgba(const std::string& path, const DecodeOptions& options) {
  TiffHandle file(OpenTiffForReading(path));
  TIFF* tif = file.tif;
  if (!tif) return nullptr;
  uint16_t compression = 1;
  tiff::GetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_OJPEG || (compression == COMPRESSION_LZW && !LzwAllowed(options))) return nullptr;
  uint32_t width = 0, height = 0;
  tiff::GetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  tiff::GetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (width == 0 || height == 0 || width > uint32_t(kMaxDibSide) || height > uint32_t(kMaxDibSide)) return nullptr;
  // The stored layout too: libtiff unpacks whole strips of it before turning them into pixels.
  uint16_t bits = 1, samples = 1;
  tiff::GetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  tiff::GetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if ((bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) || samples == 0 || samples > 8) return nullptr;
  const int64_t pixels = int64_t(width) * height;
  if (!PlausibleSize(tif, pixels * 4) || !PlausibleSize(tif, (pixels * samples * bits + 7) / 8)) return nullptr;
  std::vector<uint32_t> raster;
  try {
    raster.resize(size_t(pixels));
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    return nullptr;
  }
  if (!tiff::ReadRGBAImage(tif, width, height, raster.data(), 0)) return nullptr;
  DibPtr dib = CreateDib(int(width), int(height), 24);
  if (!dib) return nullptr;
  int lastPercent = 0;
  for (uint32_t r = 0; r < height; ++r) {
    ReportStepProgress(ProgressOf(options), lastPercent, r, height);
    const uint32_t* src = raster.data() + int64_t(r) * width;
    uint8_t* dst = DibRow(dib.get(), int(r));
    for (uint32_t x = 0; x < width; ++x, dst += 3) {
      dst[0] = uint8_t(TIFFGetB(src[x]));
      dst[1] = uint8_t(TIFFGetG(src[x]));
      dst[2] = uint8_t(TIFFGetR(src[x]));
    }
  }
  return dib;
}

}  // namespace

DibPtr LoadTiffAsDib(const std::string& path, const DecodeOptions& options) {
  try {
    return ReadTiffStrips(path, options);
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    return nullptr;
  }
}

DibPtr LoadTiffRgbaAsDib(const std::string& path, const DecodeOptions& options) {
  try {
    return ReadTiffRgba(path, options);
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    return nullptr;
  }
}

namespace {

std::atomic<uint64_t> tiffFileLimit{UINT32_MAX};

}  // namespace

void SetTiffFileLimitForTests(uint64_t bytes) { tiffFileLimit = bytes ? bytes : uint64_t(UINT32_MAX); }

Status SaveDibAsTiff(const std::string& path, const PackedDib* dib, int compression, ProgressStop& progress) {
  if (!dib) return Status::Failed();
  const int width = GetDibWidth(dib), height = GetDibHeight(dib), bits = GetDibBitCount(dib);
  if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || width == 0 || height == 0 ||
      GetDibTotalSize(dib) > int64_t(dib->BlockSize()))
    return Status::Failed();
  static constexpr uint16_t kCompressionTags[4] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_DEFLATE,
                                                   COMPRESSION_LZW};
  const uint16_t compressionTag = kCompressionTags[compression >= 0 && compression <= 3 ? compression : 0];
  const bool predictable = compressionTag == COMPRESSION_LZW || compressionTag == COMPRESSION_DEFLATE;

  // The image's real colour table, black past its end.
  const int tableEntries = bits <= 8 ? (1 << bits) : 0;
  std::vector<RgbQuad> table(size_t(tableEntries), RgbQuad{0, 0, 0, 0});
  const int present = int(std::min<uint32_t>(GetDibColorCount(dib), uint32_t(tableEntries)));
  std::copy_n(GetDibColorTable(dib), present, table.begin());

  uint16_t photometric = PHOTOMETRIC_RGB, samples = 3, bitsPerSample = 8, predictor = 2;
  if (bits == 1) {
    // Bilevel only for a plain black-and-white table, in the order it has;
    // any other pair of colours keeps its colours through a palette.
    auto is = [](const RgbQuad& q, uint8_t v) { return q.rgbRed == v && q.rgbGreen == v && q.rgbBlue == v; };
    if (is(table[0], 0) && is(table[1], 255))
      photometric = PHOTOMETRIC_MINISBLACK;
    else if (is(table[0], 255) && is(table[1], 0))
      photometric = PHOTOMETRIC_MINISWHITE;
    else
      photometric = PHOTOMETRIC_PALETTE;
    samples = 1, bitsPerSample = 1, predictor = 0;
  } else if (bits <= 8) {
    photometric = PHOTOMETRIC_PALETTE, samples = 1, bitsPerSample = uint16_t(bits), predictor = 1;
  }

  const int64_t packedRow = bits == 24 ? int64_t(3) * width : (int64_t(width) * bits + 7) / 8;
  // A TIFF's offsets are 32-bit: uncompressed pixels past 4 GB cannot be held
  // (the tags and the strips' tables take some room of their own).
  const int64_t pixelBytes = packedRow * height;
  const uint64_t fileLimit = tiffFileLimit;
  const bool pastLimit = pixelBytes > int64_t(fileLimit) - (int64_t(1) << 20);
  const Status tooLarge = SaveFailed(FileSizeLimitText("TIFF", "4 Go", width, height));
  if (pastLimit && compressionTag == COMPRESSION_NONE) return tooLarge;
  std::vector<uint8_t> work;
  try {
    work.resize(size_t(pixelBytes));
  } catch (const std::bad_alloc&) {
    return SaveOutOfMemory();
  }
  const int32_t rowBytes = GetDibRowBytes(width, bits);
  for (int r = 0; r < height; ++r) {
    const uint8_t* src = GetDibBits(dib) + int64_t(height - 1 - r) * rowBytes;
    uint8_t* dst = work.data() + int64_t(r) * packedRow;
    if (bits == 24) {
      for (int x = 0; x < width; ++x, src += 3, dst += 3) dst[0] = src[2], dst[1] = src[1], dst[2] = src[0];
    } else {
      std::memcpy(dst, src, size_t(packedRow));
    }
  }

  platform::SafeFileWriter out(path, platform::Existing::IfWrittenHere);
  const int fd = out.Open() ? dup(fileno(out.Stream())) : -1;
  errno = 0;
  TiffHandle file(fd >= 0 ? tiff::FdOpen(fd, path.c_str(), "w") : nullptr);
  TIFF* tif = file.tif;
  if (!tif) {
    // The header libtiff writes at the open may fail as any write does (a full disk).
    const int error = fd >= 0 ? errno : 0;
    if (fd >= 0) close(fd);
    tiff::Error(path.c_str(), "Can not open output image");
    if (!out.Status().ok()) return SaveFailed(out.Status());
    return error != 0 ? SaveFailed(platform::FileStatus::SystemError(error, path)) : Status::Failed();
  }
  // libtiff writes through the descriptor itself: a write it could not make
  // leaves the system's error, which is the cause (none for its own errors,
  // such as passing the 4 GB its offsets hold).
  // A compressed file grows as its strips are written: it has passed what a
  // TIFF holds when its end, the next strip at twice its pixels' bytes (what
  // the worst compression makes of them) and the strips' tables no longer
  // fit under the limit. libtiff's own refusal there comes without a
  // system error.
  int64_t stripBytes = 0, tableBytes = 0;
  auto pastFileLimit = [&] {
    struct stat st {};
    return fstat(fd, &st) == 0 &&
           uint64_t(st.st_size) + uint64_t(2 * stripBytes + tableBytes) + (uint64_t(1) << 16) > fileLimit;
  };
  auto failed = [&] {
    const int error = errno;
    if (error != 0) return SaveFailed(platform::FileStatus::SystemError(error, path));
    return pastLimit || pastFileLimit() ? tooLarge : Status::Failed();
  };
  tiff::SetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  tiff::SetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  tiff::SetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  tiff::SetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  tiff::SetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  tiff::SetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
  // Each file's own strips of about 8 KB: a size kept from another file of the
  // run would make the bytes depend on what was saved before, and on which
  // batch thread got there first.
  const uint32_t rowsPerStrip = tiff::DefaultStripSize(tif, 0);
  tiff::SetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  tiff::SetField(tif, TIFFTAG_COMPRESSION, compressionTag);
  if (predictable && predictor != 0) tiff::SetField(tif, TIFFTAG_PREDICTOR, predictor);
  std::vector<uint16_t> colorMap;
  if (photometric == PHOTOMETRIC_PALETTE) {
    colorMap.resize(size_t(3) * tableEntries);
    for (int i = 0; i < tableEntries; ++i) {
      colorMap[i] = uint16_t(table[i].rgbRed * 257);
      colorMap[tableEntries + i] = uint16_t(table[i].rgbGreen * 257);
      colorMap[2 * tableEntries + i] = uint16_t(table[i].rgbBlue * 257);
    }
    tiff::SetField(tif, TIFFTAG_COLORMAP, colorMap.data(), colorMap.data() + tableEntries,
                 colorMap.data() + 2 * tableEntries);
  }
  tiff::SetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);

  int lastPercent = 0;
  const uint32_t strips = (uint32_t(height) + rowsPerStrip - 1) / rowsPerStrip;
  stripBytes = int64_t(rowsPerStrip) * packedRow;
  tableBytes = int64_t(strips) * 8 + int64_t(colorMap.size()) * 2;
  for (uint32_t s = 0; s < strips; ++s) {
    const int64_t first = int64_t(s) * rowsPerStrip;
    ReportStepProgress(progress, lastPercent, first, height);
    const int64_t rows = std::min<int64_t>(rowsPerStrip, height - first);
    // Stopped before libtiff would pass the limit (or write a file whose
    // offsets wrap round).
    if (pastFileLimit()) return tooLarge;
    // The last strip carries only the rows that exist.
    errno = 0;
    if (tiff::WriteEncodedStrip(tif, s, work.data() + first * packedRow, tmsize_t(rows * packedRow)) < 0)
      return failed();
  }
  if (pastFileLimit()) return tooLarge;
  errno = 0;
  if (!tiff::Flush(tif)) return failed();
  tiff::Close(tif);
  file.tif = nullptr;
  return out.Commit() ? Status::Ok() : SaveFailed(out.Status());
}

}  // namespace lentiva
