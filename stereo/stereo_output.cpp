// Full-size composition by display mode, the two-eye layouts and the mirrors.
#include "stereo/stereo_output.h"
#include "stereo/stereo_save.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "core/parallel_rows.h"
#include "core/rows_ahead.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_row_writer.h"
#include "stereo/anaglyph.h"
#include "stereo/eye_area.h"
#include "stereo/patterns.h"

namespace lentiva {

namespace {

// Copies the eyes' W x H blocks into a (columns W) x (rows H) grid of places;
// place (c, r) holds eye order[r][c], rows of places counted from the bottom.
DibPtr ComposeLayout(const PackedDib* leftDib, const PackedDib* rightDib, const OverlapOrigins& origins, int columns,
                     int rowsOfPlaces, const char* order) {
  // The row maker below uses both eyes through this pair, so a failed Prepare ends the composition
  // before a sink hears of it.
  EyePair e;
  if (!e.Prepare(leftDib, rightDib, origins, true)) return nullptr;
  // The products are 64-bit because several places of a wide eye can pass the int range. n is one
  // eye's row in bytes, without row padding.
  const int64_t width = int64_t(e.W) * columns, height = int64_t(e.H) * rowsOfPlaces;
  const int64_t n = 3 * int64_t(e.W);
  // One row maker serves both the sink and the whole image, so both ways give the same pixels.
  // With H = 100 and order "RL" in one column, y = 30 is place 0 and reads row 30 of the right
  // eye; y = 130 is place 1 and reads row 30 of the left eye.
  auto row = [&](int y, uint8_t* d) {
    const int place = y / e.H, eyeRow = y % e.H;
    for (int c = 0; c < columns; ++c) {
      const EyeArea& eye = order[place * columns + c] == 'L' ? e.left : e.right;
      std::memcpy(d + c * n, eye.Row(eyeRow), n);
    }
  };
  // When the sink takes the rows no image is returned, so callers must look at sink.used to tell
  // this from a failure. The size test comes first because the casts to int hold only for sides
  // within the limit.
  if (width <= kMaxDibSide && height <= kMaxDibSide && HandRowsToSink(int(width), int(height), row)) return nullptr;
  // A side past the limit is passed as kMaxDibSide + 1: still too large, but the cast can no
  // longer turn it into a small or negative number.
  DibPtr out = NewImage24(int(std::min<int64_t>(width, kMaxDibSide + 1)), int(std::min<int64_t>(height, kMaxDibSide + 1)));
  if (!out) return nullptr;
  const ResultRows rows = RowsOf(out.get());
  for (int y = 0; y < int(height); ++y) row(y, rows.Row(y));
  return out;
}

// The whole image shifted so that (x0, y0) comes to the lower-left corner,
// what leaves at one edge coming back in at the other.
DibPtr ShiftWrapped(const PackedDib* dib, int64_t x0, int64_t y0) {
  if (!dib) return nullptr;
  DibPtr copy;
  // The copies below count three bytes per pixel, so other depths go through a 24-bit copy, which
  // `copy` keeps alive until the return.
  if (GetDibBitCount(dib) != 24) {
    copy = ConvertDibTo24Bit(dib);
    if (!copy) return nullptr;
    dib = copy.get();
  }
  const int w = GetDibWidth(dib), h = GetDibHeight(dib);
  DibPtr out = NewImage24(w, h);
  // Without rows there is nothing to shift, and the remainder by h below would divide by zero.
  if (!out || h == 0) return out;
  x0 %= w;
  y0 %= h;
  // C++ remainders keep the sign of the dividend, so a negative origin is brought into 0..w - 1:
  // with w = 10, x0 = -3 becomes 7.
  if (x0 < 0) x0 += w;
  if (y0 < 0) y0 += h;
  const EyeArea in = AreaOf(dib);
  const ResultRows rows = RowsOf(out.get());
  // Each row is copied in two pieces. With w = 10 and x0 = 7, tail is 9 bytes and head 21: output
  // pixels 0 to 2 come from source pixels 7 to 9, and pixels 3 to 9 from source pixels 0 to 6.
  const int64_t tail = 3 * (w - x0), head = 3 * x0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(int((y + y0) % h));
    uint8_t* d = rows.Row(y);
    std::memcpy(d, s + head, tail);
    std::memcpy(d + tail, s, head);
  }
  return out;
}

// Reverses the order of n pixels from src into dst.
inline void ReversePixels(uint8_t* dst, const uint8_t* src, int n) {
  // Reading starts at the last source pixel and walks back, while the three bytes inside a pixel
  // keep their order, so the colours stay. src and dst must not overlap: in place, the second half
  // would read pixels already replaced.
  const uint8_t* s = src + 3 * int64_t(n - 1);
  for (int j = 0; j < n; ++j, dst += 3, s -= 3) {
    dst[0] = s[0];
    dst[1] = s[1];
    dst[2] = s[2];
  }
}

// Builds a new image row by row, each half either reversed or copied unchanged; the source is not
// touched. Other depths than 24 bits are refused, since every offset here counts three bytes per
// pixel.
DibPtr MirrorHalves(const PackedDib* image, bool leftHalf, bool rightHalf) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image), m = w / 2;
  DibPtr out = NewImage24(w, h);
  if (!out) return nullptr;
  const EyeArea in = AreaOf(image);
  const ResultRows rows = RowsOf(out.get());
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(y);
    uint8_t* d = rows.Row(y);
    // Pixel j < m takes m - 1 - j; pixel m + j takes w - 1 - j (an odd last
    // pixel keeps its value, the right half reading one column further on).
    if (leftHalf)
      ReversePixels(d, s, m);
    else
      std::memcpy(d, s, 3 * size_t(m));
    if (rightHalf) {
      // With w = 5 and m = 2 the source starts at pixel 3: output pixels 2 and 3 take source
      // pixels 4 and 3, and the next line fills pixel 4 from source pixel 4. Side-by-side images
      // composed here are 2W wide and never need that line.
      ReversePixels(d + 3 * size_t(m), s + 3 * size_t(w - m), m);
      if (w & 1) std::memcpy(d + 3 * size_t(w - 1), s + 3 * size_t(w - 1), 3);
    } else {
      std::memcpy(d + 3 * size_t(m), s + 3 * size_t(m), 3 * size_t(w - m));
    }
  }
  return out;
}

