// The lenticular print: the views of a series interleaved column by column,
// so that under every lens of the sheet each view owns its own narrow strip
// of printer pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/packed_dib.h"

namespace lentiva {

// The sizes from the lens pitch P (lenses per inch), the printer's D (pixels
// per inch), the print width Wp (hundredths of an inch) and the first view's
// size: W = D x Wp / 100, H = W x h0 / w0, L = P x W / D lenses.
struct LenticularGeometry {
  int64_t width = 0, height = 0, lenses = 0;
  int64_t subColumnsPerLens = 0;  // D / P
};
LenticularGeometry ComputeLenticularGeometry(int lpi, int dpi, int printWidth, int64_t firstWidth,
                                             int64_t firstHeight);
// False when a side is below 1 or above 65,535 pixels.
bool LenticularGeometryUsable(const LenticularGeometry& g);
// The sub-columns [first, end) of view v among n.
std::pair<int64_t, int64_t> LenticularSubColumns(int lpi, int dpi, int viewCount, int view);

// Pixel (j, y) of the view goes to pixel (i + j x D / P, y); columns past the
// image's right edge are left out. Nothing unless both are 24 bits.
void CopyLenticularColumns(PackedDib* lenticular, const PackedDib* view, int subColumn, int lpi, int dpi);

struct LenticularBuild {
  DibPtr image;             // none when the first view could not be made
  std::string stoppedAt;    // the file that stopped the build, empty when all were placed
  int placed = 0;           // views placed
};
// Builds the image from folder + each name, in order. `title` hears
// "Making... v/N" before each view.
LenticularBuild BuildLenticularImage(const std::string& folder, const std::vector<std::string>& names, int lpi,
                                     int dpi, int printWidth,
                                     const std::function<void(const std::string&)>& title = {});

}  // namespace lentiva
