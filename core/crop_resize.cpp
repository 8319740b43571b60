// Crops, the crop-and-scale family and whole-image resizing. Every scaling
// path is driven by per-column and per-row tables worked out once per call, so
// the pixel loops only index rows and add.
#include "core/crop_resize.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/resample_support.h"

namespace lentiva {

namespace {

// A part of an image: origin (column, row from the bottom) and size.
struct Area {
  int x0 = 0, y0 = 0, width = 0, height = 0;
};

// The common area named by the origins; false when it is empty or leaves the image.
bool CommonArea(const PackedDib* dib, const OverlapOrigins& o, int takeRight, Area& area) {
  // The sums run in 64 bits, so extreme origins cannot overflow before the range test sees them.
  const int64_t W = GetDibWidth(dib), H = GetDibHeight(dib);
  // With W = 1000, leftX = 30 and rightX = 10 the common width is 960; it starts at column 30 for
  // the left eye and at column 10 for the right.
  const int64_t w = W - int64_t(o.rightX) - o.leftX, h = H - int64_t(o.rightY) - o.leftY;
  const int64_t x0 = takeRight ? o.rightX : o.leftX, y0 = takeRight ? o.rightY : o.leftY;
  // x0 + w equals W less the other eye's origin, so a negative origin on either side fails here,
  // as x0 < 0 or as an area reaching past W. An accepted area also implies W and H of at least 1,
  // which ScaledSize relies on when it divides by them.
  if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > W || y0 + h > H) return false;
  area = {int(x0), int(y0), int(w), int(h)};
  return true;
}

// trunc(cropW x full / W) computed in extended precision; false for a size of
// 0 or one that no image can have.
bool ScaledSize(const Area& area, int W, int H, int fullWidth, int fullHeight, int& outW, int& outH) {
  const long double w = static_cast<long double>(area.width) * fullWidth / W;
  const long double h = static_cast<long double>(area.height) * fullHeight / H;
  // Tested before the casts, because converting a floating-point value that does not fit an int is
  // undefined. An area 960 wide with W = 1000 and fullWidth = 500 gives 480.
  if (!(w >= 1 && w <= kMaxDibSide && h >= 1 && h <= kMaxDibSide)) return false;
  outW = static_cast<int>(w);
  outH = static_cast<int>(h);
  return true;
}

// Reduces an origin into 0..size-1, so that one subtraction of the size wraps
// any position computed from it.
int ReduceOrigin(int64_t origin, int size) {
  int64_t r = origin % size;
  // The remainder takes the sign of the origin in C++, so -30 with a size of 1000 gives -30 and is
  // lifted to 970. The size must not be 0.
  return int(r < 0 ? r + size : r);
}

// Nearest neighbour through tables: output column j takes source column cols[j],
// output row i source row rows[i].
DibPtr NearestByTables(const PackedDib* src, const std::vector<int>& cols, const std::vector<int>& rows) {
  DibPtr out = CreateDib(int(cols.size()), int(rows.size()), 24);
  if (!out) return nullptr;
  // Byte offsets are worked out once for all rows. Neither table is checked against the source
  // here, so the callers must keep every entry inside the image.
  std::vector<int32_t> offsets(cols.size());
  for (size_t j = 0; j < cols.size(); ++j) offsets[j] = 3 * cols[j];
  auto srcRows = DibRows(src);
  auto dstRows = DibRows(out.get());
  for (size_t i = 0; i < rows.size(); ++i) {
    const uint8_t* s = srcRows[size_t(rows[i])];
    uint8_t* d = dstRows[i];
    for (int32_t off : offsets) {
      d[0] = s[off], d[1] = s[off + 1], d[2] = s[off + 2];
      d += 3;
    }
  }
  return out;
}

// One column or row of the bilinear path: the source line, its neighbour, the
// 8-bit fraction, whether the source pixel is copied without interpolation and
// (rows of the wrapped form) whether the output line stays black.
struct Tap {
  // next may lie one past the last line when copy is set, so it must not be used to reach pixels
  // in that case.
  int32_t index = 0, next = 0;
  uint8_t fraction = 0;
  bool copy = false, black = false;
};

// Builds each output pixel from the two source rows and two source columns its taps name. The row
// tap decides first: black, then copy, then interpolation between rows; a column tap with copy set
// takes its pixel from the lower row alone. A null progress means no reporting.
DibPtr BilinearByTaps(const PackedDib* src, const std::vector<Tap>& cols, const std::vector<Tap>& rows,
                      ProgressSteps* progress) {
  DibPtr out = CreateDib(int(cols.size()), int(rows.size()), 24);
  if (!out) return nullptr;
  const uint8_t* P = ProductTable();
  auto srcRows = DibRows(src);
  auto dstRows = DibRows(out.get());
  for (size_t i = 0; i < rows.size(); ++i) {
    if (progress) progress->At(int64_t(i));
    const Tap& r = rows[i];
    uint8_t* d = dstRows[i];
    // Skipping the row leaves it as CreateDib made it, so this depends on new images starting with
    // zeroed pixels.
    if (r.black) continue;
    const uint8_t* s0 = srcRows[size_t(r.index)];
    if (r.copy) {
      // A copied row is not interpolated across columns either; each output pixel takes the source
      // pixel at its column index.
      for (const Tap& c : cols) std::memcpy(d, s0 + 3 * c.index, 3), d += 3;
      continue;
    }
    // Looked up only after the copy case has left the loop, since for the last source row next
    // would index past the row table.
    const uint8_t* s1 = srcRows[size_t(r.next)];
    const unsigned fy = r.fraction;
    for (const Tap& c : cols) {
      const int64_t a = 3 * int64_t(c.index), b = 3 * int64_t(c.next);
      if (c.copy)
        std::memcpy(d, s0 + a, 3);
      else
        BilinearPixel(P, s0 + a, s0 + b, s1 + a, s1 + b, c.fraction, fy, d);
      d += 3;
    }
  }
  return out;
}

// Taps of the plain bilinear path: positions in 1/16384 pixel from origin << 14;
// the last source line is copied.
std::vector<Tap> PlainTaps(int origin, int cropSize, int outSize, int srcSize) {
  // The step is rounded down, so the last position stays below origin + cropSize and no index
  // leaves the crop. Enlarging 100 pixels to 200 gives a step of 8192, half a pixel.
  const int64_t step = int64_t(cropSize) * 16384 / outSize;
  std::vector<Tap> taps(static_cast<size_t>(outSize));
  int64_t p = int64_t(origin) << 14;
  for (auto& t : taps) {
    t.index = int32_t(p >> 14);
    t.next = t.index + 1;
    // Keeps the top 8 of the 14 fraction bits: position 8192 is index 0 with fraction 128, halfway
    // to the next line.
    t.fraction = uint8_t((p >> 6) & 255);
    // Compared with the image size, not the crop size: a crop that ends inside the image still
    // blends its last line with the source line just outside it.
    t.copy = t.index >= srcSize - 1;
    p += step;
  }
  return taps;
}

// Taps of the wrapped bilinear path: a line beyond the last is wrapped once; a
// column's right neighbour at the last column is column 0 of the same row; a
// row whose source is the top row stays black.
std::vector<Tap> WrappedTaps(int origin, int outSize, int srcSize, bool rowsAxis) {
  const int64_t step = int64_t(srcSize) * 16384 / outSize;
  std::vector<Tap> taps(static_cast<size_t>(outSize));
  int64_t p = int64_t(origin) << 14;
  for (auto& t : taps) {
    int64_t index = p >> 14;
    if (index > srcSize - 1) index -= srcSize;
    t.index = int32_t(index);
    t.fraction = uint8_t((p >> 6) & 255);
    if (rowsAxis) {
      t.black = index == srcSize - 1;
      t.next = t.black ? t.index : t.index + 1;
    } else {
      t.next = index == srcSize - 1 ? 0 : t.index + 1;
    }
    p += step;
  }
  return taps;
}

// Area averaging in 13-bit fixed point, separable, one pass over the source
// rows from the bottom. Area column x is source column cols[x], area row y is
// source row rows[y]; the output is outW x outH with outW <= cols, outH <= rows.
DibPtr AreaAverage(const PackedDib* src, const std::vector<int>& cols, const std::vector<int>& rows, int outW,
                   int outH, ProgressSteps* progress) {
  const int cropW = int(cols.size()), cropH = int(rows.size());
  DibPtr out = CreateDib(outW, outH, 24);
  if (!out) return nullptr;
  // Weight of a source line that falls wholly within one output line, out of 8192. Weights are
  // rounded down, so those of one output pixel never add up to more than 8192; results stay within
  // 255 and the sums fit in 32 bits.
  const int64_t wx = int64_t(outW) * 8192 / cropW, wy = int64_t(outH) * 8192 / cropH;
  std::vector<int32_t> partX(static_cast<size_t>(outW) + 1), partY(static_cast<size_t>(outH) + 1);
  // partX[k] is the weight of k/outW of a source pixel, used where a pixel is split between two
  // outputs.
  for (int k = 0; k <= outW; ++k) partX[size_t(k)] = int32_t(int64_t(k) * 8192 / cropW);
  for (int k = 0; k <= outH; ++k) partY[size_t(k)] = int32_t(int64_t(k) * 8192 / cropH);

  // Horizontal plan, the same for every row: the weight of each source pixel in
  // the output pixel it falls in, and, when it completes that pixel, the weight
  // of its rest in the next one.
  struct Step {
    // now applies to the output pixel being filled and next to the one after it; next is 0 when
    // the source pixel ends exactly on the boundary.
    int32_t offset, now, next;
    bool completes;
  };
  std::vector<Step> plan(static_cast<size_t>(cropW));
  // What the current output pixel still needs, counted so that a source pixel supplies outW and an
  // output pixel takes cropW. It stays within 1..cropW, and within 1..outW when a pixel completes,
  // so the partX indexes below are valid as long as outW <= cropW.
  int64_t L = cropW;
  for (int x = 0; x < cropW; ++x) {
    Step& s = plan[size_t(x)];
    s.offset = 3 * cols[size_t(x)];
    if (outW < L) {
      s = {s.offset, int32_t(wx), 0, false};
      L -= outW;
    } else {
      // Shrinking 3 columns to 2: column 0 gives 5461 to output 0, column 1 is split into 2730 and
      // 2730, and column 2 gives 5461 to output 1. At equal sizes every column completes with
      // weight 8192 and rest 0, an exact copy.
      s = {s.offset, partX[size_t(L)], partX[size_t(outW - L)], true};
      L += cropW - outW;
    }
  }

  // horizontal holds the current source row already shrunk in width; acc gathers the weighted rows
  // of the output row being filled and carries over from one source row to the next.
  std::vector<int32_t> horizontal(static_cast<size_t>(outW) * 3), acc(static_cast<size_t>(outW) * 3, 0);
  auto srcRows = DibRows(src);
  auto dstRows = DibRows(out.get());
  // The vertical counterpart of L: the share of source rows the current output row still needs.
  int64_t R = cropH;
  int outRow = 0;
  for (int y = 0; y < cropH; ++y) {
    if (progress) progress->At(y);
    const uint8_t* s = srcRows[size_t(rows[size_t(y)])];
    int32_t s0 = 0, s1 = 0, s2 = 0;
    int32_t* h = horizontal.data();
    int32_t* hEnd = h + horizontal.size();
    for (const Step& st : plan) {
      const uint8_t* p = s + st.offset;
      if (!st.completes) {
        s0 += st.now * p[0], s1 += st.now * p[1], s2 += st.now * p[2];
      } else {
        // The plan completes outW pixels per row, which fills horizontal exactly; the test keeps
        // the write within the buffer.
        if (h < hEnd) {
          h[0] = (s0 + p[0] * st.now) >> 13, h[1] = (s1 + p[1] * st.now) >> 13, h[2] = (s2 + p[2] * st.now) >> 13;
          h += 3;
        }
        // Assigned rather than added, so the finished pixel's sums are dropped and the rest of
        // this source pixel opens the next one.
        s0 = p[0] * st.next, s1 = p[1] * st.next, s2 = p[2] * st.next;
      }
    }
    const size_t n = horizontal.size();
    // The source row lies wholly inside the output row, so it is only accumulated and nothing is
    // written yet.
    if (outH < R) {
      const int32_t w = int32_t(wy);
      for (size_t k = 0; k < n; ++k) acc[k] += w * horizontal[k];
      R -= outH;
    } else {
      const int32_t now = partY[size_t(R)], next = partY[size_t(outH - R)];
      if (outRow < outH) {
        uint8_t* d = dstRows[size_t(outRow)];
        for (size_t k = 0; k < n; ++k) d[k] = uint8_t((acc[k] + horizontal[k] * now) >> 13);
        ++outRow;
      }
      // Must follow the write above, which still needs the old sums; the rest of this source row
      // then starts the next output row.
      for (size_t k = 0; k < n; ++k) acc[k] = horizontal[k] * next;
      R += cropH - outH;
    }
  }
  return out;
}

// Consecutive line numbers for an unwrapped area; the caller has already checked that they lie in
// the image.
std::vector<int> Sequence(int origin, int count) {
  std::vector<int> v(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) v[size_t(i)] = origin + i;
  return v;
}

// Area lines wrapped once past the image's end.
std::vector<int> WrappedSequence(int origin, int count) {
  std::vector<int> v(static_cast<size_t>(count));
  // count is both the image size and the length of the list, and origin must be in 0..count-1.
  // Origin 3 with count 5 gives 3, 4, 0, 1, 2.
  for (int i = 0; i < count; ++i) v[size_t(i)] = origin + i >= count ? origin + i - count : origin + i;
  return v;
}

// Shrinks by averaging or enlarges bilinearly, whichever the sizes call for:
// the scaling used for the halftone stretch of images that are not 24-bit.
DibPtr StretchArea(const PackedDib* src, const Area& a, int outW, int outH) {
  // AreaAverage can only shrink, so a size that grows on either axis goes to the bilinear path for
  // both axes.
  if (outW <= a.width && outH <= a.height)
    return AreaAverage(src, Sequence(a.x0, a.width), Sequence(a.y0, a.height), outW, outH, nullptr);
  return BilinearByTaps(src, PlainTaps(a.x0, a.width, outW, GetDibWidth(src)),
                        PlainTaps(a.y0, a.height, outH, GetDibHeight(src)), nullptr);
}

// The origin the wrapped forms start from, reduced into the image.
void WrappedOrigin(const PackedDib* dib, const OverlapOrigins& o, int takeRight, int& x0, int& y0) {
  x0 = ReduceOrigin(takeRight ? o.rightX : o.leftX, GetDibWidth(dib));
  y0 = ReduceOrigin(takeRight ? o.rightY : o.leftY, GetDibHeight(dib));
}

// Run this before WrappedOrigin, whose remainder needs image sizes above 0. It also rules out the
// output sizes of 0 that the step calculations would divide by.
bool ValidWrappedSize(const PackedDib* dib, int width, int height) {
  return dib && GetDibWidth(dib) > 0 && GetDibHeight(dib) > 0 && width >= 1 && height >= 1 && width <= kMaxDibSide &&
         height <= kMaxDibSide;
}

// Copies 1:1 the source rectangle (x, y from the bottom, w x h) of a 24-bit image
// to (dx, dy from the bottom) of a 24-bit canvas, clipped to both.
void Blit24(const PackedDib* src, int x, int y, int w, int h, PackedDib* dst, int dx, int dy) {
  const int W = GetDibWidth(src), H = GetDibHeight(src), DW = GetDibWidth(dst), DH = GetDibHeight(dst);
  // Cutting the source's left edge moves the target by the same amount: x = -5 and w = 20 become x
  // = 0 and w = 15, with dx 5 further right.
  if (x < 0) w += x, dx -= x, x = 0;
  if (y < 0) h += y, dy -= y, y = 0;
  if (dx < 0) w += dx, x -= dx, dx = 0;
  if (dy < 0) h += dy, y -= dy, dy = 0;
  // The starts are no longer negative, so only the far edges are left to clip; a rectangle wholly
  // outside ends with a size of 0 or less.
  w = std::min({w, W - x, DW - dx});
  h = std::min({h, H - y, DH - dy});
  if (w <= 0 || h <= 0) return;
  for (int r = 0; r < h; ++r) std::memcpy(DibRow(dst, dy + r) + 3 * dx, DibRow(src, y + r) + 3 * x, size_t(w) * 3);
}

// Packed pixels start at the high bits: at 4 bits, pixel 5 is the low half of byte 2; at 1 bit,
// pixel 10 is bit 5 of byte 1.
int GetPixelIndex(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 8: return row[x];
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
  return 0;
}

// Below 8 bits the value is ORed in, so the row must start zeroed and each pixel may be set only
// once.
void SetPixelIndex(uint8_t* row, int x, int bits, int value) {
  switch (bits) {
    case 8: row[x] = uint8_t(value); break;
    case 4: row[x >> 1] |= uint8_t((value & 15) << ((x & 1) ? 0 : 4)); break;
    case 1: row[x >> 3] |= uint8_t((value & 1) << (7 - (x & 7))); break;
  }
}

}  // namespace