// The vertical counterpart of MirrorHalves: whole rows are copied, and only the choice of the
// source row changes. Rows count from the bottom, so y < k is the lower half.
DibPtr FlipHalves(const PackedDib* image, bool bottomHalf, bool topHalf) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image), k = h / 2;
  DibPtr out = NewImage24(w, h);
  if (!out) return nullptr;
  const EyeArea in = AreaOf(image);
  const ResultRows rows = RowsOf(out.get());
  const size_t n = 3 * size_t(w);
  for (int y = 0; y < h; ++y) {
    // A row outside the halves to be turned keeps its own number. With h = 6 and k = 3, bottomHalf
    // maps rows 0, 1, 2 to 2, 1, 0, and topHalf maps rows 3, 4, 5 to 5, 4, 3. With odd h the
    // topmost row is copied unchanged.
    int from = y;
    if (bottomHalf && y < k) from = k - 1 - y;
    if (topHalf && y >= k && y < 2 * k) from = h - 1 - (y - k);
    std::memcpy(rows.Row(y), in.Row(from), n);
  }
  return out;
}

}  // namespace

DibPtr ComposeSideBySide(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeLayout(left, right, origins, 2, 1, "LR");
}

DibPtr ComposeLeftRightLeft(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeLayout(left, right, origins, 3, 1, "LRL");
}

DibPtr ComposeAboveBelow(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  // The right eye in the lower half (rows stored first), the left eye on top.
  return ComposeLayout(left, right, origins, 1, 2, "RL");
}

DibPtr ComposeBlendedPair(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeRows(left, right, origins, true, [](const EyePair& e, int y, uint8_t* d) {
    const uint8_t* l = e.left.Row(y);
    const uint8_t* r = e.right.Row(y);
    // Halving before adding keeps the sum within a byte: 255 and 255 give 127 + 127 = 254. Two odd
    // values lose one step, so 3 and 5 give 1 + 2 = 3.
    for (int64_t i = 0; i < 3 * int64_t(e.W); ++i) d[i] = uint8_t((l[i] >> 1) + (r[i] >> 1));
  });
}

// Goes through ComposeRows with both eyes, although only one is copied, so the view has the same
// common area as the two-eye layouts at these origins.
DibPtr ExtractEyeView(const PackedDib* left, const PackedDib* right, OverlapOrigins origins, int takeRight) {
  return ComposeRows(left, right, origins, true, [takeRight](const EyePair& e, int y, uint8_t* d) {
    std::memcpy(d, (takeRight ? e.right : e.left).Row(y), 3 * size_t(e.W));
  });
}

