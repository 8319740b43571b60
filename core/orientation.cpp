// Exif orientation and quarter turns. The 24-bit loops walk the output rows
// and read the source through row pointers; packed depths go pixel by pixel.
#include "core/orientation.h"

#include <cstring>

#include "core/resample_support.h"

namespace lentiva {

namespace {

// A new image of the given size with the input's header (width, height and
// image size updated) and colour table, pixels zero.
DibPtr AllocateLike(const PackedDib* dib, int width, int height) {
  const BitmapInfoHeader* h = dib->Header();
  const int bits = h->biBitCount;
  const int64_t rowBytes = GetDibRowBytes(width, bits == 1 || bits == 4 || bits == 8 ? bits : 24);
  if (width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide || rowBytes == 0) return nullptr;
  const size_t head = size_t(GetDibBits(dib) - dib->Data());
  if (head > dib->BlockSize()) return nullptr;
  DibPtr out = PackedDib::Allocate(head + size_t(rowBytes) * size_t(height) + kDibSpareBytes, true);
  if (!out) return nullptr;
  std::memcpy(out->Data(), dib->Data(), head);
  BitmapInfoHeader* oh = out->Header();
  oh->biWidth = width;
  oh->biHeight = height;
  oh->biSizeImage = static_cast<uint32_t>(rowBytes * height);
  return out;
}

int GetIndex(const uint8_t* row, int x, int bits) {
  return bits == 8 ? row[x] : bits == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15 : (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void SetIndex(uint8_t* row, int x, int bits, int v) {
  if (bits == 8)
    row[x] = uint8_t(v);
  else if (bits == 4)
    row[x >> 1] |= uint8_t((v & 15) << ((x & 1) ? 0 : 4));
  else
    row[x >> 3] |= uint8_t((v & 1) << (7 - (x & 7)));
}

}  // namespace

DibPtr ApplyExifOrientation(const PackedDib* dib, int orientation) {
  if (!dib || orientation < 2 || orientation > 8 || GetDibBitCount(dib) != 24) return nullptr;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  const bool swap = orientation >= 5;
  const int w = swap ? H : W, h = swap ? W : H;
  DibPtr out = CreateDib(w, h, 24);
  if (!out) return nullptr;
  auto src = DibRows(dib);
  auto dst = DibRows(out.get());
  // Top-down output (x, y) takes top-down input (ix, iy); rows of the image
  // are bottom-up, so top-down row t is stored at H - 1 - t.
  for (int y = 0; y < h; ++y) {
    uint8_t* d = dst[size_t(h - 1 - y)];
    switch (orientation) {
      case 2:
      case 3:
      case 4: {
        const int iy = orientation == 2 ? y : H - 1 - y;
        const uint8_t* s = src[size_t(H - 1 - iy)];
        if (orientation == 4) {
          std::memcpy(d, s, size_t(W) * 3);
        } else {
          for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 3 * (W - 1 - x), 3);
        }
        break;
      }
      default: {
        // Transposed forms: output row y reads input column ix(y), rows by x.
        const int ix = (orientation == 5 || orientation == 6) ? y : W - 1 - y;
        const bool rowsReversed = orientation == 6 || orientation == 7;  // iy = H - 1 - x
        for (int x = 0; x < w; ++x) {
          const int iy = rowsReversed ? H - 1 - x : x;
          std::memcpy(d + 3 * x, src[size_t(H - 1 - iy)] + 3 * ix, 3);
        }
        break;
      }
    }
  }
  return out;
}

DibPtr RotateDib90(const PackedDib* dib, int direction) {
  if (!dib) return nullptr;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib), bits = GetDibBitCount(dib);
  DibPtr out = AllocateLike(dib, H, W);
  if (!out || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return out;
  const bool clockwise = direction == 1;
  auto src = DibRows(dib);
  auto dst = DibRows(out.get());
  const int w = H, h = W;
  // Top-down: clockwise output (x, y) takes input (y, H - 1 - x); counter-clockwise
  // input (W - 1 - y, x). In bottom-up rows: output row r is top-down y = h - 1 - r.
  for (int r = 0; r < h; ++r) {
    const int y = h - 1 - r;
    const int ix = clockwise ? y : W - 1 - y;
    uint8_t* d = dst[size_t(r)];
    if (bits == 24) {
      const int64_t off = 3 * int64_t(ix);
      if (clockwise) {
        // iy = H - 1 - x: bottom-up input row x.
        for (int x = 0; x < w; ++x, d += 3) std::memcpy(d, src[size_t(x)] + off, 3);
      } else {
        for (int x = 0; x < w; ++x, d += 3) std::memcpy(d, src[size_t(H - 1 - x)] + off, 3);
      }
    } else {
      for (int x = 0; x < w; ++x) {
        const int inputRow = clockwise ? x : H - 1 - x;
        const int v = GetIndex(src[size_t(inputRow)], ix, bits);
        if (v) SetIndex(d, x, bits, v);
      }
    }
  }
  return out;
}

}  // namespace lentiva
