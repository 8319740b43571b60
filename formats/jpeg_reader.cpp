// JPEG decoding through libjpeg into bottom-up 24-bit images, with the
// column-averaging thumbnail reduction, the Exif orientation and the Exif
// thumbnail. Each call owns all of its state; nothing goes through fixed
// temporary files.
#include "formats/jpeg_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/out_of_memory.h"
#include "core/progress.h"
#include "formats/exif_reader.h"
#include "formats/format_registry.h"
#include "formats/jpeg_error.h"
#include "core/orientation.h"
#include "formats/open_refusal.h"
#include "platform/file_door.h"

namespace lentiva {
namespace {

// Refuses images whose pixels alone would take gigabytes, which a small
// damaged header can claim; 16,384 x 16,384 still decodes.
constexpr uint64_t kMaxJpegPixels = uint64_t(1) << 28;

// Entropy-coded data spends about a bit or more on each 8 x 8 block even of a
// blank picture (a few hundred pixels a byte): a frame far larger than the
// file's bytes could fill is a damaged header, refused before allocating.
constexpr uint64_t kMaxJpegPixelsPerByte = 4096;
constexpr uint64_t kAnyJpegPixels = uint64_t(1) << 20;

// Pixel of four stored samples c, m, y, k as libjpeg delivers them.
inline uint8_t AddThirdClamped(int a, int b) { return uint8_t(std::min(a + b / 3, 255)); }

void ConvertCmykScanline(const uint8_t* src, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, src += 4, bgr += 3) {
    int k = 255 - src[3];
    bgr[2] = uint8_t(255 - AddThirdClamped(255 - src[0], k));
    bgr[1] = uint8_t(255 - AddThirdClamped(255 - src[1], k));
    bgr[0] = uint8_t(255 - AddThirdClamped(255 - src[2], k));
  }
}

void ExpandGreyScanline(const uint8_t* src, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgr += 3) bgr[0] = bgr[1] = bgr[2] = src[x];
}

void CopyRgbScanline(const uint8_t* src, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, src += 3, bgr += 3) {
    bgr[0] = src[2];
    bgr[1] = src[1];
    bgr[2] = src[0];
  }
}

// The size of the reduced image: at most 160 on the longer side, at least 1.
void ThumbnailSize(uint32_t width, uint32_t height, uint32_t& w, uint32_t& h) {
  if (width > height) {
    w = std::min<uint32_t>(width, kJpegThumbnailSide);
    h = uint32_t(uint64_t(height) * w / width);
  } else {
    h = std::min<uint32_t>(height, kJpegThumbnailSide);
    w = uint32_t(uint64_t(width) * h / height);
  }
  w = std::max<uint32_t>(w, 1);
  h = std::max<uint32_t>(h, 1);
}

// One reduced row: pixel 0 is source pixel 0, pixel j the average of the
// source columns after the one that gave pixel j - 1 up to floor(j W / w).
void ReduceRow(const uint8_t* src, uint32_t width, uint8_t* dst, uint32_t w) {
  std::memcpy(dst, src, 3);
  uint32_t sum[3] = {0, 0, 0};
  uint32_t count = 0;
  uint32_t j = 1;
  uint64_t last = uint64_t(width) / w;  // the last column of pixel j
  for (uint32_t c = 1; c < width && j < w; ++c) {
    for (int i = 0; i < 3; ++i) sum[i] += src[3 * c + i];
    ++count;
    if (c >= last) {
      for (int i = 0; i < 3; ++i) dst[3 * j + i] = uint8_t(sum[i] / count);
      sum[0] = sum[1] = sum[2] = 0;
      count = 0;
      ++j;
      last = uint64_t(j) * width / w;
    }
  }
}

// A 24-bit image allocated at exactly header + rows, padding bytes zeroed.
DibPtr AllocateDecodedDib(uint32_t width, uint32_t height) {
  int32_t rowBytes = GetDibRowBytes(int(width), 24);
  DibPtr dib = PackedDib::Allocate(sizeof(BitmapInfoHeader) + size_t(rowBytes) * height, false);
  if (!dib) return nullptr;
  BitmapInfoHeader* h = dib->Header();
  std::memset(h, 0, sizeof(BitmapInfoHeader));
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = int32_t(width);
  h->biHeight = int32_t(height);
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = uint32_t(size_t(rowBytes) * height);
  size_t padding = size_t(rowBytes) - 3 * size_t(width);
  if (padding)
    for (uint32_t y = 0; y < height; ++y) std::memset(DibRow(dib.get(), int(y)) + 3 * width, 0, padding);
  return dib;
}

struct DecodeJob {
  jpeg_decompress_struct codec{};
  JpegErrorExit error{};
  DibPtr dib;
  std::vector<uint8_t> bgrRow;
};