DibPtr MirrorRightHalf(const PackedDib* image) { return MirrorHalves(image, false, true); }
DibPtr MirrorLeftHalf(const PackedDib* image) { return MirrorHalves(image, true, false); }
DibPtr MirrorBothHalves(const PackedDib* image) { return MirrorHalves(image, true, true); }
DibPtr MirrorBottomHalf(const PackedDib* image) { return FlipHalves(image, true, false); }
DibPtr MirrorTopHalf(const PackedDib* image) { return FlipHalves(image, false, true); }
DibPtr MirrorBothHalvesVertically(const PackedDib* image) { return FlipHalves(image, true, true); }

DibPtr DuplicateDib24(const PackedDib* image) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  const int64_t pixels = int64_t(h) * GetDibRowBytes(w, 24);
  // A header that claims more bytes than the block holds is refused, because the copy at the end
  // would read past the block.
  if (GetDibTotalSize(image) > int64_t(image->BlockSize()) || w == 0) return nullptr;
  DibPtr copy = PackedDib::Allocate(sizeof(BitmapInfoHeader) + size_t(pixels), false);
  if (!copy) return nullptr;
  // A clean header: the source's may be longer or name a colour table the copy does not have.
  BitmapInfoHeader* d = copy->Header();
  const BitmapInfoHeader* s = image->Header();
  WriteHeader24(d, w, h);
  // The resolution fields exist only in headers of at least 40 bytes; with a shorter one, these
  // reads would hit other data.
  if (s->biSize >= sizeof(BitmapInfoHeader)) {
    d->biXPelsPerMeter = s->biXPelsPerMeter;
    d->biYPelsPerMeter = s->biYPelsPerMeter;
  }
  // Rows are copied with their padding in one piece, which works because source and copy have the
  // same width and depth and so the same row length.
  std::memcpy(GetDibBits(copy.get()), GetDibBits(image), size_t(pixels));
  return copy;
}

// These are the modes whose output halves are plain or mirrored eye views. Iz3d and AdjustmentView
// are also composed side by side, but are not accepted here.
bool SavedEyeComposable(int mode) {
  return mode == SideBySide || mode == MirrorRight || mode == MirrorLeft || mode == MirrorBoth;
}

// Repeats the steps of ComposeOutput for one half: same origins, same wrap, same common area, then
// the mirror folded into the row copy. A change to how ComposeOutput treats these four modes has
// to be made here and in SavedEyeAsIs too.
DibPtr ComposeSavedEye(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap, bool mirrorLeft,
                       int eye, const ComposeParams& params) {
  if (!SavedEyeComposable(mode)) return nullptr;
  const PackedDib* left = pair.left ? pair.left->image.get() : nullptr;
  const PackedDib* right = pair.right ? pair.right->image.get() : nullptr;
  if (!left || !right) return nullptr;
  OverlapOrigins origins = ComputeOverlapOrigins(GetDibWidth(left), GetDibHeight(left), offsetX, offsetY, params.panoramaMode);
  DibPtr shifted;
  if (panoramaWrap) {
    // Both eyes shifted keep their sizes, which must agree as for the whole.
    if (GetDibWidth(left) != GetDibWidth(right) || GetDibHeight(left) != GetDibHeight(right)) return nullptr;
    // Only the requested eye is shifted, which saves the memory of the other.
    shifted = eye ? ShiftWrapped(right, origins.rightX, origins.rightY) : ShiftWrapped(left, origins.leftX, origins.leftY);
    if (!shifted) return nullptr;
    // Both pointers name the one shifted image, so Prepare still gets a pair of equal size, and
    // e.left and e.right show the same pixels. The origins go back to zero because the shift has
    // already applied them.
    left = right = shifted.get();
    origins = OverlapOrigins{};
  }
  EyePair e;
  if (!e.Prepare(left, right, origins, true)) return nullptr;
  // The whole image would be twice as wide; it is refused past the side limit.
  if (2 * int64_t(e.W) > kMaxDibSide) return nullptr;
  // The right eye follows the mode alone. For the left eye the mode's mirror and mirrorLeft cancel
  // each other, as two reversals restore the row: MirrorBoth with mirrorLeft set copies the left
  // eye plainly, while SideBySide with mirrorLeft set reverses it.
  const bool mirrored = eye ? (mode == MirrorRight || mode == MirrorBoth)
                            : ((mode == MirrorLeft || mode == MirrorBoth) != mirrorLeft);
  DibPtr out = NewImage24(e.W, e.H);
  if (!out) return nullptr;
  const EyeArea& area = eye ? e.right : e.left;
  const ResultRows rows = RowsOf(out.get());
  for (int y = 0; y < e.H; ++y) {
    if (mirrored) ReversePixels(rows.Row(y), area.Row(y), e.W);
    else std::memcpy(rows.Row(y), area.Row(y), 3 * size_t(e.W));
  }
  return out;
}