DibPtr CropDib(StatusSink& sink, const PackedDib* dib, int left, int top, int right, int bottom) {
  if (!dib) return nullptr;
  DibPtr converted;
  const int bitsIn = GetDibBitCount(dib);
  // Palette images keep their depth. Otherwise src may point into converted, which therefore has
  // to live until the copy is done.
  const PackedDib* src = (bitsIn == 1 || bitsIn == 4 || bitsIn == 8) ? dib : As24Bit(dib, converted);
  if (!src) return nullptr;
  const int W = GetDibWidth(src), H = GetDibHeight(src), bits = GetDibBitCount(src);
  left = std::max(left, 0), top = std::max(top, 0);
  right = std::min(right, W), bottom = std::min(bottom, H);
  if (right <= left || bottom <= top) return nullptr;
  const int w = right - left, h = bottom - top;
  DibPtr out = CreateDib(w, h, bits);
  if (!out) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  if (bits <= 8) {
    // Limited to the entries the new depth can hold, so a larger count in the source header cannot
    // overrun the output's table.
    const uint32_t colors = std::min<uint32_t>(GetDibColorCount(src), 1u << bits);
    std::memcpy(GetDibColorTable(out.get()), GetDibColorTable(src), size_t(colors) * 4);
  }
  // The rectangle counts rows from the top, the stored rows from the bottom: with H = 100, top 10
  // and bottom 30 select stored rows 70 to 89.
  const int srcY = H - bottom;
  for (int r = 0; r < h; ++r) {
    const uint8_t* s = DibRow(src, srcY + r);
    uint8_t* d = DibRow(out.get(), r);
    if (bits == 24)
      std::memcpy(d, s + 3 * int64_t(left), size_t(w) * 3);
    else if (bits == 8)
      std::memcpy(d, s + left, size_t(w));
    else
      for (int x = 0; x < w; ++x) SetPixelIndex(d, x, bits, GetPixelIndex(s, left + x, bits));
  }
  return out;
}

