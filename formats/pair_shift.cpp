// Shifted copies and the common size of the pair.
#include "formats/pair_shift.h"

#include <algorithm>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "core/resample_support.h"

namespace lentiva {
namespace {

// The canvas size comes apart from the image so that one eye can be drawn in the other's frame.
// With offsetX 10 and offsetY 5 the image lands at (-10, 5): its first 10 columns fall outside and
// the top 5 rows stay black.
DibPtr DrawShifted(StatusSink& sink, const PackedDib* image, int width, int height, int offsetX, int offsetY) {
  DibPtr canvas = CreateDib(width, height, 24);
  if (!canvas) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  // Offsets far outside the canvas leave it black; int64 keeps -INT_MIN sane.
  const int64_t x = std::clamp<int64_t>(-int64_t(offsetX), -kMaxDibSide - 1, kMaxDibSide + 1);
  // The limit is one past the largest side, enough to push the whole image off the canvas.
  const int64_t y = std::clamp<int64_t>(offsetY, -kMaxDibSide - 1, kMaxDibSide + 1);
  if (!DrawDibAt(canvas.get(), image, int(x), int(y))) return nullptr;
  return canvas;
}

}  // namespace

DibPtr ShiftDib(StatusSink& sink, const PackedDib* image, int offsetX, int offsetY) {
  if (!image) return nullptr;
  return DrawShifted(sink, image, GetDibWidth(image), GetDibHeight(image), offsetX, offsetY);
}

int ShiftRightImageIntoLeftFrame(StatusSink& sink, StereoPair& pair, int offsetX, int offsetY) {
  const PackedDib* left = pair.left->image.get();
  const PackedDib* right = pair.right->image.get();
  if (!left || !right) return 0;
  DibPtr shifted = DrawShifted(sink, right, GetDibWidth(left), GetDibHeight(left), offsetX, offsetY);
  if (!shifted) return 0;
  // The old right image is the source of the drawing, so it is replaced only once the copy exists.
  pair.right->image = std::move(shifted);
  return 1;
}

int PadPairToCommonSize(StatusSink& sink, StereoPair& pair) {
  ImageSlot& L = *pair.left;
  ImageSlot& R = *pair.right;
  // A missing eye counts as success here, unlike in ShiftRightImageIntoLeftFrame.
  if (!L.image || !R.image) return 1;
  const int wl = GetDibWidth(L.image.get()), hl = GetDibHeight(L.image.get());
  const int wr = GetDibWidth(R.image.get()), hr = GetDibHeight(R.image.get());
  if (wl == wr && hl == hr) return 1;
  // Eyes of 800 x 600 and 640 x 700 both become 800 x 700.
  const int width = std::max(wl, wr), height = std::max(hl, hr);
  for (ImageSlot* slot : {&L, &R}) {
    DibPtr padded = CenterDibOnBlackCanvas(sink, slot->image.get(), width, height);
    // When the right copy fails, the left slot already holds its padded image.
    if (!padded) return 0;
    slot->image = std::move(padded);
  }
  return 1;
}

}  // namespace lentiva
