/*
 * Joins pictures left to right on one 24-bit canvas, averaging the columns where neighbours
 * overlap, and saves the result as JPEG or BMP. BuildMosaic fixes the canvas size first, then
 * loads, corrects, crops and blends one piece at a time, moving x on by the piece's width less the
 * overlap. Pieces must go down in order, since blending averages with what the canvas already
 * holds. In cropped list mode a last pass can fade one end of the canvas towards the first or last
 * picture.
 */
#include "batch/mosaic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "batch/batch_start.h"
#include "core/bmp_file.h"
#include "core/crop_resize.h"
#include "core/geometric_correction.h"
#include "core/path_utils.h"
#include "formats/jpeg_writer.h"
#include "shell/state/codec_params.h"
#include "shell/state/geometry_params.h"
#include "shell/state/status_boxes.h"
#include "stereo/tone_color.h"

namespace lentiva {
namespace {

// No bounds or depth are checked here: callers test for 24 bits and keep x and y inside the
// picture.
uint8_t* Pixel(PackedDib* dib, int64_t x, int64_t y) {
  return GetDibBits(dib) + y * GetDibRowBytes(GetDibWidth(dib), 24) + 3 * x;
}
const uint8_t* Pixel(const PackedDib* dib, int64_t x, int64_t y) {
  return GetDibBits(dib) + y * GetDibRowBytes(GetDibWidth(dib), 24) + 3 * x;
}

bool Is24(const PackedDib* dib) { return dib && GetDibBitCount(dib) == 24; }

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// Averages the canvas's columns [cx, cx + n) with the source's [sx, sx + n)
// over the rows both have (bottom rows aligned).
void AverageSeam(PackedDib* canvas, int64_t cx, const PackedDib* source, int64_t sx, int64_t n) {
  const int64_t rows = std::min<int64_t>(GetDibHeight(canvas), GetDibHeight(source));
  for (int64_t y = 0; y < rows; ++y)
    for (int64_t k = 0; k < n; ++k) {
      // Columns outside either picture are skipped, so the two ranges may overhang.
      if (cx + k < 0 || cx + k >= GetDibWidth(canvas) || sx + k < 0 || sx + k >= GetDibWidth(source)) continue;
      uint8_t* c = Pixel(canvas, cx + k, y);
      const uint8_t* s = Pixel(source, sx + k, y);
      for (int b = 0; b < 3; ++b) c[b] = uint8_t((c[b] + s[b]) >> 1);
    }
}

}  // namespace

// With a canvas 180 wide and a piece 100 wide at x = 80 with overlap 20, piece columns 0 to 19 are
// averaged into canvas columns 80 to 99, and columns 20 to 99 are copied to 100 to 179. A piece at
// x = 0 or less has no left neighbour and is copied whole, within the canvas.
void BlendOverlapColumns(PackedDib* canvas, const PackedDib* piece, int64_t x, int64_t y, int overlap) {
  if (!Is24(canvas) || !Is24(piece)) return;
  const int64_t cw = GetDibWidth(canvas), ch = GetDibHeight(canvas);
  const int64_t w = GetDibWidth(piece), h = GetDibHeight(piece);
  // Averaged piece columns [0, ov) when x > 0, copied ones after; both
  // clipped to the canvas columns [0, cw) and rows [0, ch).
  const int64_t ov = x > 0 ? std::clamp<int64_t>(overlap, 0, w) : 0;
  const int64_t first = std::max<int64_t>(0, -x), end = std::min<int64_t>(w, cw - x);
  if (first >= end) return;
  // When the canvas edge cuts the piece inside its overlap, copyStart reaches end and nothing is
  // copied.
  const int64_t averageEnd = std::min(ov, end), copyStart = std::max(ov, first);
  const int64_t rowFirst = std::max<int64_t>(0, -y), rowEnd = std::min<int64_t>(h, ch - y);
  const int64_t canvasRow = GetDibRowBytes(int(cw), 24), pieceRow = GetDibRowBytes(int(w), 24);
  for (int64_t i = rowFirst; i < rowEnd; ++i) {
    // Canvas position of the piece's column 0, so the same index serves both rows.
    uint8_t* c = GetDibBits(canvas) + (y + i) * canvasRow + 3 * x;
    const uint8_t* p = GetDibBits(piece) + i * pieceRow;
    for (int64_t b = 3 * first; b < 3 * averageEnd; ++b) c[b] = uint8_t((c[b] + p[b]) >> 1);
    if (copyStart < end) std::memcpy(c + 3 * copyStart, p + 3 * copyStart, size_t(3 * (end - copyStart)));
  }
}

// Changes the canvas's right end: its last `length` columns are matched against the reference's
// first `length` columns and faded in. The result is 1 on every path, including those that change
// nothing.
int MatchOverlapColoursLeft(platform::WindowRef owner, PackedDib* canvas, const PackedDib* reference, int length,
                            int overlap) {
  if (!Is24(canvas) || !Is24(reference) || length <= 9) return 1;
  const int64_t W = GetDibWidth(canvas), H = GetDibHeight(canvas), h = GetDibHeight(reference);
  DibPtr a = CropDib(Boxes(owner), reference, 0, 0, length, int(h));
  DibPtr b = CropDib(Boxes(owner), canvas, int(W - length), 0, int(W), int(H));
  if (!a || !b) return 1;
  DibPtr m = MatchDibColors(a.get(), b.get(), 0, 0, UiProgress());
  // The fade divides by n - 1, hence at least 2 columns.
  if (m && Is24(m.get()) && GetDibWidth(m.get()) >= 2) {
    const int64_t n = GetDibWidth(m.get()), rows = std::min<int64_t>(GetDibHeight(m.get()), H);
    for (int64_t y = 0; y < rows; ++y)
      for (int64_t k = 0; k < n; ++k) {
        const int64_t col = W - length + k;
        if (col < 0 || col >= W) continue;
        uint8_t* c = Pixel(canvas, col, y);
        const uint8_t* s = Pixel(m.get(), k, y);
        // The matched colour's weight grows to the right: with n = 101, column 0 keeps the canvas,
        // column 50 is half of each and column 100 is all matched.
        for (int ch = 0; ch < 3; ++ch)
          c[ch] = uint8_t(std::min<int64_t>(255, (k * s[ch] + (n - 1 - k) * c[ch]) / (n - 1)));
      }
  }
  const int64_t c = std::clamp<int64_t>(overlap, 0, std::min<int64_t>(W, GetDibWidth(a.get())));
  // Runs after the fade, so it averages the faded columns. With W = 1000, a strip of 120 and
  // overlap 20, canvas columns 980 to 999 meet strip columns 100 to 119.
  AverageSeam(canvas, W - c, a.get(), GetDibWidth(a.get()) - c, c);
  return 1;
}

// The counterpart at the canvas's left end: the reference's columns from `length` to its right
// edge are matched against as many canvas columns from 0. For a reference 800 wide and length 500
// that is 300 columns, if the canvas is that wide.
int MatchOverlapColoursRight(platform::WindowRef owner, PackedDib* canvas, const PackedDib* reference, int length,
                             int overlap) {
  if (!Is24(canvas) || !Is24(reference) || length <= 9) return 1;
  const int64_t W = GetDibWidth(canvas), H = GetDibHeight(canvas);
  const int64_t w = GetDibWidth(reference), h = GetDibHeight(reference);
  // Fewer than 2 columns right of the strip leave nothing to fade over.
  if (w - length < 2) return 1;
  DibPtr a = CropDib(Boxes(owner), reference, length, 0, int(w), int(h));
  DibPtr b = CropDib(Boxes(owner), canvas, 0, 0, int(std::min<int64_t>(W, w - length)), int(H));
  if (!a || !b) return 1;
  DibPtr m = MatchDibColors(a.get(), b.get(), 0, 0, UiProgress());
  if (m && Is24(m.get()) && GetDibWidth(m.get()) >= 2) {
    const int64_t n = GetDibWidth(m.get()), rows = std::min<int64_t>(GetDibHeight(m.get()), H);
    for (int64_t y = 0; y < rows; ++y)
      for (int64_t k = 0; k < n && k < W; ++k) {
        uint8_t* c = Pixel(canvas, k, y);
        const uint8_t* s = Pixel(m.get(), k, y);
        // Weights run the other way from the left version: column 0 is all matched, column n - 1
        // keeps the canvas.
        for (int ch = 0; ch < 3; ++ch)
          c[ch] = uint8_t(std::min<int64_t>(255, (k * c[ch] + (n - 1 - k) * s[ch]) / (n - 1)));
      }
  }
  const int64_t c = std::clamp<int64_t>(overlap, 0, std::min<int64_t>(W, GetDibWidth(a.get())));
  AverageSeam(canvas, 0, a.get(), 0, c);
  return 1;
}

// In list mode a nonzero xOffset is the piece's own width, its sign ignored: cropLeft 100 and
// xOffset -250 give 350. The overlap is not included; BuildMosaic adds it.
int64_t MosaicPieceRight(const MosaicPiece& piece, const MosaicOptions& o) {
  if (o.listMode && piece.xOffset != 0) return int64_t(o.cropLeft) + Abs(piece.xOffset);
  return o.cropRight;
}

// The overlap does not enter the width. With a crop of 100 to 300, three pieces and overlap 20,
// the pieces are 220, 220 and 200 wide and start at 0, 200 and 400, ending at 600 = 3 x 200.
MosaicSize CroppedMosaicSize(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o) {
  MosaicSize size;
  const int64_t strip = Abs(int64_t(o.cropRight) - o.cropLeft);
  for (const MosaicPiece& p : pieces) size.width += o.listMode && p.xOffset != 0 ? Abs(p.xOffset) : strip;
  size.height = Abs(int64_t(o.cropBottom) - o.cropTop);
  return size;
}

// Reflects the crop about the picture's width: in a picture 1000 wide, a crop of 100 to 300
// becomes 700 to 900.
MirroredStrip MirroredMosaicStrip(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o,
                                  int64_t firstPictureWidth) {
  MirroredStrip s;
  const int64_t strip = Abs(int64_t(o.cropRight) - o.cropLeft);
  s.width = o.listMode && !pieces.empty() && pieces[0].xOffset != 0 ? Abs(pieces[0].xOffset) : strip;
  const int64_t m = std::min<int64_t>(o.cropLeft, o.cropRight);
  s.right = firstPictureWidth - m;
  s.left = s.right - s.width;
  return s;
}

// The canvas is non-null on return only with Built; NoCanvas and Abandoned leave it null.
MosaicPassResult BuildMosaic(const std::vector<MosaicPiece>& pieces, const MosaicOptions& o, bool mirrored,
                             const MirroredStrip& strip, const MosaicHost& host, DibPtr& canvas) {
  canvas.reset();
  const int n = int(pieces.size());
  const int ov = std::max(o.overlap, 0);
  auto title = [&](const std::string& t) {
    if (host.title) host.title(t);
  };
  auto load = [&](const std::string& path) { return host.load ? host.load(path) : DibPtr(); };
  MosaicSize size;
  if (o.crop) {
    size = CroppedMosaicSize(pieces, o);
    if (mirrored && !o.listMode) size.width = strip.width * n;
    if (mirrored && o.listMode) {
      size.width = 0;
      for (const MosaicPiece& p : pieces) size.width += p.xOffset != 0 ? Abs(p.xOffset) : strip.width;
    }
  } else {
    // Measured from the pictures that load.
    size.width = ov;
    for (int j = 0; j < n; ++j) {
      title(FormatText("%d/%d", j, n));
      if (DibPtr p = load(pieces[size_t(j)].path)) {
        // Starting from ov, each picture adds its width less ov, so n pictures share n - 1
        // overlaps: three of 100 with overlap 20 give 20 + 3 x 80 = 260.
        size.width += GetDibWidth(p.get()) - ov;
        size.height = std::max<int64_t>(size.height, GetDibHeight(p.get()));
      }
    }
  }
  // Also ends the uncropped case where no picture loaded, as the height is then still 0.
  if (size.width < 1 || size.height < 1 || size.width > 65535 || size.height > 65535) return MosaicPassResult::NoCanvas;
  canvas = CreateDib(int(size.width), int(size.height), 24);
  if (!canvas) return MosaicPassResult::NoCanvas;
  int64_t x = 0;
  for (int j = 0; j < n; ++j) {
    if (host.escapePressed && host.escapePressed()) {
      canvas.reset();
      return MosaicPassResult::Abandoned;
    }
    const MosaicPiece& piece = pieces[size_t(j)];
    const bool last = j == n - 1;
    int64_t left = o.cropLeft, right = MosaicPieceRight(piece, o);
    if (mirrored) {
      left = strip.left;
      right = o.listMode && piece.xOffset != 0 ? strip.left + Abs(piece.xOffset) : strip.right;
    }
    // The extra columns are what the next piece is averaged with; the last piece has no neighbour
    // to share them.
    if (!last) right += ov;
    DibPtr picture = load(piece.path);
    // Without a crop, a piece that failed to load added nothing when the width was measured, so x
    // stays where it is.
    if (!picture) {
      // An unreadable piece leaves its place black; the layout stays.
      if (o.crop) x += right - left - ov;
    } else {
      // Correction comes before the crop, so the crop's coordinates apply to the corrected
      // picture. A null result from either step keeps the picture as it was.
      if (o.barrel)
        if (DibPtr c = CorrectDibGeometry(picture.get(), o.barrelL, 0, 0, 0, 0, 0, 0, 0, CameraModelOf(shell()), CorrectionFillOf(shell()), UiProgress())) picture = std::move(c);
      if (o.crop)
        if (DibPtr c = CropDib(Boxes(host.owner), picture.get(), int(left), o.cropTop, int(right), o.cropBottom))
          picture = std::move(c);
      // Centred in height; a piece taller than the canvas gets a negative y, and
      // BlendOverlapColumns cuts its top and bottom.
      BlendOverlapColumns(canvas.get(), picture.get(), x, (size.height - GetDibHeight(picture.get())) / 2, ov);
      x += GetDibWidth(picture.get()) - ov;
    }
    title(FormatText("Image Size(x=%d  Y=%d)  %d/%d", int(size.width), int(size.height), j + 1, n));
  }
  // Needs the finished canvas, and loads the reference picture again, this time neither corrected
  // nor cropped, because the columns wanted lie outside the crop.
  if (o.listMode && o.crop && !pieces.empty() && (o.autoColor == 1 || o.autoColor == 2)) {
    const MosaicPiece& ref = o.autoColor == 1 ? pieces.front() : pieces.back();
    if (DibPtr picture = load(ref.path)) {
      const int64_t base = mirrored ? strip.left : o.cropLeft;
      if (o.autoColor == 1)
        MatchOverlapColoursLeft(host.owner, canvas.get(), picture.get(), int(base), ov);
      else
        MatchOverlapColoursRight(host.owner, canvas.get(), picture.get(), int(Abs(ref.xOffset) + base), ov);
    }
  }
  return MosaicPassResult::Built;
}

int MosaicQuality(int quality) { return kJpegQuality.Hold(quality); }

// The extension picks the format, in either case of letters; one other than jpg or jpeg gets a
// BMP. Returns 1 when saved, 0 otherwise.
int SaveMosaic(platform::WindowRef owner, const std::string& path, const PackedDib* canvas, int quality) {
  if (!Is24(canvas)) return 0;
  const std::string ext = GetFileExtension(path);
  if (strcasecmp(ext.c_str(), "jpg") == 0 || strcasecmp(ext.c_str(), "jpeg") == 0) {
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(canvas), GetDibWidth(canvas), GetDibHeight(canvas));
    return rgb && ShowWriteStatus(owner, SaveRgbAsJpeg(path, rgb.get(), GetDibWidth(canvas), GetDibHeight(canvas),
                                JpegSaveKind::Colour, MosaicQuality(quality), ThreadJpegEncodeParams(), UiProgress()));
  }
  const Status saved = SaveDibAsBmp(path, canvas, UiProgress());
  ShowStatus(owner, saved);
  return saved.ok() ? 1 : 0;
}

}  // namespace lentiva