DibPtr CropDibMargins(StatusSink& sink, const PackedDib* dib, OverlapOrigins origins, int takeRight) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  Area a;
  if (!src || !CommonArea(src, origins, takeRight, a)) return nullptr;
  DibPtr out = CreateDib(a.width, a.height, 24);
  if (!out) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  // CommonArea has already confined the area to the image, so the clipping in Blit24 removes
  // nothing.
  Blit24(src, a.x0, a.y0, a.width, a.height, out.get(), 0, 0);
  return out;
}

DibPtr CenterDibOnBlackCanvas(StatusSink& sink, const PackedDib* dib, int width, int height) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src) return nullptr;
  DibPtr out = CreateDib(width, height, 24);
  if (!out) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  const int w = GetDibWidth(src), h = GetDibHeight(src);
  // Both are negative when the image is larger than the canvas; Blit24 then cuts the overhang and
  // the middle of the image is kept.
  const int dx = (width - w) / 2, dyTop = (height - h) / 2;
  // Converts the top margin to a row from the bottom. For height 101 and h 50 there are 25 black
  // rows above and 26 below.
  Blit24(src, 0, 0, w, h, out.get(), dx, height - h - dyTop);
  return out;
}

DibPtr CropResizeDib(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight, OverlapOrigins origins,
                     int takeRight, ResampleQuality quality) {
  if (!dib) return nullptr;
  // Quality is decided before depth, because the high-quality path sends images that are not
  // 24-bit to the halftone stretch itself.
  if (quality == ResampleQuality::High) return CropResizeDibQuality(sink, dib, fullWidth, fullHeight, origins, takeRight);
  if (GetDibBitCount(dib) != 24) return CropResizeDibHalftone(sink, dib, fullWidth, fullHeight, origins, takeRight);
  Area a;
  int outW, outH;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  if (!CommonArea(dib, origins, takeRight, a) || !ScaledSize(a, W, H, fullWidth, fullHeight, outW, outH))
    return nullptr;
  // Steps in 1/1024 pixel, rounded down so the last position stays inside the area: 1000 columns
  // to 300 gives 3413, and output column 299 reads area column 996.
  const int64_t stepX = int64_t(a.width) * 1024 / outW, stepY = int64_t(a.height) * 1024 / outH;
  std::vector<int> cols(static_cast<size_t>(outW)), rows(static_cast<size_t>(outH));
  for (int j = 0; j < outW; ++j) cols[size_t(j)] = int(((int64_t(a.x0) << 10) + j * stepX) >> 10);
  for (int i = 0; i < outH; ++i) rows[size_t(i)] = int(((int64_t(a.y0) << 10) + i * stepY) >> 10);
  return NearestByTables(dib, cols, rows);
}