// Where a full-size decode writes into an image the caller holds: columns
// x0.. of its rows, for a picture of exactly width x height.
struct DecodeTarget {
  PackedDib* dib;
  int x0, width, height;
  bool decoded = false;
};

// Decodes from the source that `attach` sets up on the codec; with a target,
// into it (target->decoded, none returned).
template <typename Attach>
DibPtr Decode(Attach attach, uint64_t sourceBytes, int* outWidth, int* outHeight, int reduce, ProgressStop& progress,
              DecodeTarget* target = nullptr) {
  auto job = std::make_unique<DecodeJob>();
  jpeg_decompress_struct* codec = &job->codec;
  codec->err = InstallJpegErrorExit(job->error);
  if (setjmp(job->error.jump)) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  jpeg_create_decompress(codec);
  attach(codec);
  jpeg_read_header(codec, TRUE);
  // YCbCr and RGB files come out in the image's own B, G, R order.
  const bool direct = codec->jpeg_color_space == JCS_YCbCr || codec->jpeg_color_space == JCS_RGB;
  if (direct) codec->out_color_space = JCS_EXT_BGR;
  jpeg_calc_output_dimensions(codec);
  const uint32_t width = codec->output_width, height = codec->output_height;
  const int components = codec->out_color_components;
  if (width == 0 || height == 0 || width > uint32_t(kMaxDibSide) || height > uint32_t(kMaxDibSide) ||
      uint64_t(width) * height > kMaxJpegPixels || (components != 1 && components != 3 && components != 4) ||
      (uint64_t(width) * height > kAnyJpegPixels && uint64_t(width) * height / kMaxJpegPixelsPerByte > sourceBytes)) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  jpeg_start_decompress(codec);

  uint32_t w = width, h = height;
  if (reduce == 1) ThumbnailSize(width, height, w, h);
  if (target) {
    if (reduce != 0 || width != uint32_t(target->width) || height != uint32_t(target->height) ||
        GetDibBitCount(target->dib) != 24 || GetDibHeight(target->dib) != target->height ||
        target->x0 < 0 || int64_t(target->x0) + width > GetDibWidth(target->dib)) {
      jpeg_destroy_decompress(codec);
      return nullptr;
    }
  } else {
    job->dib = AllocateDecodedDib(w, h);
  }
  if (!target && !job->dib) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  JSAMPARRAY samples = (*codec->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE,
                                                   width * JDIMENSION(components), 1);
  try {
    job->bgrRow.resize(size_t(width) * 3);
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  uint32_t nextOutputRow = 0;  // reduce 1: the next thumbnail row, counted from the top
  int lastPercent = 0;
  while (codec->output_scanline < height) {
    uint32_t line = codec->output_scanline;
    int percent = int(uint64_t(line) * 100 / height);
    if (percent > lastPercent) {
      progress.Progress(percent, ProgressPhase::Reading);
      lastPercent = percent;
    }
    uint8_t* bgr = reduce == 1 ? job->bgrRow.data()
                   : target    ? DibRow(target->dib, int(height - 1 - line)) + 3 * size_t(target->x0)
                               : DibRow(job->dib.get(), int(height - 1 - line));
    if (direct) {
      JSAMPROW row = bgr;
      jpeg_read_scanlines(codec, &row, 1);
    } else {
      jpeg_read_scanlines(codec, samples, 1);
      if (components == 4) ConvertCmykScanline(samples[0], bgr, int(width));
      else if (components == 1) ExpandGreyScanline(samples[0], bgr, int(width));
      else CopyRgbScanline(samples[0], bgr, int(width));
    }
    if (reduce == 1 && nextOutputRow < h && line == uint64_t(nextOutputRow) * height / h) {
      ReduceRow(bgr, width, DibRow(job->dib.get(), int(h - 1 - nextOutputRow)), w);
      ++nextOutputRow;
    }
  }
  jpeg_finish_decompress(codec);
  jpeg_destroy_decompress(codec);
  if (target) target->decoded = true;
  if (reduce == 1) {
    if (outWidth) *outWidth = int(width);
    if (outHeight) *outHeight = int(height);
  }
  return std::move(job->dib);
}

bool HasThumbnailExtension(const std::string& path) {
  const FormatRow* row = FormatOfLastThreeLetters(path);
  return row && (row->reader == FormatCodec::Jpeg || row->reader == FormatCodec::Mpo);
}

}  // namespace

