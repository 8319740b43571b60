#include "core/bmp_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/progress.h"
#include "core/save_failure.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

constexpr size_t kPiece = 32768;
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

int64_t SourceRowBytes(int width, int bits) { return ((int64_t(width) * bits + 31) / 32) * 4; }

// Paints run-length coded 8- or 4-bit pixels into a black 24-bit image, as
// drawing the coded bitmap onto a black surface does: pixels that a delta or
// an early end skips stay black. Runs are clipped to the image; the data ends
// at its end-of-bitmap code or where the bytes end.
void DecodeRle(const uint8_t* src, size_t size, int bits, const RgbQuad* table, uint32_t colors, PackedDib* out) {
  const int width = GetDibWidth(out), height = GetDibHeight(out);
  auto put = [&](int x, int y, uint8_t index) {
    if (x >= width || y >= height || index >= colors) return;
    uint8_t* p = DibRow(out, y) + 3 * x;
    p[0] = table[index].rgbBlue, p[1] = table[index].rgbGreen, p[2] = table[index].rgbRed;
  };
  int x = 0, y = 0;
  size_t i = 0;
  while (i + 1 < size && y < height) {
    const uint8_t count = src[i], value = src[i + 1];
    i += 2;
    if (count > 0) {
      for (int k = 0; k < count; ++k, ++x)
        put(x, y, bits == 8 ? value : uint8_t((k & 1) ? (value & 0x0F) : (value >> 4)));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // move right and up
      if (i + 1 >= size) return;
      x += src[i];
      y += src[i + 1];
      i += 2;
    } else {  // a literal run of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = bits == 8 ? value : (value + 1) / 2;
      if (i + bytes > size) return;
      for (int k = 0; k < value; ++k, ++x)
        put(x, y, bits == 8 ? src[i + k] : uint8_t((k & 1) ? (src[i + k / 2] & 0x0F) : (src[i + k / 2] >> 4)));
      i += (bytes + 1) & ~size_t(1);
    }
  }
}

}  // namespace

Status SaveDibAsBmp(const std::string& path, const PackedDib* dib, ProgressStop& progress) {
  platform::SafeFileWriter out(path, platform::Existing::IfWrittenHere);
  if (!out.Open()) return Status::Message({2503, out.Status().Text(), 0, path, platform::MB_ICONWARNING});
  if (!dib || GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib)) == 0) return Status::Failed();
  const int64_t total = GetDibTotalSize(dib);
  if (total <= 0 || size_t(total) > dib->BlockSize()) return Status::Failed();
  // The file's size is a 32-bit field.
  if (total + kBitmapFileHeaderSize > UINT32_MAX)
    return SaveFailed(FileSizeLimitText("BMP", "4 Go", GetDibWidth(dib), GetDibHeight(dib)));

  BitmapFileHeader fh;
  fh.bfType = 0x4D42;  // "BM"
  fh.bfSize = uint32_t(kBitmapFileHeaderSize + total);
  fh.bfOffBits = uint32_t(kBitmapFileHeaderSize + total -
                          int64_t(GetDibHeight(dib)) * GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib)));
  uint8_t head[kBitmapFileHeaderSize];
  FormatBitmapFileHeader(fh, head);
  if (!out.Write(head, sizeof head)) return SaveFailed(out.Status());

  const uint8_t* data = dib->Data();
  for (int64_t offset = 0; offset < total; offset += kPiece) {
    size_t piece = size_t(std::min<int64_t>(kPiece, total - offset));
    if (!out.Write(data + offset, piece)) return SaveFailed(out.Status());
    progress.Progress(int(offset * 100 / total), ProgressPhase::Writing);
  }
  return out.Commit() ? Status::Ok() : SaveFailed(out.Status());
}