DibPtr CropResizeDibQuality(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight,
                            OverlapOrigins origins, int takeRight) {
  if (!dib) return nullptr;
  if (GetDibBitCount(dib) != 24) return CropResizeDibHalftone(sink, dib, fullWidth, fullHeight, origins, takeRight);
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  // A 0 in either size resets both to the image's own, unlike ResizeDib, which treats each size
  // separately.
  if (fullWidth == 0 || fullHeight == 0) fullWidth = W, fullHeight = H;
  if (fullWidth > W || fullHeight > H) return CropResizeDibBilinear(dib, fullWidth, fullHeight, origins, takeRight);
  Area a;
  int outW, outH;
  if (!CommonArea(dib, origins, takeRight, a) || !ScaledSize(a, W, H, fullWidth, fullHeight, outW, outH))
    return nullptr;
  // Neither full size exceeds the image here, so the scaled area is no larger than the source
  // area, as AreaAverage requires.
  return AreaAverage(dib, Sequence(a.x0, a.width), Sequence(a.y0, a.height), outW, outH, nullptr);
}

DibPtr CropResizeDibHalftone(StatusSink& sink, const PackedDib* dib, int fullWidth, int fullHeight,
                             OverlapOrigins origins, int takeRight) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  Area a;
  int outW, outH;
  // An invalid area or size returns null without a message; only a failed stretch is reported to
  // the sink.
  if (!src || !CommonArea(src, origins, takeRight, a) ||
      !ScaledSize(a, GetDibWidth(src), GetDibHeight(src), fullWidth, fullHeight, outW, outH))
    return nullptr;
  DibPtr out = StretchArea(src, a, outW, outH);
  if (!out) ReportCannotCreateBitmap(sink);
  return out;
}

