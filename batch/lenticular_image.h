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
#include "core/progress.h"

namespace lentiva {

// The largest print that is built: as many pixels as the program's JPEG
// reader opens again (16,384 x 16,384, 768 MB at 24 bits), so that a print
// once saved can be opened, and no setting can ask for gigabytes.
inline constexpr int64_t kMaxLenticularPixels = int64_t(1) << 28;
// Each of the three settings (LPI, DPI, width in 1/100 inch) is 1 to this.
inline constexpr int kMaxLenticularSetting = kMaxDibSide;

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

// The memory the build holds at once: the print, a view resized to the
// lenses, and the first view read with its copy (w0 x h0).
int64_t LenticularBuildBytes(const LenticularGeometry& g, int64_t firstWidth, int64_t firstHeight);

// What the settings alone refuse, before any view is read: a setting outside
// 1 to 65,535, a print width of no point or of more than 65,535 points, less
// than one lens. The user's text naming the setting or the width asked and
// the limit; empty when the settings can make a print.
std::string LenticularSettingsRefusal(int lpi, int dpi, int printWidth);
// What the first view's size refuses, before the print is made: a side
// outside 1 to 65,535, more than kMaxLenticularPixels, more than
// `memoryLimit` bytes held (LenticularBuildBytes). The text names the size
// asked and the limit; empty when the print can be built.
std::string LenticularSizeRefusal(const LenticularGeometry& g, int64_t firstWidth, int64_t firstHeight,
                                  int64_t memoryLimit);

// Pixel (j, y) of the view goes to pixel (i + j x D / P, y); columns past the
// image's right edge are left out. Nothing unless both are 24 bits.
void CopyLenticularColumns(PackedDib* lenticular, const PackedDib* view, int subColumn, int lpi, int dpi);

// How a build ended.
enum class LenticularEnd {
  Built,        // every view placed
  TooLarge,     // refused at the first view's size: nothing was made
  Unreadable,   // a view could not be read: the views before it stay placed
  OutOfMemory,  // memory ran out: no print
  Stopped,      // the user stopped it: no print
};

struct LenticularBuild {
  DibPtr image;  // the print: when Built, or Unreadable past the first view
  LenticularEnd end = LenticularEnd::Built;
  std::string reason;     // what the user is told, when not Built
  std::string stoppedAt;  // the file of the view under way when not Built
  int placed = 0;         // views placed
};

// Builds the print from folder + each name, in order, on the calling thread.
// `progress` hears the reading and resizing and is asked between the steps
// (and inside a resize) whether to stop; `step` hears each view (its index
// and path) before it is read. `memoryLimit` is the most the build may hold.
LenticularBuild BuildLenticularImage(const std::string& folder, const std::vector<std::string>& names, int lpi,
                                     int dpi, int printWidth, int64_t memoryLimit, ProgressStop& progress,
                                     const std::function<void(int view, const std::string& path)>& step = {});

}  // namespace lentiva
