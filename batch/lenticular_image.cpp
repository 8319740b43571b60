#include "batch/lenticular_image.h"

#include <algorithm>
#include <cstring>

#include "batch/batch_start.h"
#include "core/crop_resize.h"
#include "core/path_utils.h"
#include "formats/image_slot.h"
#include "formats/slot_loader.h"
#include "shell/state/codec_params.h"
#include "stereo/stereo_output.h"

namespace lentiva {

LenticularGeometry ComputeLenticularGeometry(int lpi, int dpi, int printWidth, int64_t firstWidth,
                                             int64_t firstHeight) {
  LenticularGeometry g;
  if (lpi <= 0 || dpi <= 0 || printWidth <= 0 || firstWidth <= 0) return g;
  g.width = int64_t(dpi) * printWidth / 100;
  g.height = g.width * firstHeight / firstWidth;
  g.lenses = int64_t(lpi) * g.width / dpi;
  g.subColumnsPerLens = dpi / lpi;
  return g;
}

bool LenticularGeometryUsable(const LenticularGeometry& g) {
  auto side = [](int64_t v) { return v >= 1 && v <= 65535; };
  return side(g.width) && side(g.height) && side(g.lenses);
}

std::pair<int64_t, int64_t> LenticularSubColumns(int lpi, int dpi, int viewCount, int view) {
  if (lpi <= 0 || viewCount <= 0) return {0, 0};
  const int64_t unit = int64_t(lpi) * viewCount;
  return {int64_t(dpi) * view / unit, int64_t(dpi) * (view + 1) / unit};
}

void CopyLenticularColumns(PackedDib* lenticular, const PackedDib* view, int subColumn, int lpi, int dpi) {
  if (!lenticular || !view || lpi <= 0 || GetDibBitCount(lenticular) != 24 || GetDibBitCount(view) != 24) return;
  const int64_t outWidth = GetDibWidth(lenticular), viewWidth = GetDibWidth(view);
  const int rows = std::min(GetDibHeight(lenticular), GetDibHeight(view));
  const int64_t outRow = GetDibRowBytes(int(outWidth), 24), viewRow = GetDibRowBytes(int(viewWidth), 24);
  uint8_t* out = GetDibBits(lenticular);
  const uint8_t* in = GetDibBits(view);
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = out + y * outRow;
    const uint8_t* src = in + y * viewRow;
    for (int64_t j = 0; j < viewWidth; ++j) {
      const int64_t x = subColumn + j * dpi / lpi;
      if (x < 0 || x >= outWidth) continue;
      std::memcpy(dst + 3 * x, src + 3 * j, 3);
    }
  }
}

LenticularBuild BuildLenticularImage(const std::string& folder, const std::vector<std::string>& names, int lpi,
                                     int dpi, int printWidth, const std::function<void(const std::string&)>& title) {
  LenticularBuild build;
  const int n = int(names.size());
  LenticularGeometry g;
  for (int v = 0; v < n; ++v) {
    if (title) title(FormatText("Making... %d/%d", v + 1, n));
    const std::string path = JoinPath(folder, names[size_t(v)]);
    ImageSlot slot;
    if (!LoadImageIntoSlot(path, slot, DecodeOptionsOf(shell(), UiProgress())) || !slot.image) {
      build.stoppedAt = path;
      break;
    }
    if (v == 0) {
      DibPtr copy = DuplicateDib24(slot.image.get());
      if (copy) g = ComputeLenticularGeometry(lpi, dpi, printWidth, GetDibWidth(copy.get()), GetDibHeight(copy.get()));
      // View 0 over the whole width shows where no view claims a sub-column.
      if (copy && LenticularGeometryUsable(g))
        build.image = ResizeDib(copy.get(), int(g.width), int(g.height), UiProgress());
      if (!build.image) {
        build.stoppedAt = path;
        break;
      }
    }
    DibPtr view = ResizeDib(slot.image.get(), int(g.lenses), int(g.height), UiProgress());
    if (!view) {
      build.stoppedAt = path;
      break;
    }
    const auto [first, end] = LenticularSubColumns(lpi, dpi, n, v);
    for (int64_t i = first; i < end; ++i) CopyLenticularColumns(build.image.get(), view.get(), int(i), lpi, dpi);
    ++build.placed;
  }
  return build;
}

}  // namespace lentiva
