// The arithmetic of the view: where the three panes lie for a display mode,
// the scroll ranges and steps, the zoom steps and fits, the re-centring after
// a zoom, and the source position of a pane's image with the one-pixel shift
// that puts interlaced and checkerboard patterns on the right screen lines.
// Pure functions over device pixels; the widgets call them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "stereo/display_mode.h"

namespace lentiva {

struct PixelSize {
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// What the layout does with one pane.
enum class PanePlacement { Keep, Hide, Place };

struct PaneGeometry {
  PanePlacement placement = PanePlacement::Keep;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const PaneGeometry&) const = default;
};

// Panes 0 (composed image), 1 (left) and 2 (right) in a container of
// W x H, with margin g around each pane and the spacing nWcent (0 centred,
// 1 gathered at the middle, 2 pushed to the edges). `left` and `composed`
// are the sizes of the view images (empty when there is none).
std::array<PaneGeometry, 3> LayoutPanes(int mode, int W, int H, int g, int nWcent, PixelSize left,
                                        PixelSize composed);

// Panes shown in a mode: 3 with the eyes apart, 1 for a composed image.
inline int PaneCountOf(int mode) { return DisplayModeTraitsOf(mode).paneCount(); }
// The pane whose size and image define the scroll ranges.
inline int ReferencePaneOf(int mode) { return DisplayModeTraitsOf(mode).referencePane(); }

// What the container says in place of a view whose margins leave its panes
// no pixel (FitReferenceSize empty), with the margin in pixels.
std::string NoRoomForViewText(int margin);

// The image size the scroll bars cover: the composed image (one-pane modes)
// or the left image, or half the container less 2g + 2 without images.
PixelSize ScrollImageSize(int mode, int W, int H, int g, PixelSize left, PixelSize composed);

// 0 the image fits the pane, 1 only the width exceeds it, 2 only the height, 3 both.
int ViewOverflow(PixelSize pane, PixelSize image);
inline int MaxScroll(int imageSide, int paneSide) { return imageSide > paneSide ? imageSide - paneSide : 0; }

// Scroll-bar requests.
enum class ScrollRequest { LineBack, LineForward, PageBack, PageForward, ThumbPosition, Other };
// The new position for a request, limited to 0 .. maxScroll.
int ScrollPosition(ScrollRequest request, int current, int thumb, int maxScroll);

// Zoom commands of the frame.
namespace zoom_cmd {
constexpr int k100 = 2002, kFit = 2003, kIn = 2004, kOut = 2005;
constexpr int k50 = 2024, k75 = 2025, k150 = 2026, k200 = 2027;
constexpr int kRebuild = 2077, kHeightFit = 2174, kHeightFit2 = 2185, kWidthFit = 2186, kWidthFit2 = 2187;
constexpr int kSpacing = 2210, kResample = 2213;
}  // namespace zoom_cmd

// The zoom after a step or fixed-size command (2002, 2004, 2005, 2024-2027,
// 2077, 2210, 2213), with the snap of 91..109 to 100 where it applies; never
// below 1. Other ids give the zoom unchanged.
int SteppedZoom(int id, int zoom);

// The area the fit commands fill: the view's client size reduced per mode
// (two panes side by side, above each other, four quarters, or one).
PixelSize FitReferenceSize(int mode, int clientWidth, int clientHeight, int margin);

// Fits of an image of iw x ih into the reference W x H; none (nothing to do)
// when a side of either is 0 or negative. At least 1.
std::optional<int> FitZoom(PixelSize reference, PixelSize image);
std::optional<int> HeightFitZoom(PixelSize reference, PixelSize image);
std::optional<int> WidthFitZoom(PixelSize reference, PixelSize image);

// True when an eye of that size scaled to the zoom stays within the 65,535
// pixels an image side may have.
bool ZoomWithinImageLimits(int zoom, PixelSize eye);

// The scroll position that keeps the pane's centre on the same image point
// when the zoom changes; never negative.
int RecentredScroll(int scroll, int paneSide, int newZoom, int oldZoom);

// Screen parity of pane 0 from the screen position of its client origin
// (device pixels) and its image height.
struct ScreenParity {
  int rowFlag = 0;     // (sy + Hi) is odd
  int columnFlag = 0;  // sx is odd
};
ScreenParity ParityAt(int screenX, int screenY, int imageHeight);

struct PaneSourceInput {
  int mode = 0;
  int paneId = 0;
  PixelSize image;  // Wi x Hi
  PixelSize pane;   // pw x ph
  int scrollX = 0, scrollY = 0;
  int panorama = 0;
  ScreenParity parity;
};

// Where a pane draws its image: the image point at the pane's top-left
// corner (negative when a smaller image is centred), and the positions of the
// wrapped panorama copies (0: none).
struct PaneSource {
  int x = 0, y = 0;
  int x2 = 0, y2 = 0;
  bool operator==(const PaneSource&) const = default;
};
PaneSource ComputePaneSource(const PaneSourceInput& in);

}  // namespace lentiva
