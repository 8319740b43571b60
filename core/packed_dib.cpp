// Allocation, geometry accessors, copy, conversion to 24 bits, palette and
// border clearing of PackedDib images.
#include "core/packed_dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/block_recycling.h"
#include "core/out_of_memory.h"

namespace lentiva {

// Hands back the capacity that TakeBlock reported, not the size that was asked for, so the two
// calls agree on the block.
void PackedDib::FreeBlock::operator()(uint8_t* p) const { GiveBackBlock(p, capacity); }

DibPtr PackedDib::Allocate(size_t size, bool zeroFill) {
  // At least a whole header, so that the accessors never read past the block.
  size = std::max(size, sizeof(BitmapInfoHeader));
  // TakeBlock fills this in; it travels with the block in its deleter.
  size_t capacity = 0;
  uint8_t* memory = static_cast<uint8_t*>(TakeBlock(size, capacity));
  if (!memory) {
    NoteOutOfMemory();
    return nullptr;
  }
  // The block gets an owner before the object is created, so if that second allocation fails the
  // memory is still given back on return.
  Block block(memory, FreeBlock{capacity});
  // Without zeroFill the contents are unspecified, and the caller must write each byte it later
  // reads.
  if (zeroFill) std::memset(memory, 0, size);
  DibPtr dib(new (std::nothrow) PackedDib(std::move(block), size));
  if (!dib) NoteOutOfMemory();
  return dib;
}

namespace {
// One flag per thread, so a failure in one thread is not reported to a caller in another.
thread_local bool outOfMemory = false;
}  // namespace

void NoteOutOfMemory() { outOfMemory = true; }
// Reads and clears in one step. Calling it before the work drops an old note; calling it
// afterwards tells whether this work ran out.
bool TakeOutOfMemory() { return std::exchange(outOfMemory, false); }

// Rows are padded to a multiple of four bytes: 5 pixels of 24 bits need 15 bytes and take 16, and
// 33 pixels of 1 bit take 8. The sum is done in 64 bits, and 0 stands for a depth not listed, a
// width that is not positive or a row too long for the return type. Callers test for that 0.
int32_t GetDibRowBytes(int width, int bitCount) {
  int64_t w = width;
  int64_t bytes = 0;
  switch (bitCount) {
    case 1: bytes = ((w + 31) / 32) * 4; break;
    case 4: bytes = ((w + 7) / 8) * 4; break;
    case 8: bytes = ((w + 3) / 4) * 4; break;
    case 24: bytes = ((3 * w + 3) / 4) * 4; break;
    default: return 0;
  }
  return bytes > 0 && bytes <= INT32_MAX ? static_cast<int32_t>(bytes) : 0;
}

// Any depth above 8 becomes 24, and depths such as 2 fail through a row size of 0. A height of 0
// is allowed and gives a header and colour table without rows.
DibPtr CreateDib(int width, int height, int bitCount) {
  if (bitCount > 8) bitCount = 24;
  if (width <= 0 || width > kMaxDibSide || height < 0 || height > kMaxDibSide) return nullptr;
  int32_t rowBytes = GetDibRowBytes(width, bitCount);
  if (rowBytes == 0) return nullptr;
  uint32_t colors = bitCount <= 8 ? (1u << bitCount) : 0;
  size_t total = sizeof(BitmapInfoHeader) + colors * sizeof(RgbQuad) + size_t(height) * size_t(rowBytes) + kDibSpareBytes;
  // The zero fill matters beyond black pixels: it leaves biClrUsed at 0, from which
  // GetDibColorCount derives the full table size. ConvertDibTo24Bit also relies on it for pixels
  // it leaves unset.
  DibPtr dib = PackedDib::Allocate(total, true);
  if (!dib) return nullptr;
  BitmapInfoHeader* h = dib->Header();
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<uint16_t>(bitCount);
  h->biCompression = 0;
  h->biSizeImage = static_cast<uint32_t>(int64_t(height) * rowBytes);
  return dib;
}

uint32_t GetDibHeaderSize(const PackedDib* dib) { return dib ? dib->Header()->biSize : 0; }
uint16_t GetDibWidth(const PackedDib* dib) { return dib ? static_cast<uint16_t>(dib->Header()->biWidth) : 0; }
uint16_t GetDibHeight(const PackedDib* dib) { return dib ? static_cast<uint16_t>(dib->Header()->biHeight) : 0; }
uint16_t GetDibBitCount(const PackedDib* dib) { return dib ? dib->Header()->biBitCount : 0; }

uint32_t GetDibColorCount(const PackedDib* dib) {
  if (!dib) return 0;
  const BitmapInfoHeader* h = dib->Header();
  // biClrUsed ends at byte 36 of the header, so a shorter header does not contain it. A count
  // given there also applies above 8 bits, where GetDibBits has to step over the table.
  if (h->biSize >= 36 && h->biClrUsed != 0) return h->biClrUsed;
  return h->biBitCount <= 8 ? (1u << h->biBitCount) : 0;
}

const RgbQuad* GetDibColorTable(const PackedDib* dib) {
  return dib ? reinterpret_cast<const RgbQuad*>(dib->Data() + dib->Header()->biSize) : nullptr;
}
RgbQuad* GetDibColorTable(PackedDib* dib) {
  return const_cast<RgbQuad*>(GetDibColorTable(static_cast<const PackedDib*>(dib)));
}

const uint8_t* GetDibBits(const PackedDib* dib) {
  if (!dib) return nullptr;
  return dib->Data() + dib->Header()->biSize + size_t(4) * GetDibColorCount(dib);
}
uint8_t* GetDibBits(PackedDib* dib) { return const_cast<uint8_t*>(GetDibBits(static_cast<const PackedDib*>(dib))); }

int64_t GetDibTotalSize(const PackedDib* dib) {
  if (!dib) return 0;
  return int64_t(dib->Header()->biSize) + 4 * int64_t(GetDibColorCount(dib)) +
         int64_t(GetDibHeight(dib)) * GetDibRowBytes(GetDibWidth(dib), GetDibBitCount(dib));
}

DibPtr DuplicateDib(const PackedDib* dib) {
  if (!dib) return nullptr;
  int64_t total = GetDibTotalSize(dib);
  // The size comes from header fields, so it is held against the real block before the copy reads
  // that many bytes.
  if (total <= 0 || size_t(total) > dib->BlockSize()) return nullptr;
  DibPtr copy = PackedDib::Allocate(size_t(total), false);
  if (!copy) return nullptr;
  std::memcpy(copy->Data(), dib->Data(), size_t(total));
  return copy;
}

namespace {

// Bit layout of one 16- or 32-bit pixel channel.
struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // Finds the lowest set bit and the length of the run above it: 0x03E0 gives shift 5 and 5 bits.
  // A mask of 0 must leave first, since the search for a set bit would not end.
  explicit ChannelMask(uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (shift + bits < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  uint8_t Expand(uint32_t pixel) const {
    if (!bits) return 0;
    uint32_t v = (pixel & mask) >> shift;
    // Wide channels keep their top eight bits, so 1023 of 10 bits becomes 255. Narrow ones are
    // stretched so that their maximum reaches 255: of 5 bits, 31 gives 255 and 16 gives 131.
    if (bits >= 8) return uint8_t(v >> (bits - 8));
    return uint8_t(v * 255 / ((1u << bits) - 1));
  }
};

constexpr uint32_t kBiRgb = 0, kBiBitfields = 3;

}  // namespace

// Works in two stages: first it derives the pixel offset, row size and colour table or masks from
// the header and checks them against the block, then it converts row by row in the stored order. A
// null result covers 24-bit input as well as unsupported forms, so callers check the depth first.
DibPtr ConvertDibTo24Bit(const PackedDib* dib) {
  if (!dib) return nullptr;
  const BitmapInfoHeader* h = dib->Header();
  const int bits = h->biBitCount;
  if (bits == 24 || h->biSize < sizeof(BitmapInfoHeader)) return nullptr;
  const int width = GetDibWidth(dib), height = GetDibHeight(dib);
  if (width == 0) return nullptr;

  // Source layout: palette images and the 16/32-bit forms that screens draw.
  size_t bitsOffset = h->biSize;
  int64_t srcRow = 0;
  uint32_t colors = 0;
  uint32_t masks[3] = {0, 0, 0};
  if (bits == 1 || bits == 4 || bits == 8) {
    if (h->biCompression != kBiRgb) return nullptr;
    colors = GetDibColorCount(dib);
    bitsOffset += size_t(4) * colors;
    srcRow = GetDibRowBytes(width, bits);
  } else if (bits == 16 || bits == 32) {
    if (h->biCompression == kBiBitfields) {
      // Headers of 52 bytes or more hold the masks inside, at byte 40; with shorter ones the masks
      // follow the header and push the pixels back by 12 bytes.
      const uint8_t* m = dib->Data() + (h->biSize >= 52 ? 40 : h->biSize);
      if (h->biSize < 52) bitsOffset += 12;
      // Has to come before the masks are read; in both layouts they end at or before bitsOffset.
      if (bitsOffset > dib->BlockSize()) return nullptr;
      for (int i = 0; i < 3; ++i) masks[i] = ReadLe32(m + 4 * i);
    } else if (h->biCompression == kBiRgb) {
      if (bits == 16) {
        // Without masks, 16-bit pixels hold five bits per channel with red highest, and the top
        // bit is ignored.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
      } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
      }
    } else {
      return nullptr;
    }
    // Even direct-colour images may carry a colour table, which lies between the masks and the
    // pixels.
    if (h->biClrUsed && h->biSize >= 36) bitsOffset += size_t(4) * h->biClrUsed;
    srcRow = ((int64_t(width) * bits + 31) / 32) * 4;
  } else {
    return nullptr;
  }
  // This one check covers the table and all rows, so the loops below read without further tests.
  // Skipping it would let a short block be read past its end.
  if (bitsOffset + uint64_t(srcRow) * height > dib->BlockSize()) return nullptr;

