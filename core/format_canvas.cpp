/*
 * Scales an eye into a box, centres it on a coloured canvas and merges two such canvases into a
 * red/cyan picture. BuildFormatPreview drives it: FormatEye runs for each eye with opposite
 * shifts, taking the size from FitIntoFormatBox and handing the resized image to PlaceDibOnCanvas.
 * A step that fails returns null, which the later steps pass on.
 */
#include "core/format_canvas.h"

#include "core/canvas.h"
#include "core/crop_resize.h"

namespace lentiva {

DibPtr PlaceDibOnCanvas(const PackedDib* image, int canvasWidth, int canvasHeight, int boxLeft, int boxTop,
                        int boxWidth, int boxHeight, int shift, uint32_t c) {
  if (!image || canvasWidth <= 0 || canvasHeight <= 0) return nullptr;
  DibPtr canvas = CreateDib(canvasWidth, canvasHeight, 24);
  if (!canvas) return nullptr;
  FillDib(canvas.get(), uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16));
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  // Computed in 64 bits so that extreme settings cannot overflow. An image 40 wide in a box of 100
  // at left 10 with shift 5 lands at 10 + 5 + 30 = 45; an image larger than the box gets a
  // negative margin.
  const int64_t x = int64_t(boxLeft) + shift + (int64_t(boxWidth) - w) / 2;
  const int64_t y = int64_t(boxTop) + (int64_t(boxHeight) - h) / 2;
  // A position this far out leaves the plain canvas as the result, and the casts to int below lose
  // nothing.
  if (x > kMaxDibSide || y > kMaxDibSide || x < -kMaxDibSide || y < -kMaxDibSide) return canvas;
  if (!DrawDibAt(canvas.get(), image, int(x), int(y))) return nullptr;
  return canvas;
}

DibPtr MergeRedCyanPreview(const PackedDib* first, const PackedDib* second) {
  if (!first || !second || GetDibBitCount(first) != 24 || GetDibBitCount(second) != 24) return nullptr;
  const int w = GetDibWidth(first), h = GetDibHeight(first);
  if (GetDibWidth(second) != w || GetDibHeight(second) != h) return nullptr;
  // Starting from the second image leaves only the red byte, the third of each pixel, to be
  // replaced.
  DibPtr out = DuplicateDib(second);
  if (!out) return nullptr;
  for (int y = 0; y < h; ++y) {
    const uint8_t* a = DibRow(first, y);
    uint8_t* d = DibRow(out.get(), y);
    for (int x = 0; x < w; ++x) d[3 * x + 2] = a[3 * x + 2];
  }
  return out;
}

void FitIntoFormatBox(int w, int h, int boxWidth, int boxHeight, int& fitWidth, int& fitHeight) {
  fitWidth = fitHeight = 0;
  if (w <= 0 || h <= 0 || boxWidth <= 0 || boxHeight <= 0) return;
  // Compares the aspects by cross-multiplying, without fractions. For 400 x 300 in a 200 x 100
  // box, 40000 < 60000, so the height limits and the size is 133 x 100.
  if (int64_t(boxHeight) * w < int64_t(boxWidth) * h) {
    fitWidth = int(int64_t(boxHeight) * w / h);
    fitHeight = boxHeight;
  } else {
    fitWidth = boxWidth;
    fitHeight = int(int64_t(boxWidth) * h / w);
  }
}

DibPtr FormatEye(const PackedDib* eye, const DecorationSettings& s, int shift, ProgressStop& progress) {
  if (!eye) return nullptr;
  int fw = 0, fh = 0;
  FitIntoFormatBox(GetDibWidth(eye), GetDibHeight(eye), s.formatBoxWidth, s.formatBoxHeight, fw, fh);
  // A very thin image can round to 0 on one side: 1000 x 1 in a 100 x 100 box gives height 0, and
  // so no result.
  if (fw <= 0 || fh <= 0 || fw > kMaxDibSide || fh > kMaxDibSide) return nullptr;
  DibPtr scaled = ResizeDib(eye, fw, fh, progress);
  if (!scaled) return nullptr;
  return PlaceDibOnCanvas(scaled.get(), s.formatCanvasWidth, s.formatCanvasHeight, s.formatBoxLeft, s.formatBoxTop,
                          s.formatBoxWidth, s.formatBoxHeight, shift, s.formatCanvasColor);
}

DibPtr BuildFormatPreview(const PackedDib* left, const PackedDib* right, const DecorationSettings& s,
                          ProgressStop& progress) {
  if (!right) return FormatEye(left, s, 0, progress);
  // The eyes move in opposite directions, so their distance changes by twice formatWindowShift.
  DibPtr l = FormatEye(left, s, s.formatWindowShift, progress);
  DibPtr r = FormatEye(right, s, -s.formatWindowShift, progress);
  return MergeRedCyanPreview(l.get(), r.get());
}

}  // namespace lentiva
