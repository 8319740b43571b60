// Checking and preparing the two eyes for a composer; result images.
#include "stereo/eye_area.h"

#include <cstring>

namespace lentiva {

bool EyePair::Prepare(const PackedDib* leftDib, const PackedDib* rightDib, const OverlapOrigins& o,
                      bool convertLowDepth) {
  if (!leftDib || !rightDib) return false;
  auto as24 = [&](const PackedDib* dib, DibPtr& copy) -> const PackedDib* {
    if (GetDibBitCount(dib) == 24) return dib;
    // Only depths of 8 bits or fewer are widened. A 16- or 32-bit eye is refused even with
    // convertLowDepth set.
    if (!convertLowDepth || GetDibBitCount(dib) > 8) return nullptr;
    copy = ConvertDibTo24Bit(dib);
    return copy.get();
  };
  // A converted eye is held in a member, because left and right keep pointing into its pixels
  // after this call.
  const PackedDib* l = as24(leftDib, leftCopy_);
  const PackedDib* r = as24(rightDib, rightCopy_);
  if (!l || !r) return false;
  eyeWidth = GetDibWidth(l);
  eyeHeight = GetDibHeight(l);
  if (GetDibWidth(r) != eyeWidth || GetDibHeight(r) != eyeHeight) return false;
  if (o.leftX < 0 || o.leftY < 0 || o.rightX < 0 || o.rightY < 0) return false;
  // Both origins come off the size, in 64 bits so that large ones cannot wrap: eyes 1000 wide with
  // leftX 0 and rightX 30 share 970 columns.
  const int64_t w = int64_t(eyeWidth) - o.rightX - o.leftX;
  const int64_t h = int64_t(eyeHeight) - o.rightY - o.leftY;
  if (w <= 0 || h <= 0) return false;
  W = int(w);
  H = int(h);
  left = AreaOf(l, o.leftX, o.leftY);
  right = AreaOf(r, o.rightX, o.rightY);
  return true;
}

// Each thread has its own pointer, returned by reference so that arming and disarming can swap it
// in place.
RowSink*& ArmedRowSink() {
  thread_local RowSink* sink = nullptr;
  return sink;
}

void WriteHeader24(BitmapInfoHeader* h, int width, int height) {
  std::memset(h, 0, sizeof *h);
  h->biSize = sizeof(BitmapInfoHeader);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = 24;
  h->biSizeImage = static_cast<uint32_t>(int64_t(height) * GetDibRowBytes(width, 24));
}

DibPtr NewImage24(int width, int height) {
  // A height of 0 passes, a width of 0 does not.
  if (width <= 0 || width > kMaxDibSide || height < 0 || height > kMaxDibSide) return nullptr;
  const int32_t rowBytes = GetDibRowBytes(width, 24);
  const size_t pixels = size_t(height) * size_t(rowBytes);
  DibPtr dib = PackedDib::Allocate(sizeof(BitmapInfoHeader) + pixels + kDibSpareBytes, false);
  if (!dib) return nullptr;
  WriteHeader24(dib->Header(), width, height);
  uint8_t* bits = GetDibBits(dib.get());
  // Rows are padded to four bytes: a width of 5 takes 15 bytes of pixels and 1 of padding.
  const int pad = rowBytes - 3 * width;
  if (pad)
    for (int y = 0; y < height; ++y) std::memset(bits + int64_t(y) * rowBytes + 3 * width, 0, pad);
  std::memset(bits + pixels, 0, kDibSpareBytes);
  return dib;
}

}  // namespace lentiva