// The result still belongs to the slot, so it may be used only while the slot holds that image.
// The wrap is no parameter, because with all origins zero a wrapped shift moves nothing.
const PackedDib* SavedEyeAsIs(const StereoPair& pair, int mode, int offsetX, int offsetY, bool mirrorLeft, int eye,
                              const ComposeParams& params) {
  if (!SavedEyeComposable(mode)) return nullptr;
  const PackedDib* left = pair.left ? pair.left->image.get() : nullptr;
  const PackedDib* right = pair.right ? pair.right->image.get() : nullptr;
  if (!left || !right || GetDibBitCount(left) != 24 || GetDibBitCount(right) != 24) return nullptr;
  const int w = GetDibWidth(left), h = GetDibHeight(left);
  // Sizes that ComposeSavedEye would refuse, or would have to crop, give null here, so the caller
  // falls back to it.
  if (w < 1 || h < 1 || GetDibWidth(right) != w || GetDibHeight(right) != h || 2 * int64_t(w) > kMaxDibSide)
    return nullptr;
  const OverlapOrigins o = ComputeOverlapOrigins(w, h, offsetX, offsetY, params.panoramaMode);
  if (o.leftX || o.leftY || o.rightX || o.rightY) return nullptr;
  // Must stay the same rule as in ComposeSavedEye; otherwise an eye that needs a mirror would be
  // handed out unmirrored.
  const bool mirrored = eye ? (mode == MirrorRight || mode == MirrorBoth)
                            : ((mode == MirrorLeft || mode == MirrorBoth) != mirrorLeft);
  return mirrored ? nullptr : eye ? right : left;
}