DibPtr CropResizeDibBilinear(const PackedDib* dib, int fullWidth, int fullHeight, OverlapOrigins origins,
                             int takeRight) {
  if (!dib || GetDibBitCount(dib) != 24) return nullptr;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  Area a;
  int outW, outH;
  if (!CommonArea(dib, origins, takeRight, a) || !ScaledSize(a, W, H, fullWidth, fullHeight, outW, outH))
    return nullptr;
  return BilinearByTaps(dib, PlainTaps(a.x0, a.width, outW, W), PlainTaps(a.y0, a.height, outH, H), nullptr);
}

DibPtr CropResizeDibWrapped(StatusSink& sink, const PackedDib* dib, int width, int height, OverlapOrigins origins,
                            int takeRight, ResampleQuality quality) {
  if (!dib) return nullptr;
  if (quality == ResampleQuality::High) return CropResizeDibWrappedQuality(sink, dib, width, height, origins, takeRight);
  if (GetDibBitCount(dib) != 24) return CropResizeDibWrappedHalftone(sink, dib, width, height, origins, takeRight);
  if (!ValidWrappedSize(dib, width, height)) return nullptr;
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  int x0, y0;
  WrappedOrigin(dib, origins, takeRight, x0, y0);
  const int64_t stepX = int64_t(W) * 1024 / width, stepY = int64_t(H) * 1024 / height;
  std::vector<int> cols(static_cast<size_t>(width)), rows(static_cast<size_t>(height));
  for (int j = 0; j < width; ++j) {
    int64_t c = ((int64_t(x0) << 10) + j * stepX) >> 10;
    // x0 is below W and the steps add less than W, so one subtraction brings any column back into
    // the image.
    cols[size_t(j)] = int(c > W - 1 ? c - W : c);
  }
  for (int i = 0; i < height; ++i) {
    int64_t r = ((int64_t(y0) << 10) + i * stepY) >> 10;
    rows[size_t(i)] = int(r > H - 1 ? r - H : r);
  }
  return NearestByTables(dib, cols, rows);
}

