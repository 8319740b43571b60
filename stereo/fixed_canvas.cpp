// The viewer panel, the phone viewer image, the viewer sheet and the 640 x 480 fit.
#include "stereo/fixed_canvas.h"

#include <algorithm>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "core/filters.h"

namespace lentiva {

// A null image is skipped and its place keeps the background; the result is still 1. Where the two
// overlap, the second covers the first.
int PlacePairOnCanvas(PackedDib* canvas, const PackedDib* first, int x1, int y1, const PackedDib* second, int x2,
                      int y2, int blackBackground) {
  if (!canvas || GetDibBitCount(canvas) != 24) return 0;
  if (blackBackground == 1) {
    FillDib(canvas, 0, 0, 0);
  } else {
    FillDib(canvas, 255, 255, 255);
    const int w = GetDibWidth(canvas), h = GetDibHeight(canvas);
    for (int y = 0; y < h; ++y) {
      uint8_t* row = DibRow(canvas, y);
      if (y == 0 || y == h - 1) {
        std::fill(row, row + 3 * int64_t(w), uint8_t(0));
      } else {
        std::fill(row, row + 3, uint8_t(0));
        std::fill(row + 3 * int64_t(w - 1), row + 3 * int64_t(w), uint8_t(0));
      }
    }
  }
  if (first) DrawDibAt(canvas, first, x1, y1);
  if (second) DrawDibAt(canvas, second, x2, y2);
  return 1;
}

namespace {

// The crop, scaled to the size; the crop itself when scaling fails.
DibPtr CropAndScale(StatusSink& sink, const PackedDib* dib, int left, int top, int right, int bottom, int width,
                    int height, ProgressStop& progress) {
  DibPtr crop = CropDib(sink, dib, left, top, right, bottom);
  if (!crop) return nullptr;
  DibPtr scaled = ResizeDib(crop.get(), width, height, progress);
  // Since the canvas draws without scaling, a crop returned here appears at its own size from the
  // same corner.
  return scaled ? std::move(scaled) : std::move(crop);
}

}  // namespace

DibPtr ComposeViewerPanel(StatusSink& sink, const PackedDib* sideBySide, ProgressStop& progress) {
  if (!sideBySide) return nullptr;
  const int w = GetDibWidth(sideBySide), h = GetDibHeight(sideBySide), e = w / 2;
  if (e == 0 || h == 0) return nullptr;
  int left, top, cropW, cropH;
  // The quotient is the height a half would have at a width of 1080. A 1920 x 1080 half gives 607,
  // so the strip is 1166400 / 808 = 1443 wide and starts at column 238.
  if (int64_t(h) * 1080 / e < 809) {
    // Wide halves: a centred strip of the full height, never wider than the
    // half (just below the threshold it would reach into the other eye).
    cropW = int(std::min<int64_t>(int64_t(h) * 1080 / 808, e));
    cropH = h;
    left = (e - cropW) / 2;
    top = 0;
  } else {
    // Tall halves: a centred band of the full half width.
    cropW = e;
    // A 1000 x 1000 half gives 1080 above, so it keeps its width and a band 748 rows high,
    // starting at row 126.
    cropH = int(int64_t(e) * 808 / 1080);
    left = 0;
    top = (h - cropH) / 2;
  }
  // The right half uses the same crop moved by e, so both eyes keep matching framing. With an odd
  // width the last column is in neither half.
  DibPtr l = CropAndScale(sink, sideBySide, left, top, left + cropW, top + cropH, 1080, 808, progress);
  DibPtr r = CropAndScale(sink, sideBySide, e + left, top, e + left + cropW, top + cropH, 1080, 808, progress);
  DibPtr canvas = CreateDib(3052, 860, 24);
  if (!canvas) return nullptr;
  PlacePairOnCanvas(canvas.get(), l.get(), 352, 26, r.get(), 1620, 26, 0);
  return canvas;
}

DibPtr ComposePairOn960x640(StatusSink& sink, const PackedDib* sideBySide, ProgressStop& progress) {
  if (!sideBySide) return nullptr;
  const int w = GetDibWidth(sideBySide), h = GetDibHeight(sideBySide), d = w / 2;
  if (d == 0 || h == 0) return nullptr;
  int boxW, boxH;
  // The box is limited by its height when a width of 452 would make it 640 or taller. A 1000 x
  // 2000 half gives 904, so it becomes 320 x 640 and f is 66.
  if (int64_t(h) * 452 / d > 639) {
    boxW = int(int64_t(d) * 640 / h);
    boxH = 640;
  } else {
    boxW = 452;
    boxH = int(int64_t(h) * 452 / d);
  }
  DibPtr l = CropAndScale(sink, sideBySide, 0, 0, d, h, boxW, boxH, progress);
  DibPtr r = CropAndScale(sink, sideBySide, d, 0, 2 * d, h, boxW, boxH, progress);
  DibPtr canvas = CreateDib(960, 640, 24);
  if (!canvas) return nullptr;
  const int f = (452 - boxW) / 2, g = (640 - boxH) / 2;
  // The second box starts at 508 = 960 - 452, so it ends at the right edge, 56 columns after the
  // first.
  PlacePairOnCanvas(canvas.get(), l.get(), f, g, r.get(), f + 508, g, 1);
  return canvas;
}

DibPtr ComposeViewerSheet(const PackedDib* firstPanel, const PackedDib* secondPanel) {
  DibPtr canvas = CreateDib(3600, 2400, 24);
  if (!canvas) return nullptr;
  // Panels 860 high meet exactly, as 340 + 860 = 1200, and leave 340 rows black above and below.
  PlacePairOnCanvas(canvas.get(), firstPanel, 0, 340, secondPanel, 0, 1200, 1);
  return canvas;
}

DibPtr FitDibTo640x480(DibPtr dib, int n3dswaku, ProgressStop& progress) {
  if (!dib) return nullptr;
  const int W = GetDibWidth(dib.get()), H = GetDibHeight(dib.get()), b = kFixedCanvasBorder.Hold(n3dswaku);
  if (W == 0 || H == 0) return nullptr;
  // Height is filled first, and width takes over when the result is too wide. With a border of 10,
  // a 1000 x 500 image gives 920 x 460, then 620 x 310. A border of 240 makes both 0, which the
  // test below turns into no image.
  int64_t height = 480 - 2 * b, width = int64_t(W) * (480 - 2 * b) / H;
  if (width >= 640 - 2 * b) {
    width = 640 - 2 * b;
    height = int64_t(H) * (640 - 2 * b) / W;
  }
  if (width <= 0 || height <= 0) return nullptr;
  DibPtr resized = ResizeDib(dib.get(), int(width), int(height), progress);
  // Each stage is freed once the next exists, so the source and the sharpened copy are not held
  // together.
  dib.reset();
  if (!resized) return nullptr;
  DibPtr sharpened = SharpenDib(resized.get(), 10, progress);
  resized.reset();
  if (!sharpened) return nullptr;
  return CenterDibOnCanvas(sharpened.get(), 640, 480, 1, 0, 0);
}

}  // namespace lentiva