  DibPtr out = CreateDib(width, height, 24);
  if (!out) return nullptr;
  const uint8_t* src = dib->Data() + bitsOffset;
  const RgbQuad* table = reinterpret_cast<const RgbQuad*>(dib->Data() + h->biSize);
  const ChannelMask r(masks[0]), g(masks[1]), b(masks[2]);
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + y * srcRow;
    uint8_t* d = DibRow(out.get(), y);
    for (int x = 0; x < width; ++x, d += 3) {
      if (bits <= 8) {
        uint32_t index;
        if (bits == 8)
          index = s[x];
        else if (bits == 4)
          index = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
        else
          index = (s[x >> 3] >> (7 - (x & 7))) & 1;
        // A table may have fewer entries than the depth can address; an index past it leaves the
        // pixel black from CreateDib's zero fill.
        if (index < colors) {
          d[0] = table[index].rgbBlue;
          d[1] = table[index].rgbGreen;
          d[2] = table[index].rgbRed;
        }
      } else {
        uint32_t pixel = bits == 16 ? ReadLe16(s + 2 * x) : ReadLe32(s + 4 * x);
        d[0] = b.Expand(pixel);
        d[1] = g.Expand(pixel);
        d[2] = r.Expand(pixel);
      }
    }
  }
  return out;
}