DibPtr CropResizeDibWrappedQuality(StatusSink& sink, const PackedDib* dib, int width, int height,
                                   OverlapOrigins origins, int takeRight) {
  if (!dib) return nullptr;
  if (GetDibBitCount(dib) != 24) return CropResizeDibWrappedHalftone(sink, dib, width, height, origins, takeRight);
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  // Must come before ValidWrappedSize, which would refuse the 0 that stands for the image's own
  // size.
  if (width == 0 || height == 0) width = W, height = H;
  if (width > W || height > H) return CropResizeDibWrappedBilinear(dib, width, height, origins, takeRight);
  if (!ValidWrappedSize(dib, width, height)) return nullptr;
  int x0, y0;
  WrappedOrigin(dib, origins, takeRight, x0, y0);
  return AreaAverage(dib, WrappedSequence(x0, W), WrappedSequence(y0, H), width, height, nullptr);
}

DibPtr CropResizeDibWrappedHalftone(StatusSink& sink, const PackedDib* dib, int width, int height,
                                    OverlapOrigins origins, int takeRight) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src || !ValidWrappedSize(src, width, height)) return nullptr;
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  // The four pieces of the stretch put source column W - sx at the left edge
  // and source row sy at the bottom: one wrapped copy, then one stretch.
  const int sx = ReduceOrigin(takeRight ? origins.leftX : origins.rightX, W);
  // Vertically the origin is that of the eye being taken, while the horizontal shift above uses
  // the other eye's.
  const int sy = ReduceOrigin(takeRight ? origins.rightY : origins.leftY, H);
  DibPtr shifted = CreateDib(W, H, 24);
  if (!shifted) {
    ReportCannotCreateBitmap(sink);
    return nullptr;
  }
  // With W = 1000 and sx = 30 the copy starts at column 970: source columns 970 to 999 fill output
  // columns 0 to 29, and columns 0 to 969 follow.
  const int startX = sx == 0 ? 0 : W - sx;
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = DibRow(src, y + sy >= H ? y + sy - H : y + sy);
    uint8_t* d = DibRow(shifted.get(), y);
    std::memcpy(d, s + 3 * int64_t(startX), size_t(W - startX) * 3);
    std::memcpy(d + 3 * int64_t(W - startX), s, size_t(startX) * 3);
  }
  // The wrap is already in the pixels, so an ordinary stretch of the whole image suffices; its
  // edges are not blended across the seam.
  DibPtr out = StretchArea(shifted.get(), Area{0, 0, W, H}, width, height);
  if (!out) ReportCannotCreateBitmap(sink);
  return out;
}

