// PackedDib: the one in-memory image. One block laid out as a packed
// device-independent bitmap: a bitmap information header, the colour table
// (blue, green, red, reserved entries), then the pixel rows bottom-up, each
// padded to a multiple of 4 bytes; 1, 4, 8 or 24 bits per pixel. Width, height
// and bit count are read as unsigned 16-bit values.
//
// Ownership: an image is a DibPtr; whoever holds it last frees it. Operations
// take images by pointer, leave them unchanged and return a new image, or an
// empty pointer on failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_layout.h"

namespace lentiva {

class PackedDib {
 public:
  // A block of `size` bytes, zero-filled or not; null when memory runs out.
  static std::unique_ptr<PackedDib> Allocate(size_t size, bool zeroFill);

  uint8_t* Data() { return block_.get(); }
  const uint8_t* Data() const { return block_.get(); }
  size_t BlockSize() const { return size_; }
  BitmapInfoHeader* Header() { return reinterpret_cast<BitmapInfoHeader*>(block_.get()); }
  const BitmapInfoHeader* Header() const { return reinterpret_cast<const BitmapInfoHeader*>(block_.get()); }

 private:
  struct FreeBlock {
    size_t capacity = 0;
    void operator()(uint8_t* p) const;
  };
  using Block = std::unique_ptr<uint8_t, FreeBlock>;
  PackedDib(Block block, size_t size) : block_(std::move(block)), size_(size) {}
  Block block_;
  size_t size_;
};

using DibPtr = std::unique_ptr<PackedDib>;

// Spare zero bytes that CreateDib leaves after the last row. No code relies on them.
inline constexpr size_t kDibSpareBytes = 1200;
// The largest side the 16-bit accessors can express.
inline constexpr int kMaxDibSide = 65535;

DibPtr CreateDib(int width, int height, int bitCount);
uint32_t GetDibHeaderSize(const PackedDib* dib);
uint16_t GetDibWidth(const PackedDib* dib);
uint16_t GetDibHeight(const PackedDib* dib);
uint16_t GetDibBitCount(const PackedDib* dib);
// Entries of the colour table.
uint32_t GetDibColorCount(const PackedDib* dib);
RgbQuad* GetDibColorTable(PackedDib* dib);
const RgbQuad* GetDibColorTable(const PackedDib* dib);
uint8_t* GetDibBits(PackedDib* dib);
const uint8_t* GetDibBits(const PackedDib* dib);
int32_t GetDibRowBytes(int width, int bitCount);
// Header, colour table and rows, without spare bytes.
int64_t GetDibTotalSize(const PackedDib* dib);
// Rows of a 24-bit image, counted from the bottom row.
inline uint8_t* DibRow(PackedDib* dib, int y) {
  return GetDibBits(dib) + static_cast<int64_t>(y) * GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib));
}
inline const uint8_t* DibRow(const PackedDib* dib, int y) {
  return GetDibBits(dib) + static_cast<int64_t>(y) * GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib));
}

DibPtr DuplicateDib(const PackedDib* dib);
// A new 24-bit copy of a 1-, 4-, 8-, 16- or 32-bit image; null for a 24-bit image
// or one whose layout is not understood.
DibPtr ConvertDibTo24Bit(const PackedDib* dib);

struct PaletteEntry {
  uint8_t peRed, peGreen, peBlue, peFlags;
};
// The logical palette made from the image's colour table (grey levels for
// images of more than 8 bits per pixel); empty on failure.
std::vector<PaletteEntry> CreateDibPalette(const PackedDib* dib, uint8_t flags);

// Sets the outermost ring of pixels to black (index 0 for palette images), in
// place; returns the row length.
int32_t ClearDibBorder(PackedDib* dib);

}  // namespace lentiva
