// The mosaic: pictures joined side by side into one image, each optionally
// corrected for barrel distortion and cut to a strip, neighbours overlapping
// by a number of averaged columns; for a stereo panorama a second, mirrored
// mosaic for the other eye. Every write into the canvas is clipped to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "platform/window_ref.h"

namespace lentiva {

// Puts a 24-bit piece into the 24-bit canvas with its left column at x and
// its bottom row at row y (rows counted from the bottom): with x > 0 the
// first `overlap` columns are averaged with the canvas, with x = 0 copied,
// the rest copied. Pixels outside the canvas are left out.
void BlendOverlapColumns(PackedDib* canvas, const PackedDib* piece, int64_t x, int64_t y, int overlap);

// Matches the colours of the mosaic's right end (Left) or left end (Right)
// to what lies beside the first or the last strip in its picture, then
// averages the seam. Nothing for a length of 9 or less, or a strip of fewer
// than 2 columns. Always 1.
int MatchOverlapColoursLeft(platform::WindowRef owner, PackedDib* canvas, const PackedDib* reference, int length,
                            int overlap);
int MatchOverlapColoursRight(platform::WindowRef owner, PackedDib* canvas, const PackedDib* reference, int length,
                             int overlap);

// A piece: a picture and, in list mode, the width of its strip (x offset).
struct MosaicPiece {
  std::string path;
  int xOffset = 0;
};

struct MosaicOptions {
  bool listMode = false;
  int overlap = 0;
  bool crop = false;
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  bool barrel = false;
  int barrelL = 0;
  int autoColor = 0;  // 0 off, 1 reference at the start, 2 at the end (list mode)
};

// The canvas of the main pass when cropping: list mode the strips' widths,
// files mode |R - left| for each piece; the height |bottom - top|.
struct MosaicSize {
  int64_t width = 0, height = 0;
};
MosaicSize CroppedMosaicSize(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o);
// The right edge a piece is cut at (before the overlap is added).
int64_t MosaicPieceRight(const MosaicPiece& piece, const MosaicOptions& o);

// The strip of the mirrored pass: [left, right) about the first picture's middle.
struct MirroredStrip {
  int64_t width = 0;  // d, the first strip's width
  int64_t left = 0, right = 0;
};
MirroredStrip MirroredMosaicStrip(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o,
                                  int64_t firstPictureWidth);

// What a pass needs of the program: the picture loader and the Esc test.
struct MosaicHost {
  platform::WindowRef owner = nullptr;
  std::function<DibPtr(const std::string& path)> load;
  // True when Esc was pressed since the last call (checked before each piece).
  std::function<bool()> escapePressed;
  std::function<void(const std::string&)> title;
};

enum class MosaicPassResult { Built, NoCanvas, Abandoned };

// Builds the main pass (mirrored false) or the mirrored one with its strip.
MosaicPassResult BuildMosaic(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o, bool mirrored,
                             const MirroredStrip& strip, const MosaicHost& host, DibPtr& canvas);

// A quality outside 1..99 becomes 70.
int MosaicQuality(int quality);
// JPEG for a "jpg" or "jpeg" extension in any case, else BMP bytes. 1 written.
int SaveMosaic(platform::WindowRef owner, const std::string& path, const PackedDib* canvas, int quality);

}  // namespace lentiva
