// Where an eye picture lands on a viewer's screen along one axis: scrolled
// when larger than the screen (with the continuation from the picture's start
// in panorama mode), centred when smaller; and the side-by-side picture of
// the NVIDIA and 3D Vision viewers with the stereo image header.
#pragma once

#include <QImage>
#include <cstdint>

namespace lentiva {

struct AxisPlacement {
  int source = 0, destination = 0, length = 0;  // the main part
  int wrapDestination = 0, wrapLength = 0;       // the part from source 0, when > 0
  bool scrollable = false;
};
// `scroll` is already limited or wrapped; a wrap part exists only in panorama mode.
AxisPlacement PlaceAxis(int imageSize, int screenSize, int scroll, bool panorama);

// Five little-endian u32 at the start of a pixel row that the NVIDIA stereo
// driver recognises.
inline constexpr uint32_t kNvidiaStereoSignature = 0x4433564E;  // "NV3D"
struct NvidiaStereoHeader {
  uint32_t signature = kNvidiaStereoSignature;
  uint32_t width = 0, height = 0, bitsPerPixel = 0, flags = 0;
};
void WriteNvidiaStereoHeader(uint8_t* row, const NvidiaStereoHeader& header);
NvidiaStereoHeader ReadNvidiaStereoHeader(const uint8_t* row);

// The pair side by side into 2W x H (W x H the page-flip size): the left view
// left for the NVIDIA viewer, the right view left for the 3D Vision one,
// scrolled and wrapped from the shared state, which it updates (scroll
// limits, viewerScrollable), with the viewer's overlay in both halves. The
// 3D Vision picture has one more row, 0xFF bytes with the header (flags 3);
// the NVIDIA one carries its header (flags 1) in its last row.
QImage DrawPairSideBySide(int W, int H, bool forVision3d);

struct OverlayTexts;
// One eye of the W3D viewer into a W x H surface: cleared to black when
// `clear`, placed from the shared state (rows from the top), the overlay
// texts on top (built once per frame, so that a message shows in both eyes).
void DrawPageFlipEye(QImage& surface, bool leftEye, bool clear, const OverlayTexts& texts);

}  // namespace lentiva