namespace {

// The modes whose composed image is changed once more before it is the output.
bool ProcessedAfterComposing(int mode) {
  // A mode that gets a second step in ComposeOutput has to be listed here. If it were missing, its
  // rows would go to the sink before that step and the saved picture would lack it.
  switch (mode) {
    case MirrorRight: case MirrorLeft: case MirrorBoth: case Iz3d:
    case MirrorBottom: case MirrorTop: case MirrorBothAboveBelow: case Rirodazav: return true;
    default: return false;
  }
}

// The output, or with a sink, its rows handed to the sink where the final
// composer builds row by row (sink->used; none returned then).
DibPtr ComposeOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                     const ComposeParams& params, RowSink* sink) {
  const PackedDib* left = pair.left ? pair.left->image.get() : nullptr;
  const PackedDib* right = pair.right ? pair.right->image.get() : nullptr;
  if (!left) return nullptr;
  // SingleImage reads the left slot alone; the other modes need both eyes.
  if (!right && mode != SingleImage) return nullptr;
  // The origins come from the left eye's size only. Eyes of different sizes are left for the later
  // steps to refuse.
  OverlapOrigins origins = ComputeOverlapOrigins(GetDibWidth(left), GetDibHeight(left), offsetX, offsetY, params.panoramaMode);

  DibPtr shiftedLeft, shiftedRight;
  if (panoramaWrap) {
    // Refused before the shifts, so no memory is spent on an image that will not be made.
    if (mode == FreeViewLeftRightLeft) return nullptr;
    shiftedLeft = ShiftWrapped(left, origins.leftX, origins.leftY);
    if (!shiftedLeft) return nullptr;
    left = shiftedLeft.get();
    if (mode != SingleImage) {
      shiftedRight = ShiftWrapped(right, origins.rightX, origins.rightY);
      if (!shiftedRight) return nullptr;
      right = shiftedRight.get();
    }
    // The shifted copies already start at their origins; keeping the origins would apply the
    // offsets a second time and crop the result.
    origins = OverlapOrigins{};
  }

  DibPtr composed;
  // The sink is armed only around the composers, and not for modes with a second step, since that
  // step needs the whole image. Those modes return an image even when the caller gave a sink.
  ScopedRowSink armed(ProcessedAfterComposing(mode) ? nullptr : sink);
  switch (mode) {
    case SideBySide:
    case MirrorRight:
    case MirrorLeft:
    case MirrorBoth:
    case Iz3d:
    case AdjustmentView: composed = ComposeSideBySide(left, right, origins); break;
    case AboveBelow:
    case MirrorBottom:
    case MirrorTop:
    case MirrorBothAboveBelow:
    case Rirodazav: composed = ComposeAboveBelow(left, right, origins); break;
    case InterlacedRows: composed = ComposeRowInterlace(left, right, origins); break;
    case GrayAnaglyph: composed = ComposeGrayAnaglyph(left, right, origins, params.anaglyph); break;
    case ColorAnaglyph: composed = ComposeColorAnaglyph(left, right, origins, params.anaglyph); break;
    case SharpLcd: composed = ComposeSharpLcdImage(left, right, origins); break;
    case DlpTv: composed = ComposeCheckerboard(left, right, origins); break;
    case SingleImage:
      // Neither branch goes through the row composers of this file, so a caller with a sink should
      // expect a whole image here.
      composed = GetDibBitCount(left) == 24 ? DuplicateDib24(left) : ConvertDibTo24Bit(left);
      break;
    case LeftOnly:
    case Alternate: composed = ExtractEyeView(left, right, origins, 0); break;
    case RightOnly: composed = ExtractEyeView(left, right, origins, 1); break;
    case InterlacedColumns: composed = ComposeColumnInterlace(left, right, origins); break;
    case FreeViewLeftRightLeft: composed = ComposeLeftRightLeft(left, right, origins); break;
    default: return nullptr;
  }
  if (!composed) return nullptr;

  // Modes without a second step leave this empty, and the composed image itself is then returned.
  DibPtr processed;
  switch (mode) {
    case MirrorRight: processed = MirrorRightHalf(composed.get()); break;
    case MirrorLeft: processed = MirrorLeftHalf(composed.get()); break;
    case MirrorBoth: processed = MirrorBothHalves(composed.get()); break;
    case Iz3d: processed = ConvertToIz3dSideBySide(composed.get(), params.iz3d); break;
    case MirrorBottom: processed = MirrorBottomHalf(composed.get()); break;
    case MirrorTop: processed = MirrorTopHalf(composed.get()); break;
    case MirrorBothAboveBelow:
    case Rirodazav: processed = MirrorBothHalvesVertically(composed.get()); break;
    default: break;
  }
  return processed ? std::move(processed) : std::move(composed);
}

}  // namespace

DibPtr ComposeStereoOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                           const ComposeParams& params) {
  // Without a sink the composers build the whole image and return it.
  return ComposeOutput(pair, mode, offsetX, offsetY, panoramaWrap, params, nullptr);
}

namespace {

// The output handed to an encoder: as rows made on demand (top first, B, G, R)
// where the final composer builds row by row, else whole. Code 1 written, 0
// nothing composed, -1 not written, with the encoder's messages.
Status EncodeStereoOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                          const ComposeParams& params,
                          const std::function<Status(int, int, const BgrRowMaker&)>& encodeRows,
                          const std::function<Status(const PackedDib*)>& encodeWhole) {
  Status encoded;
  RowSink sink;
  // Runs inside ComposeOutput, while the eyes and any shifted copies are still alive. The maker
  // passed on refers to `row`, so encodeRows must finish with it before returning.
  sink.take = [&](int width, int height, const RowMaker& row) {
    // The encoder reads from the top; composers count rows from the bottom.
    encoded = encodeRows(width, height, [&](int top, uint8_t* out) { row(height - 1 - top, out); });
    return encoded.ok();
  };
  DibPtr whole = ComposeOutput(pair, mode, offsetX, offsetY, panoramaWrap, params, &sink);
  // `whole` is empty both when the rows were encoded and when nothing was composed, so sink.used
  // has to be asked first. Only an unused sink with no image means code 0.
  if (!sink.used) {
    if (!whole) return Status::Failed(0);
    encoded = encodeWhole(whole.get());
  }
  // The encoder's own code is replaced by 1 or -1, so that 0 keeps its one meaning; its messages
  // are then added.
  Status result = encoded.ok() ? Status::Ok(1) : Status::Failed(-1);
  return result.Append(encoded);
}

}  // namespace