// Up to 8 bits the entries come from the image's own table; deeper images get a grey ramp from
// black to white instead. With 224 entries, number 100 gets 100 * 255 / 223 = 114 and the last
// gets 255.
std::vector<PaletteEntry> CreateDibPalette(const PackedDib* dib, uint8_t flags) {
  std::vector<PaletteEntry> palette;
  if (!dib) return palette;
  const uint8_t* data = dib->Data();
  const uint32_t headerSize = GetDibHeaderSize(dib);
  int bits;
  uint32_t count;
  size_t entrySize;
  if (headerSize == sizeof(BitmapCoreHeader)) {
    // The core header is 12 bytes long with 16-bit sides, so its depth sits at byte 10, and its
    // table entries have no fourth byte.
    bits = ReadLe16(data + 10);
    count = bits <= 8 ? (1u << bits) : 224;
    entrySize = 3;
  } else {
    bits = GetDibBitCount(dib);
    const BitmapInfoHeader* h = dib->Header();
    count = (h->biSize >= 36 && h->biClrUsed) ? h->biClrUsed : (bits > 8 ? 224 : (1u << bits));
    entrySize = 4;
  }
  if (count > 256 && bits <= 8) count = 256;
  palette.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    PaletteEntry& e = palette[i];
    e.peFlags = flags;
    if (bits <= 8) {
      size_t at = headerSize + i * entrySize;
      // Stops where the table would leave the block. The palette keeps its length, but the entries
      // after this one receive neither colour nor flags.
      if (at + 3 > dib->BlockSize()) break;
      e.peBlue = data[at], e.peGreen = data[at + 1], e.peRed = data[at + 2];
    } else {
      uint8_t grey = uint8_t(count > 1 ? i * 255 / (count - 1) : 0);
      e.peRed = e.peGreen = e.peBlue = grey;
    }
  }
  return palette;
}

// Sets the outermost pixels to 0, which is black at 24 bits and colour index 0 in palette images.
// It changes the image in place and returns its row size, or 0 for null and for depths
// GetDibRowBytes does not know.
int32_t ClearDibBorder(PackedDib* dib) {
  if (!dib) return 0;
  const int width = GetDibWidth(dib), height = GetDibHeight(dib), bits = GetDibBitCount(dib);
  const int32_t rowBytes = GetDibRowBytes(width, bits);
  // With no rows, height - 1 would address a row before the pixels.
  if (rowBytes == 0 || height == 0) return rowBytes;
  auto clear = [&](int x, int y) {
    uint8_t* row = GetDibBits(dib) + int64_t(y) * rowBytes;
    switch (bits) {
      case 24: std::memset(row + 3 * x, 0, 3); break;
      case 8: row[x] = 0; break;
      // Clears one half of the byte and keeps the neighbour: x = 5 is the low half of byte 2, so
      // the mask is 0xF0.
      case 4: row[x >> 1] &= (x & 1) ? 0xF0 : 0x0F; break;
      // The leftmost pixel is the highest bit: x = 5 clears 0x80 >> 5 = 0x04.
      case 1: row[x >> 3] &= uint8_t(~(0x80 >> (x & 7))); break;
    }
  };
  for (int x = 0; x < width; ++x) {
    clear(x, 0);
    clear(x, height - 1);
  }
  // The corners are cleared a second time here, which changes nothing.
  for (int y = 0; y < height; ++y) {
    clear(0, y);
    clear(width - 1, y);
  }
  return rowBytes;
}

}  // namespace lentiva
