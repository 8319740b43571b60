/*
 * Computes where a picture falls on each screen axis and paints stereo pairs from it, either both
 * eyes into one picture with a driver header or one eye per surface. Both drawing functions take
 * the built eye images from viewState(), limit or wrap the shared scroll position, pass it to
 * PlaceAxis for x and y, and let DrawPlaced paint the resulting pieces. They write the corrected
 * scroll, its maxima and viewerScrollable back to shared state, so drawing also changes what later
 * code reads. The overlay goes on after the images.
 */
#include "display/eye_placement.h"

#include <QPainter>
#include <algorithm>
#include <cstring>

#include "core/dib_qimage.h"
#include "display/viewer_input.h"
#include "display/viewer_overlay.h"
#include "shell/state/shell_state.h"
#include "shell/view/view_state.h"
#include "stereo/view_builder.h"

namespace lentiva {

// In panorama mode the wrap part fills what the main part leaves free. Image 1000, screen 800,
// scroll 300: source 300, length 700, then 100 pixels from source 0 at destination 700. A scroll
// equal to the image size gives length 0, and the wrap part fills the screen.
AxisPlacement PlaceAxis(int image, int screen, int scroll, bool panorama) {
  AxisPlacement p;
  if (image > screen) {
    p.scrollable = true;
    p.source = std::clamp(scroll, 0, image);
    p.length = std::min(image - p.source, screen);
    if (panorama && p.length < screen) {
      p.wrapDestination = p.length;
      p.wrapLength = std::min(screen - p.length, image);
    }
  } else {
    p.destination = (screen - image) / 2;
    p.length = image;
  }
  return p;
}

void WriteNvidiaStereoHeader(uint8_t* row, const NvidiaStereoHeader& h) {
  // Written byte by byte, so the result does not depend on host byte order or on the alignment of
  // row, which must have room for 20 bytes.
  const uint32_t values[5] = {h.signature, h.width, h.height, h.bitsPerPixel, h.flags};
  for (int i = 0; i < 5; ++i)
    for (int b = 0; b < 4; ++b) row[4 * i + b] = uint8_t(values[i] >> (8 * b));
}

// Returns the fields as found; comparing the signature is left to the caller.
NvidiaStereoHeader ReadNvidiaStereoHeader(const uint8_t* row) {
  uint32_t v[5];
  for (int i = 0; i < 5; ++i)
    v[i] = uint32_t(row[4 * i]) | uint32_t(row[4 * i + 1]) << 8 | uint32_t(row[4 * i + 2]) << 16 |
           uint32_t(row[4 * i + 3]) << 24;
  return {v[0], v[1], v[2], v[3], v[4]};
}

namespace {

// Draws `image` at the placements; `fromBottom` counts source and screen rows
// from the bottom, as the side-by-side viewers do.
void DrawPlaced(QPainter& painter, const QImage& image, const AxisPlacement& x, const AxisPlacement& y, int W, int H,
                int xOffset, bool fromBottom) {
  struct Piece { int src, dst, len; };
  // The main and wrapped parts of both axes combine into up to four rectangles; parts of length 0
  // are skipped.
  Piece xs[2] = {{x.source, x.destination, x.length}, {0, x.wrapDestination, x.wrapLength}};
  Piece ys[2] = {{y.source, y.destination, y.length}, {0, y.wrapDestination, y.wrapLength}};
  const int h = image.height();
  for (const Piece& px : xs) {
    if (px.len <= 0) continue;
    for (const Piece& py : ys) {
      if (py.len <= 0) continue;
      int srcY = py.src, dstY = py.dst;
      if (fromBottom) {
        // Mirrors the piece within image and screen. With h 600, H 480, source 20 and length 480,
        // srcY is 100 and dstY is 0, so scroll 0 would show the bottom rows.
        srcY = h - (py.src + py.len);
        dstY = H - (py.dst + py.len);
      }
      painter.drawImage(QRect(px.dst + xOffset, dstY, px.len, py.len), image, QRect(px.src, srcY, px.len, py.len));
    }
  }
}

// The scroll position limited to the largest one, or wrapped by `extent` in panorama mode.
int LimitScroll(int scroll, int max, int extent, bool panorama) {
  if (panorama) return WrapScroll(scroll, extent);
  // The maximum is negative when the image is smaller than the screen, and std::clamp needs an
  // upper bound not below the lower one.
  return std::clamp(scroll, 0, std::max(max, 0));
}

}  // namespace

QImage DrawPairSideBySide(int W, int H, bool forVision3d) {
  const ViewerKind kind = forVision3d ? ViewerKind::Vision3d : ViewerKind::Nvidia;
  QImage picture(2 * W, H + (forVision3d ? 1 : 0), QImage::Format_RGB32);
  if (picture.isNull()) return {};
  picture.fill(Qt::black);
  const ViewState& built = viewState();
  const QImage first = DibToQImage(forVision3d ? built.viewRightImage.get() : built.viewLeftImage.get());
  const QImage second = DibToQImage(forVision3d ? built.viewLeftImage.get() : built.viewRightImage.get());
  ViewPaneState& v = view();
  const bool panorama = shell().panoramaMode == 1;
  // The first image's size sets the placement for both halves, which keeps the two eyes aligned.
  const int a = first.width(), h = first.height();
  v.viewMaxScrollX = a - W;
  v.viewMaxScrollY = h - H;
  v.viewScrollX = LimitScroll(v.viewScrollX, a - W, a, panorama);
  v.viewScrollY = LimitScroll(v.viewScrollY, h - H, h, panorama);
  const AxisPlacement px = PlaceAxis(a, W, v.viewScrollX, panorama);
  const AxisPlacement py = PlaceAxis(h, H, v.viewScrollY, panorama);
  // An axis that fits has nothing to scroll, but wrapping can leave a nonzero position; without
  // panorama the clamp has already made it 0.
  if (panorama && !px.scrollable) v.viewScrollX = 0;
  if (panorama && !py.scrollable) v.viewScrollY = 0;
  viewerShared().viewerScrollable = px.scrollable || py.scrollable ? 1 : 0;
  {
    // The painter's scope ends before the header is written, as the pixels should not be accessed
    // directly while painting is active.
    QPainter painter(&picture);
    // Clipping keeps each eye's image inside its own half.
    painter.setClipRect(0, 0, W, H);
    if (!first.isNull()) DrawPlaced(painter, first, px, py, W, H, 0, true);
    painter.setClipRect(W, 0, W, H);
    if (!second.isNull()) DrawPlaced(painter, second, px, py, W, H, W, true);
    painter.setClipping(false);
    const OverlayTexts texts = BuildOverlayTexts(kind, CurrentOverlayFacts(kind), viewerFlags(kind));
    DrawOverlayTexts(painter, texts, 0);
    DrawOverlayTexts(painter, texts, W);
  }
  const int headerRow = forVision3d ? H : H - 1;
  if (headerRow >= 0) {
    uint8_t* row = picture.scanLine(headerRow);
    if (forVision3d) std::memset(row, 0xFF, size_t(picture.bytesPerLine()));
    // A picture narrower than the header (a page-flip width of one or two
    // pixels) takes what fits of it.
    uint8_t header[20];
    // The height is H even when the picture has the extra row. In the NVIDIA picture the 20 bytes
    // replace the first five pixels of the last image row.
    WriteNvidiaStereoHeader(header, {kNvidiaStereoSignature, uint32_t(2 * W), uint32_t(H), 32, forVision3d ? 3u : 1u});
    std::memcpy(row, header, std::min(sizeof header, size_t(picture.bytesPerLine())));
  }
  return picture;
}

void DrawPageFlipEye(QImage& surface, bool leftEye, bool clear, const OverlayTexts& texts) {
  const int W = surface.width(), H = surface.height();
  const ViewState& built = viewState();
  const QImage image = DibToQImage(leftEye ? built.viewLeftImage.get() : built.viewRightImage.get());
  const QImage leftImage = leftEye ? image : DibToQImage(built.viewLeftImage.get());
  ViewPaneState& v = view();
  const bool panorama = shell().panoramaMode == 1;
  // The sizes come from the left eye, as both eyes share them.
  const int w = leftImage.width(), h = leftImage.height();
  v.viewMaxScrollX = std::max(w - W, 0);
  v.viewMaxScrollY = std::max(h - H, 0);
  // The wrap extent W + viewMaxScrollX equals the image width once it exceeds the screen: 800 +
  // 200 for an image of 1000.
  v.viewScrollX = LimitScroll(v.viewScrollX, v.viewMaxScrollX, W + v.viewMaxScrollX, panorama);
  v.viewScrollY = LimitScroll(v.viewScrollY, v.viewMaxScrollY, H + v.viewMaxScrollY, panorama);
  const AxisPlacement px = PlaceAxis(w, W, v.viewScrollX, panorama);
  const AxisPlacement py = PlaceAxis(h, H, v.viewScrollY, panorama);
  if (panorama && !px.scrollable) v.viewScrollX = 0;
  if (panorama && !py.scrollable) v.viewScrollY = 0;
  viewerShared().viewerScrollable = px.scrollable || py.scrollable ? 1 : 0;
  QPainter painter(&surface);
  // Without clear, whatever the surface held stays visible around a smaller image.
  if (clear) painter.fillRect(surface.rect(), Qt::black);
  if (!image.isNull()) DrawPlaced(painter, image, px, py, W, H, 0, false);
  DrawOverlayTexts(painter, texts, 0);
}

}  // namespace lentiva