DibPtr DecodeBmp(const uint8_t* file, size_t fileSize) {
  if (fileSize < kBitmapFileHeaderSize + sizeof(BitmapCoreHeader)) return nullptr;
  if (!((file[0] == 'B' && file[1] == 'M') || (file[0] == 'M' && file[1] == 'B'))) return nullptr;
  const BitmapFileHeader fh = ParseBitmapFileHeader(file);
  const uint8_t* data = file + kBitmapFileHeaderSize;
  const size_t size = fileSize - kBitmapFileHeaderSize;  // the file decides, not bfSize

  const uint32_t headerSize = ReadLe32(data);
  // The header sizes that bitmap writers produce: core (12), OS/2 2.x (16 to 64),
  // info with its versions 4 and 5 (40, 52, 56, 108, 124). Any other size is a damaged file.
  const bool knownSize = headerSize == 12 || (headerSize >= 16 && headerSize <= 64) || headerSize == 108 ||
                         headerSize == 124;
  if (!knownSize || headerSize > size) return nullptr;

  // Normalise the header: a core header becomes an info header; a short
  // OS/2 2.x header is completed with zeros. Longer headers are kept.
  BitmapInfoHeader info{};
  bool core = headerSize == 12;
  size_t entrySize = core ? 3 : 4;
  if (core) {
    info.biSize = sizeof(BitmapInfoHeader);
    info.biWidth = ReadLe16(data + 4);
    info.biHeight = ReadLe16(data + 6);
    info.biPlanes = ReadLe16(data + 8);
    info.biBitCount = ReadLe16(data + 10);
  } else {
    std::memcpy(&info, data, std::min<size_t>(headerSize, sizeof info));
  }
  const int bits = info.biBitCount;
  const int64_t width = info.biWidth;
  const bool topDown = info.biHeight < 0;
  const int64_t height = topDown ? -int64_t(info.biHeight) : int64_t(info.biHeight);
  if (width <= 0 || width > kMaxDibSide || height <= 0 || height > kMaxDibSide) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  const bool rle = (info.biCompression == kBiRle8 && bits == 8) || (info.biCompression == kBiRle4 && bits == 4);
  if (!(info.biCompression == kBiRgb || rle || (info.biCompression == kBiBitfields && (bits == 16 || bits == 32))))
    return nullptr;
  if (rle && topDown) return nullptr;  // coded bitmaps are always bottom-up

  uint64_t colors = (headerSize >= 36 && info.biClrUsed) ? info.biClrUsed : (bits <= 8 ? (1u << bits) : 0);
  if (bits <= 8 && colors > (1u << bits)) colors = 1u << bits;
  // Bit-field masks follow a 40-byte header.
  const size_t maskBytes = (info.biCompression == kBiBitfields && headerSize < 52) ? 12 : 0;
  const uint64_t tableEnd = headerSize + maskBytes + colors * entrySize;
  if (tableEnd > size) return nullptr;

  const int64_t rowBytes = SourceRowBytes(int(width), bits);
  uint64_t pixelStart = fh.bfOffBits >= kBitmapFileHeaderSize ? fh.bfOffBits - kBitmapFileHeaderSize : 0;
  if (pixelStart < tableEnd) pixelStart = tableEnd;
  if (pixelStart > size || (!rle && pixelStart + uint64_t(rowBytes) * uint64_t(height) > size)) return nullptr;
  // A few coded bytes can claim a huge black picture; real files need far more
  // bytes than this for their size.
  if (rle && uint64_t(width) * uint64_t(height) > std::max<uint64_t>(uint64_t(1) << 20, (size - pixelStart) * 1024))
    return nullptr;

  // The image block: header, masks, table (as RGBQUADs), rows bottom-up.
  const size_t outHeader = core ? sizeof(BitmapInfoHeader) : std::max<size_t>(headerSize, sizeof(BitmapInfoHeader));
  const size_t outTable = maskBytes + size_t(colors) * 4;
  const size_t total = outHeader + outTable + (rle ? 0 : size_t(rowBytes) * size_t(height));
  DibPtr dib = PackedDib::Allocate(total, false);
  if (!dib) return nullptr;
  uint8_t* out = dib->Data();
  std::memset(out, 0, outHeader + outTable);
  if (!core) std::memcpy(out, data, headerSize);
  info.biSize = uint32_t(outHeader);
  info.biHeight = int32_t(height);
  info.biClrUsed = (bits <= 8 || info.biClrUsed) ? uint32_t(colors) : 0;
  if (bits <= 8 && colors == (1u << bits)) info.biClrUsed = 0;
  info.biSizeImage = uint32_t(rowBytes * height);
  info.biCompression = rle ? kBiRgb : info.biCompression;
  std::memcpy(out, &info, sizeof info);
  std::memcpy(out + outHeader, data + headerSize, maskBytes);
  for (uint64_t i = 0; i < colors; ++i) {
    const uint8_t* e = data + headerSize + maskBytes + i * entrySize;
    uint8_t* q = out + outHeader + maskBytes + i * 4;
    q[0] = e[0], q[1] = e[1], q[2] = e[2], q[3] = 0;
  }
  uint8_t* rows = out + outHeader + outTable;
  const uint8_t* src = data + pixelStart;
  if (rle) {
    DibPtr painted = CreateDib(int(width), int(height), 24);
    if (painted)
      DecodeRle(src, size - pixelStart, bits, reinterpret_cast<const RgbQuad*>(out + outHeader + maskBytes),
                uint32_t(colors), painted.get());
    return painted;
  }
  for (int64_t y = 0; y < height; ++y) {
    const int64_t from = topDown ? height - 1 - y : y;
    std::memcpy(rows + y * rowBytes, src + from * rowBytes, size_t(rowBytes));
  }

  if (bits == 24) return dib;
  return ConvertDibTo24Bit(dib.get());
}

DibPtr LoadBmpAsDib(const std::string& path, ProgressStop& progress) {
  std::FILE* f = platform::OpenForReading(path);
  if (!f) return nullptr;
  DibPtr bytes;  // the file's bytes, in a block that is cheap to fill when large
  size_t done = 0;
  uint8_t magic[2];
  if (std::fread(magic, 1, 2, f) == 2 && ((magic[0] == 'B' && magic[1] == 'M') || (magic[0] == 'M' && magic[1] == 'B')) &&
      std::fseek(f, 0, SEEK_END) == 0) {
    long length = std::ftell(f);
    std::rewind(f);
    if (length > 0 && length < (long(1) << 34)) bytes = PackedDib::Allocate(size_t(length), false);
    while (bytes && done < size_t(length)) {
      size_t piece = std::min(kPiece, size_t(length) - done);
      if (std::fread(bytes->Data() + done, 1, piece, f) != piece) break;
      done += piece;
      progress.Progress(int(done * 100 / size_t(length)));
    }
  }
  std::fclose(f);
  if (!bytes) return nullptr;
  return DecodeBmp(bytes->Data(), done);
}

}  // namespace lentiva
