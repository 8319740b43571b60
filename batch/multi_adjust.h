// The arithmetic of the multi-image adjustment dialog: how an image maps into
// the view (fitted or 1:1 with scrolling), the shift of each entry towards
// the first one's marked point, the mask of the common area, and the
// stepping through entries and test frames.
#pragma once

#include <array>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

struct AdjustMapping {
  bool fullSize = false;
  int scale = 10000;  // fitted view: image to view in 1/10000
  int marginX = 0, marginY = 0;
  int scrollX = 0, scrollY = 0;  // 1:1 view, limited
  int drawnWidth = 0, drawnHeight = 0;
};

// The mapping of a width x height image into a view; the scroll offsets are
// limited to what the image leaves outside the view.
AdjustMapping MapAdjustView(int imageWidth, int imageHeight, int viewWidth, int viewHeight, bool fullSize,
                            int scrollX, int scrollY);
struct ViewPoint {
  int x = 0, y = 0;
};
ViewPoint ImageToView(const AdjustMapping& m, int x, int y);
// The inverse, clamped to the image.
ViewPoint ViewToImage(const AdjustMapping& m, int x, int y, int imageWidth, int imageHeight);

// (x0 - xk, y0 - yk) when entry 0 and entry k both have a point (x above 0), else (0, 0).
ViewPoint EntryShift(const std::vector<std::array<int, 2>>& points, int k);
// The entry after a step of +1 or -1, wrapping at both ends.
int StepEntry(int index, int count, int step);
// Test frames: at most 500; the next one wraps over those prepared.
inline constexpr int kMaxAdjustTestImages = 500;
int TestImageCount(int entries);
int NextTestImage(int index, int prepared);

// The image moved by (dx, dy) on a black ground of the same size.
DibPtr ShiftDib(const PackedDib* image, int dx, int dy);
// Every pixel whose channels in `mask` add up to less than 7 becomes black in `target`.
void BlackenMaskedPixels(PackedDib* target, const PackedDib* mask);
// Every pixel white; the row size in bytes.
int FillDibWhite(PackedDib* image);

}  // namespace lentiva
