/*
 * Does the arithmetic of the view without touching a widget: pane rectangles for a mode, scroll
 * ranges and steps, zoom factors, and the first image pixel each pane shows. Layout and zoom
 * fitting share the same halves and margins, so an image fitted to the reference size fills its
 * pane. Products that could exceed an int are computed in 64 bits and limited on the way back.
 * Integer division truncates throughout, and several rules below depend on it.
 */
#include "shell/view/view_layout.h"

#include <algorithm>

namespace lentiva {
namespace {

// Margins wider than the area give a negative size, which is cut to 0 so that the pane simply has
// no area.
PaneGeometry Place(int x, int y, int w, int h) {
  return {PanePlacement::Place, x, y, std::max(w, 0), std::max(h, 0)};
}
constexpr PaneGeometry kHidden{PanePlacement::Hide, 0, 0, 0, 0};
constexpr PaneGeometry kKeep{};

int Clamp1(int64_t zoom) { return zoom < 1 ? 1 : zoom > INT32_MAX ? INT32_MAX : int(zoom); }

// Where the two eyes of `extent` pixels start along the axis that a two-pane
// layout splits in halves of `total`, by the spacing choice: 1 together in the
// middle, 2 at the outer edges, otherwise each centred in its half.
void SplitPositions(int total, int extent, int g, int nWcent, int& first, int& second) {
  // With total 1000, extent 300 and g 10, choice 1 starts the eyes at 190 and 510, choice 2 at 10
  // and 690, and the default at 100 and 600.
  switch (nWcent) {
    case 1: first = total / 2 - g - extent, second = total / 2 + g; break;
    case 2: first = g, second = total - g - extent; break;
    default:
      first = g + (total / 2 - 2 * g - extent) / 2;
      second = total / 2 + g + (total / 2 - 2 * g - extent) / 2;
  }
}

}  // namespace

std::array<PaneGeometry, 3> LayoutPanes(int mode, int W, int H, int g, int nWcent, PixelSize left,
                                        PixelSize composed) {
  std::array<PaneGeometry, 3> p{kKeep, kKeep, kKeep};
  const bool hasLeft = !left.empty();
  const PaneLayout layout = DisplayModeTraitsOf(mode).layout;
  if (layout == PaneLayout::PairAndBlend) {
    // Without a left image all three entries stay Keep, so the panes remain where they were.
    if (!hasLeft) return p;
    int w = std::min(W / 2 - 2 * g, left.width), h = std::min(H / 2 - 2 * g, left.height);
    int x0 = W / 2 - w / 2 - g;
    switch (nWcent) {
      case 1:
        p[1] = Place(W / 2 - g - w, H / 2 - g - h, w, h);
        p[2] = Place(W / 2 + g, H / 2 - g - h, w, h);
        p[0] = Place(x0, H / 2 + g, w, h);
        break;
      case 2:
        p[1] = Place(g, g, w, h);
        p[2] = Place(W - g - w, g, w, h);
        p[0] = Place(x0, H - g - h, w, h);
        break;
      default: {
        int dx = (W / 2 - 2 * g - w) / 2, dy = (H / 2 - 2 * g - h) / 2;
        p[1] = Place(g + dx, g + dy, w, h);
        p[2] = Place(W / 2 + g + dx, g + dy, w, h);
        p[0] = Place(x0, H / 2 + g + dy, w, h);
      }
    }
    return p;
  }
  if (layout == PaneLayout::SideBySidePair) {
    p[0] = kHidden;
    // Unlike the other pair layouts, this one still places its panes when there is no image, each
    // filling its half less the margins.
    if (!hasLeft) {
      p[1] = Place(g, g, W / 2 - 2 * g, H - 2 * g);
      p[2] = Place(W / 2 + g, g, W / 2 - 2 * g, H - 2 * g);
      return p;
    }
    int w = std::min(W / 2 - 2 * g, left.width), h = std::min(H - 2 * g, left.height);
    int y = g + (H - 2 * g - h) / 2;
    int x1, x2;
    SplitPositions(W, w, g, nWcent, x1, x2);
    p[1] = Place(x1, y, w, h);
    p[2] = Place(x2, y, w, h);
    return p;
  }
  if (layout == PaneLayout::AboveBelowPair) {
    p[0] = kHidden;
    if (!hasLeft) return p;
    int w = std::min(W - 2 * g, left.width), h = std::min(H / 2 - 2 * g, left.height);
    int x = g + (W - 2 * g - w) / 2;
    int y1, y2;
    SplitPositions(H, h, g, nWcent, y1, y2);
    p[1] = Place(x, y1, w, h);
    p[2] = Place(x, y2, w, h);
    return p;
  }
  // One pane: the composed image, centred whatever the spacing says.
  p[1] = p[2] = kHidden;
  // With no composed image pane 0 stays Keep, while the two eye panes are hidden all the same.
  if (!composed.empty()) {
    int w = std::min(W - 2 * g, composed.width), h = std::min(H - 2 * g, composed.height);
    p[0] = Place(g + (W - 2 * g - w) / 2, g + (H - 2 * g - h) / 2, w, h);
  }
  return p;
}

PixelSize ScrollImageSize(int mode, int W, int H, int g, PixelSize left, PixelSize composed) {
  // Without images the size is two pixels short of a half-by-half pane, so such a pane does not
  // overflow.
  if (composed.empty() && left.empty()) return {W / 2 - (2 * g + 2), H / 2 - (2 * g + 2)};
  return DisplayModeTraitsOf(mode).layout == PaneLayout::OnePane ? composed : left;
}

// The result combines 1 for too wide and 2 for too high, so 3 means both.
int ViewOverflow(PixelSize pane, PixelSize image) {
  bool wide = pane.width < image.width, high = pane.height < image.height;
  return wide && high ? 3 : wide ? 1 : high ? 2 : 0;
}

int ScrollPosition(ScrollRequest request, int current, int thumb, int maxScroll) {
  int64_t pos = current;
  switch (request) {
    case ScrollRequest::LineBack: pos -= 5; break;
    case ScrollRequest::LineForward: pos += 5; break;
    case ScrollRequest::PageBack: pos -= 50; break;
    case ScrollRequest::PageForward: pos += 50; break;
    case ScrollRequest::ThumbPosition: pos = thumb; break;
    case ScrollRequest::Other: break;
  }
  // The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when
  // its bounds are reversed.
  return int(std::clamp<int64_t>(pos, 0, std::max(maxScroll, 0)));
}

int SteppedZoom(int id, int zoom) {
  int64_t z = zoom;
  bool snap = true;
  switch (id) {
    case zoom_cmd::kIn:
      z = z * 110 / 100;
      // Below 10 the truncated 10 % step would not move at all: 9 * 110 / 100 is 9 again, and the
      // extra 1 makes it 10.
      if (z < 10) z += 1;
      break;
    case zoom_cmd::kOut: z = std::max<int64_t>(z * 100 / 110, 1); break;
    case zoom_cmd::k100: z = 100; break;
    case zoom_cmd::k50: return 50;
    case zoom_cmd::k75: return 75;
    case zoom_cmd::k150: return 150;
    case zoom_cmd::k200: return 200;
    case zoom_cmd::kRebuild:
    case zoom_cmd::kSpacing:
    case zoom_cmd::kResample: break;
    // An id not listed keeps its zoom without snapping, so 105 stays 105 here, whereas a rebuild
    // turns it into 100.
    default: snap = false;
  }
  // Catches steps that would jump past 100: 84 zoomed in gives 92 and so 100. The bounds are
  // exclusive, so 100 can still step to 110 or down to 90.
  if (snap && z > 90 && z < 110) z = 100;
  return Clamp1(z);
}

std::string NoRoomForViewText(int margin) {
  return "La vue ne peut pas être affichée : les marges et les bordures (" + std::to_string(margin) +
         " pixels autour de chaque image) ne laissent aucune place. Réduisez-les ou agrandissez la fenêtre.";
}

// The sides can come out zero or negative with large margins; Relayout uses that to detect a view
// without room.
PixelSize FitReferenceSize(int mode, int w, int h, int m) {
  switch (DisplayModeTraitsOf(mode).layout) {
    case PaneLayout::SideBySidePair: return {w / 2 - 2 * m, h - 2 * m};
    case PaneLayout::AboveBelowPair: return {w - 2 * m, h / 2 - 2 * m};
    case PaneLayout::PairAndBlend: return {w / 2 - 2 * m, h / 2 - 2 * m};
    case PaneLayout::OnePane: break;
  }
  return {w - 2 * m, h - 2 * m};
}

std::optional<int> FitZoom(PixelSize ref, PixelSize image) {
  if (ref.empty() || image.empty()) return std::nullopt;
  const int64_t W = ref.width, H = ref.height, iw = image.width, ih = image.height;
  // The first test asks whether width is the tighter limit. For an 800x600 area, a 1600x900 image
  // gives 1200 > 900, so it is shown 800 wide at 50 %; a 1000x2000 image gives 750, so height
  // decides and it is shown 300 wide at 30 %.
  int64_t shown = H * iw / W > ih ? W : H * iw / ih;
  return Clamp1(shown * 100 / iw);
}

std::optional<int> HeightFitZoom(PixelSize ref, PixelSize image) {
  if (ref.empty() || image.empty()) return std::nullopt;
  // Goes through the width the image would have at full height: 600 high for a 1000x2000 image
  // means 300 wide, hence 30 %. The width may exceed the pane, which then scrolls.
  int64_t shown = int64_t(ref.height) * image.width / image.height;
  return Clamp1(shown * 100 / image.width);
}

std::optional<int> WidthFitZoom(PixelSize ref, PixelSize image) {
  if (ref.empty() || image.empty()) return std::nullopt;
  int64_t shown = int64_t(ref.width) * image.height / image.width;
  return Clamp1(shown * 100 / image.height);
}

bool ZoomWithinImageLimits(int zoom, PixelSize eye) {
  if (zoom < 1) return false;
  // A 4000-pixel side passes at 1638 %, giving 65520, and fails at 1639 %, giving 65560.
  return int64_t(eye.width) * zoom / 100 <= 65535 && int64_t(eye.height) * zoom / 100 <= 65535;
}

int RecentredScroll(int scroll, int paneSide, int newZoom, int oldZoom) {
  if (oldZoom <= 0) return std::max(scroll, 0);
  // Keeps the pane's middle on the same image point: scroll 100 in a 400-pixel pane, going from
  // 100 % to 200 %, gives (100 + 200) * 2 - 200 = 400. The end of the new range is not known here;
  // Relayout cuts the position to it.
  int64_t s = (int64_t(scroll) + paneSide / 2) * newZoom / oldZoom - paneSide / 2;
  return int(std::clamp<int64_t>(s, 0, INT32_MAX));
}

ScreenParity ParityAt(int screenX, int screenY, int imageHeight) {
  // Masking with 1 gives 0 or 1 for negative screen coordinates too, where % 2 could give -1.
  return {int((int64_t(screenY) + imageHeight) & 1), screenX & 1};
}

PaneSource ComputePaneSource(const PaneSourceInput& in) {
  const int Wi = in.image.width, Hi = in.image.height;
  const int d = Wi - in.pane.width, e = Hi - in.pane.height;
  PaneSource s;
  // A negative start centres a smaller image: 300 pixels in a 400-pixel pane start at -50. The
  // scroll position is used only when the image is at least two pixels larger, since a difference
  // of 1 halves to 0.
  s.x = d / 2;
  if (s.x > 0) s.x = in.scrollX;
  s.y = e / 2;
  if (s.y > 0) s.y = in.scrollY;

  // The mirrored eye scrolls against the other one, so both show the same
  // part of the scene.
  const DisplayModeTraits& traits = DisplayModeTraitsOf(in.mode);
  const bool oneHalf = in.paneId == 2 && (traits.mirrored == MirroredHalf::Right || traits.mirrored == MirroredHalf::Left);
  const bool mirroredX = oneHalf && traits.layout == PaneLayout::SideBySidePair;
  const bool mirroredY = oneHalf && traits.layout == PaneLayout::AboveBelowPair;
  // With a 1000-pixel image, a 400-pixel pane and scroll 100, the mirrored eye starts at 500, as
  // far from its right edge as the other is from its left.
  if (mirroredX && d > 0) s.x = Wi - in.scrollX - in.pane.width;
  if (mirroredY && e > 0) s.y = Hi - in.scrollY - in.pane.height;

  // One pixel more where the pattern would fall on the wrong screen line.
  const int row = in.parity.rowFlag & 1, column = in.parity.columnFlag & 1;
  // Runs after mirroring, because the parity must hold for the final start; a start of 4 with row
  // flag 1 becomes 5.
  switch (traits.pattern) {
    case ScreenPattern::Rows:
      if ((s.y & 1) != row) s.y += 1;
      break;
    case ScreenPattern::Columns:
      if ((s.x & 1) != column) s.x += 1;
      break;
    case ScreenPattern::Checkerboard:
      if (((s.x + s.y) & 1) != ((row + column) & 1)) s.x += 1;
      break;
    case ScreenPattern::None: break;
  }

  // Comes last, as the parity pixel can push the start past the end: with 1000 pixels, a 400-pixel
  // pane and a start of 601, x2 is 399, the columns left before the image's edge.
  if (in.panorama == 1) {
    if (s.x > d) s.x2 = Wi - s.x;
    if (mirroredX && s.x < 0) s.x2 = -(s.x + Wi);
    if (s.y > e) s.y2 = Hi - s.y;
    if (mirroredY && s.y < 0) s.y2 = -(s.y + Hi);
  }
  return s;
}

}  // namespace lentiva