DibPtr LoadJpegAsDib(const std::string& path, int* outWidth, int* outHeight, int reduce, ProgressStop& progress) {
  std::FILE* file = OpenPictureForReading(path);
  if (!file) return nullptr;
  struct stat st {};
  const uint64_t bytes = fstat(fileno(file), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
  DibPtr dib = Decode([file](j_decompress_ptr codec) { jpeg_stdio_src(codec, file); }, bytes, outWidth, outHeight,
                      reduce, progress);
  std::fclose(file);
  return dib;
}

DibPtr ReduceDibAsJpegThumbnail(const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) != 24 || GetDibWidth(dib) < 1 || GetDibHeight(dib) < 1) return nullptr;
  const uint32_t width = uint32_t(GetDibWidth(dib)), height = uint32_t(GetDibHeight(dib));
  uint32_t w = width, h = height;
  ThumbnailSize(width, height, w, h);
  DibPtr out = AllocateDecodedDib(w, h);
  if (!out) return nullptr;
  // Row k of the thumbnail (from the top) is line k * height / h, as the decoder picks it.
  for (uint32_t k = 0; k < h; ++k) {
    const uint32_t line = uint32_t(uint64_t(k) * height / h);
    ReduceRow(DibRow(dib, int(height - 1 - line)), width, DibRow(out.get(), int(h - 1 - k)), w);
  }
  return out;
}

DibPtr ReduceRowsAsJpegThumbnail(int width, int height, const std::function<void(int y, uint8_t* bgr)>& row) {
  if (width < 1 || height < 1 || !row) return nullptr;
  uint32_t w = uint32_t(width), h = uint32_t(height);
  ThumbnailSize(uint32_t(width), uint32_t(height), w, h);
  DibPtr out = AllocateDecodedDib(w, h);
  if (!out) return nullptr;
  std::vector<uint8_t> bgr(3 * size_t(width));
  for (uint32_t k = 0; k < h; ++k) {
    const uint32_t line = uint32_t(uint64_t(k) * uint32_t(height) / h);
    row(int(uint32_t(height) - 1 - line), bgr.data());
    ReduceRow(bgr.data(), uint32_t(width), DibRow(out.get(), int(h - 1 - k)), w);
  }
  return out;
}

DibPtr LoadJpegMemoryAsDib(const uint8_t* data, size_t size, int* outWidth, int* outHeight, int reduce,
                           ProgressStop& progress) {
  if (!data || size == 0) return nullptr;
  return Decode([data, size](j_decompress_ptr codec) { jpeg_mem_src(codec, data, static_cast<unsigned long>(size)); },
                size, outWidth, outHeight, reduce, progress);
}

bool JpegMemorySize(const uint8_t* data, size_t size, int& width, int& height) {
  if (!data || size == 0) return false;
  jpeg_decompress_struct codec{};
  JpegErrorExit error{};
  codec.err = InstallJpegErrorExit(error);
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&codec);
    return false;
  }
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, data, static_cast<unsigned long>(size));
  jpeg_read_header(&codec, TRUE);
  width = int(codec.image_width);
  height = int(codec.image_height);
  jpeg_destroy_decompress(&codec);
  return true;
}

bool DecodeJpegMemoryInto(const uint8_t* data, size_t size, PackedDib* target, int x0, int width, int height,
                          ProgressStop& progress) {
  if (!data || size == 0 || !target) return false;
  DecodeTarget into{target, x0, width, height};
  Decode([data, size](j_decompress_ptr codec) { jpeg_mem_src(codec, data, static_cast<unsigned long>(size)); }, size,
         nullptr, nullptr, 0, progress, &into);
  return into.decoded;
}

DibPtr LoadOrientedJpegAsDib(const std::string& path, int* outWidth, int* outHeight, int thumbnailFirst,
                             ProgressStop& progress) {
  exifOrientation() = 100;
  DibPtr dib;
  if (thumbnailFirst == 1) {
    std::vector<uint8_t> thumbnail;
    if (ReadJpegExifThumbnail(path, thumbnail, outWidth, outHeight) == ExifThumbnailWritten)
      dib = LoadJpegMemoryAsDib(thumbnail.data(), thumbnail.size(), nullptr, nullptr, 0, progress);
    // A thumbnail that does not decode is no reason to show nothing.
    if (!dib) dib = LoadJpegAsDib(path, outWidth, outHeight, 1, progress);
  } else {
    dib = LoadJpegAsDib(path, nullptr, nullptr, 0, progress);
    if (dib) ReadJpegExif(path, "", nullptr, nullptr, ExifAccessMode::Read);
  }
  if (dib && exifOrientation() >= 2 && exifOrientation() <= 8) {
    if (DibPtr upright = ApplyExifOrientation(dib.get(), exifOrientation())) dib = std::move(upright);
  }
  return dib;
}

DibPtr LoadExifThumbnailAsDib(const std::string& path, ProgressStop& progress) {
  if (!HasThumbnailExtension(path)) return nullptr;
  std::vector<uint8_t> thumbnail;
  if (ReadJpegExifThumbnail(path, thumbnail, nullptr, nullptr) != ExifThumbnailWritten) return nullptr;
  return LoadJpegMemoryAsDib(thumbnail.data(), thumbnail.size(), nullptr, nullptr, 0, progress);
}

}  // namespace lentiva