Status SaveStereoOutputAsJpeg(const std::string& path, const StereoPair& pair, int mode, int offsetX, int offsetY,
                              int panoramaWrap, JpegSaveKind kind, int quality, const ComposeParams& params,
                              const JpegEncodeParams& encode, ProgressStop& progress) {
  // The lambdas hold references to this call's parameters, which is enough because
  // EncodeStereoOutput runs one of them, at most, before it returns.
  return EncodeStereoOutput(
      pair, mode, offsetX, offsetY, panoramaWrap, params,
      [&](int w, int h, const BgrRowMaker& rows) {
        return SaveBgrRowMakerAsJpeg(path, w, h, rows, kind, quality, encode, progress);
      },
      [&](const PackedDib* dib) { return SaveDibAsJpeg(path, dib, kind, quality, encode, progress); });
}

Status SaveStereoOutputAsJpegWithinSize(const std::string& path, const StereoPair& pair, int mode, int offsetX,
                                        int offsetY, int panoramaWrap, JpegSaveKind kind, int64_t maxBytes,
                                        const ComposeParams& params, const JpegEncodeParams& encode,
                                        ProgressStop& progress) {
  return EncodeStereoOutput(
      pair, mode, offsetX, offsetY, panoramaWrap, params,
      [&](int w, int h, const BgrRowMaker& make) {
        // Every trial of the search reads the rows again from the top. What
        // the rows throw (out of memory) fails the trial, and so the save.
        RowsAhead rows(h, 3 * size_t(w), std::cref(make));
        // `rows` is local to this call and refers to `make` instead of copying it; both last until
        // the search has ended.
        return SaveBgrRowsAsJpegWithinSize(path, w, h, [&](int top) { return rows.Row(top); }, kind, maxBytes,
                                           encode, progress);
      },
      [&](const PackedDib* dib) { return SaveDibAsJpegWithinSize(path, dib, kind, maxBytes, encode, progress); });
}

namespace {

// Rounding the step down keeps the longer side from falling below minSide: 4000 x 3000 with
// minSide 640 gives step 6 and a copy of 667 x 500. A smaller image, or a minSide of 0 or less,
// gives step 1 and keeps its size.
int ReductionStepFor(int width, int height, int minSide) {
  const int longer = std::max(width, height);
  return minSide > 0 ? std::max(1, longer / minSide) : 1;
}

// Each pixel the mean of its step-wide run in two rows of its step x step
// block (the row a quarter and three quarters down): a copy to be shown
// small needs no more, and the pass costs two rows per block rather than all.
DibPtr BoxReduce(int width, int height, int step, const RowMaker& row) {
  if (width < 1 || height < 1 || step < 1) return nullptr;
  // Rounded up, so that a partial block at the right or upper edge still gets a pixel: width 10
  // with step 4 gives 3 columns, the last covering 2 pixels.
  const int rw = (width + step - 1) / step, rh = (height + step - 1) / step;
  DibPtr out = NewImage24(rw, rh);
  if (!out) return nullptr;
  const ResultRows rows = RowsOf(out.get());
  // Blocks of reduced rows shared among the cores: the row maker reads only the eyes.
  ForRowBlocks(rh, 2 * int64_t(rh) * width, [&](int firstRow, int lastRow) {
    // Each call has its own buffers, because calls for different blocks may run at the same time.
    std::vector<uint8_t> line(3 * size_t(width));
    std::vector<uint32_t> sums(3 * size_t(rw));
    for (int ry = firstRow; ry < lastRow; ++ry) {
      std::fill(sums.begin(), sums.end(), 0u);
      const int y0 = ry * step, y1 = std::min(height, y0 + step);
      // For a block of 8 rows starting at 0 these are rows 2 and 6; for 2 rows, 0 and 1; for a
      // single row both are the same.
      const int first = y0 + (y1 - y0) / 4, second = y0 + (3 * (y1 - y0)) / 4;
      // A block one row high has one row to sample.
      const int samples = second > first ? 2 : 1;
      const int sampled[2] = {first, second};
      for (int k = 0; k < samples; ++k) {
        // May be called from several threads at once and with rows out of order, so a row maker
        // must not keep state between calls.
        row(sampled[k], line.data());
        const uint8_t* p = line.data();
        for (int rx = 0; rx < rw; ++rx) {
          uint32_t b = 0, g = 0, r = 0;
          // p is not reset per block: the runs adjoin, so it moves once through the line from left
          // to right.
          for (int x = rx * step, end = std::min(width, x + step); x < end; ++x, p += 3)
            b += p[0], g += p[1], r += p[2];
          sums[3 * size_t(rx)] += b, sums[3 * size_t(rx) + 1] += g, sums[3 * size_t(rx) + 2] += r;
        }
      }
      uint8_t* d = rows.Row(ry);
      for (int rx = 0; rx < rw; ++rx) {
        // n counts the pixels really summed, so narrow edge blocks are not darkened. With width 10
        // and step 4 the last block has n = 2 * 2 = 4. Adding n / 2 rounds to nearest: a sum of 10
        // gives (10 + 2) / 4 = 3.
        const uint32_t n = uint32_t(samples) * uint32_t(std::min(width, (rx + 1) * step) - rx * step);
        for (int c = 0; c < 3; ++c) d[3 * rx + c] = uint8_t((sums[3 * size_t(rx) + c] + n / 2) / n);
      }
    }
  });
  return out;
}

}  // namespace