DibPtr CropResizeDibWrappedBilinear(const PackedDib* dib, int width, int height, OverlapOrigins origins,
                                    int takeRight) {
  if (!dib || GetDibBitCount(dib) != 24 || !ValidWrappedSize(dib, width, height)) return nullptr;
  int x0, y0;
  WrappedOrigin(dib, origins, takeRight, x0, y0);
  return BilinearByTaps(dib, WrappedTaps(x0, width, GetDibWidth(dib), false),
                        WrappedTaps(y0, height, GetDibHeight(dib), true), nullptr);
}

DibPtr ResizeDib(const PackedDib* dib, int width, int height, ProgressStop& progress) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src) return nullptr;
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  if (width == 0) width = W;
  if (height == 0) height = H;
  if (width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  if (width > W || height > H) return ResizeDibBilinear(src, width, height, progress);
  // AreaAverage reports once per source row, so the last step is H - 1; the bilinear path reports
  // per output row and counts to height - 1.
  ProgressSteps steps(progress, H - 1);
  return AreaAverage(src, Sequence(0, W), Sequence(0, H), width, height, &steps);
}

DibPtr ResizeDibBilinear(const PackedDib* dib, int width, int height, ProgressStop& progress) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src || width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  ProgressSteps steps(progress, height - 1);
  return BilinearByTaps(src, PlainTaps(0, W, width, W), PlainTaps(0, H, height, H), &steps);
}