ReducedOutput ReduceImage(const PackedDib* image, int minSide) {
  ReducedOutput r;
  if (!image || GetDibBitCount(image) != 24) return r;
  r.width = GetDibWidth(image);
  r.height = GetDibHeight(image);
  r.image = BoxReduce(r.width, r.height, ReductionStepFor(r.width, r.height, minSide),
                      [&](int y, uint8_t* out) { std::memcpy(out, DibRow(image, y), 3 * size_t(r.width)); });
  // On failure the size is cleared as well, so a result never names a size without holding an
  // image.
  if (!r.image) r = ReducedOutput{};
  return r;
}

namespace {

// A reduced copy of the output: made from its rows where the mode composes
// row by row (the whole image is then never held), else from the image made
// whole.
ReducedOutput ReduceComposed(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                             const ComposeParams& params,
                             const std::function<DibPtr(int width, int height, const RowMaker& row)>& reduceRows,
                             const std::function<ReducedOutput(const PackedDib* whole)>& reduceWhole) {
  ReducedOutput r;
  RowSink sink;
  // Records the full size before reducing, as the row way has no whole image to ask for it later.
  // Returning false marks the sink as failed when no copy could be made.
  sink.take = [&](int width, int height, const RowMaker& row) {
    r.width = width;
    r.height = height;
    r.image = reduceRows(width, height, row);
    return bool(r.image);
  };
  DibPtr whole = ComposeOutput(pair, mode, offsetX, offsetY, panoramaWrap, params, &sink);
  // Once the sink was used `whole` is empty, so the result has to come from r; a failed reduction
  // gives an empty one.
  if (sink.used) return sink.ok ? std::move(r) : ReducedOutput{};
  // `whole` is null here when nothing was composed, so every reduceWhole must accept null and
  // answer with an empty result.
  return reduceWhole(whole.get());
}

}  // namespace

ReducedOutput ReduceStereoOutput(const StereoPair& pair, int mode, int offsetX, int offsetY, int panoramaWrap,
                                 int minSide, const ComposeParams& params) {
  return ReduceComposed(
      pair, mode, offsetX, offsetY, panoramaWrap, params,
      [minSide](int width, int height, const RowMaker& row) {
        return BoxReduce(width, height, ReductionStepFor(width, height, minSide), row);
      },
      [minSide](const PackedDib* whole) { return ReduceImage(whole, minSide); });
}

ReducedOutput ReduceStereoOutputForThumbnail(const StereoPair& pair, int mode, int offsetX, int offsetY,
                                             int panoramaWrap, const ComposeParams& params) {
  // ReduceRowsAsJpegThumbnail serves as the row reducer directly; the lambda does the same for
  // modes that come as a whole image, adding the size and the check for null.
  return ReduceComposed(pair, mode, offsetX, offsetY, panoramaWrap, params, ReduceRowsAsJpegThumbnail,
                        [](const PackedDib* whole) {
                          ReducedOutput r;
                          if (!whole || GetDibBitCount(whole) != 24) return r;
                          r.width = GetDibWidth(whole);
                          r.height = GetDibHeight(whole);
                          r.image = ReduceDibAsJpegThumbnail(whole);
                          if (!r.image) r = ReducedOutput{};
                          return r;
                        });
}

}  // namespace lentiva