DibPtr ResizeDibToGray(const PackedDib* dib, int width, int height) {
  DibPtr converted;
  const PackedDib* src = As24Bit(dib, converted);
  if (!src || width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  DibPtr out = CreateDib(width, height, 8);
  if (!out) return nullptr;
  RgbQuad* table = GetDibColorTable(out.get());
  // Each index maps to the grey of the same value, so the pixel bytes are the brightness itself.
  for (int i = 0; i < 256; ++i) table[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  const int W = GetDibWidth(src), H = GetDibHeight(src);
  const int64_t stepX = int64_t(W) * 1024 / width, stepY = int64_t(H) * 1024 / height;
  // trunc(0.299 R + 0.587 G + 0.114 B), the three products looked up.
  static const auto weights = [] {
    // A function-local static: filled on the first call, with initialisation that C++ makes
    // thread-safe, and only read afterwards.
    std::array<std::array<double, 256>, 3> t{};
    for (int v = 0; v < 256; ++v) t[0][size_t(v)] = 0.299 * v, t[1][size_t(v)] = 0.587 * v, t[2][size_t(v)] = 0.114 * v;
    return t;
  }();
  std::vector<int32_t> offsets(static_cast<size_t>(width));
  for (int j = 0; j < width; ++j) offsets[size_t(j)] = int32_t(3 * ((j * stepX) >> 10));
  auto srcRows = DibRows(src);
  auto dstRows = DibRows(out.get());
  for (int k = 0; k < height; ++k) {
    const uint8_t* s = srcRows[size_t((k * stepY) >> 10)];
    // Source rows are read from the bottom up and stored from the end backwards, so the first row
    // in memory is the top of the picture.
    uint8_t* d = dstRows[size_t(height - 1 - k)];
    for (int j = 0; j < width; ++j) {
      const uint8_t* p = s + offsets[size_t(j)];
      // Pixels are stored blue, green, red. The sum is truncated once, not per product: R 100, G
      // 50, B 200 gives 29.9 + 29.35 + 22.8 = 82.05, stored as 82.
      d[j] = uint8_t(weights[0][p[2]] + weights[1][p[1]] + weights[2][p[0]]);
    }
  }
  return out;
}

}  // namespace lentiva
