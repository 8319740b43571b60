/*
 * Runs lens, rotation and perspective corrections on 8-bit grey pictures, and also zooms them,
 * overlays two of them in colour, draws guide lines and turns points. A correction wraps its
 * source in a GreyRunner and hands that to a position generator of the geometry namespace; the
 * runner's Make allocates the result and gives the generator a GreySink, which turns source
 * positions into pixels. The whole chain goes through Dispatch with GreyOps, whose steps call the
 * single corrections declared in the header. Picture functions check their input with Usable and
 * return null or 0 when it fails or memory runs out.
 */
#include "stereo/preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/geometry_positions.h"

namespace lentiva {
namespace {

using namespace geometry;

DibPtr NewGrey(int w, int h) {
  DibPtr out = CreateDib(w, h, 8);
  if (!out) return nullptr;
  RgbQuad* palette = GetDibColorTable(out.get());
  // The identity palette makes an index equal to its brightness, so the code can compute with
  // pixel bytes directly.
  for (int i = 0; i < 256; ++i) palette[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return out;
}

// Collects the start of each stored row, so that pixel access needs no stride arithmetic. The
// stride is worked out for 8 bits per pixel, so the picture must have passed Usable or come from
// NewGrey. The pointers lead into the picture and are valid only while it lives.
std::vector<const uint8_t*> GreyRows(const PackedDib* dib) {
  const int h = GetDibHeight(dib);
  const int64_t stride = GetDibRowBytes(GetDibWidth(dib), 8);
  std::vector<const uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = GetDibBits(dib) + y * stride;
  return rows;
}
std::vector<uint8_t*> GreyRows(PackedDib* dib) {
  const int h = GetDibHeight(dib);
  const int64_t stride = GetDibRowBytes(GetDibWidth(dib), 8);
  std::vector<uint8_t*> rows(static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) rows[size_t(y)] = GetDibBits(dib) + y * stride;
  return rows;
}

// Takes the pixel only where it has a right and an upper neighbour, as the
// 24-bit sink does; the rest stays black.
class GreySink {
 public:
  GreySink(const PackedDib* src, PackedDib* dst, int xBits, int yBits, bool nearest)
      : P_(ProductTable()), src_(GreyRows(src)), dst_(GreyRows(dst)), W_(GetDibWidth(src)), H_(GetDibHeight(src)),
        xBits_(xBits), yBits_(yBits), nearest_(nearest) {}
  // Writes one output pixel from the source position x, y, given in fixed point with xBits_ and
  // yBits_ fractional bits. The caller must keep column and row inside the output, since only the
  // source position is checked here.
  void Put(int column, int row, int64_t x, int64_t y) {
    if (x < 0 || y < 0) return;
    const int64_t sx = x >> xBits_, sy = y >> yBits_;
    // Nearest sampling obeys this limit too, although it reads a single pixel, so both modes fill
    // the same area.
    if (sx >= W_ - 1 || sy >= H_ - 1) return;
    const uint8_t* s0 = src_[size_t(sy)] + sx;
    if (nearest_) {
      dst_[size_t(row)][column] = *s0;
      return;
    }
    const uint8_t* s1 = src_[size_t(sy) + 1] + sx;
    // The top 8 fractional bits become the blend weights, which requires at least 8 fractional
    // bits. With xBits_ 16, x = 98304 gives sx = 1 and fx = 384 & 255 = 128, halfway between
    // columns 1 and 2.
    const unsigned fx = unsigned(x >> (xBits_ - 8)) & 255, fy = unsigned(y >> (yBits_ - 8)) & 255;
    dst_[size_t(row)][column] = BilinearChannel(P_, s0[0], s0[1], s1[0], s1[1], fx, fy);
  }

 private:
  const uint8_t* P_;
  std::vector<const uint8_t*> src_;
  std::vector<uint8_t*> dst_;
  int64_t W_, H_;
  int xBits_, yBits_;
  bool nearest_;
};

// The adapter through which a position generator sees a grey picture: source size, progress, the
// failure value and Make. It does not own the source, which must outlive it.
class GreyRunner {
 public:
  GreyRunner(const PackedDib* dib, PreviewSampling sampling) : dib_(dib), sampling_(sampling) {}
  // The previews show no progress.
  ProgressStop& Progress() const { return NoProgress(); }
  int SourceWidth() const { return GetDibWidth(dib_); }
  int SourceHeight() const { return GetDibHeight(dib_); }
  DibPtr Fail() const { return nullptr; }
  template <class Generate>
  DibPtr Make(int w, int h, int xBits, int yBits, bool, bool, Generate&& generate) {
    // The generator runs only once the result exists; the sink refers to that result, so it must
    // not be kept after generate returns. The two unnamed flags have no effect on grey pictures.
    DibPtr out = NewGrey(w, h);
    if (!out) return nullptr;
    GreySink sink(dib_, out.get(), xBits, yBits, sampling_ == PreviewSampling::Nearest);
    generate(sink);
    return out;
  }

 private:
  const PackedDib* dib_;
  PreviewSampling sampling_;
};

// The null test must come first, because the other two read the header. The 8-bit test protects
// GreyRows, which assumes one byte per pixel.
bool Usable(const PackedDib* dib) { return dib && GetDibBitCount(dib) == 8 && GetDibWidth(dib) > 0; }

// The single steps of the chain, named as the chain names them: its
// perspectiveH is the turn about the vertical axis, its perspectiveV the tilt.
// An intermediate picture loses its outer ring before the next step reads it,
// as in the colour chain, so that both chains show the same pixels.
struct GreyOps {
  int reverse;
  PreviewSampling sampling;
  DibPtr Barrel(const PackedDib* d, int a) { return CorrectGrayBarrel(d, a, sampling); }
  DibPtr Rotate(const PackedDib* d, int a, int, int) { return RotateGrayDib(d, a, sampling); }
  // Overload resolution decides about the border: a const picture takes the version above and is
  // left untouched, a mutable one is cleared in place. The comma finishes the clearing before the
  // rotation reads the picture.
  DibPtr Rotate(PackedDib* d, int a, int, int) { return ClearDibBorder(d), RotateGrayDib(d, a, sampling); }
  DibPtr PerspectiveH(const PackedDib* d, int a, int, int, const CameraModel& c) {
    return CorrectGrayPerspectiveV(d, a, reverse, c, sampling);
  }
  DibPtr PerspectiveH(PackedDib* d, int a, int, int, const CameraModel& c) {
    return ClearDibBorder(d), CorrectGrayPerspectiveV(d, a, reverse, c, sampling);
  }
  DibPtr PerspectiveV(const PackedDib* d, int a, int, int, int s, const CameraModel& c) {
    return CorrectGrayPerspectiveH(d, a, s, reverse, c, sampling);
  }
  DibPtr PerspectiveV(PackedDib* d, int a, int, int, int s, const CameraModel& c) {
    return ClearDibBorder(d), CorrectGrayPerspectiveH(d, a, s, reverse, c, sampling);
  }
};

// Keeps scales at 1 or more, so that the divisions by the scale in ZoomGrayDib and TurnPoint
// cannot divide by zero.
int PositiveScale(int s) { return s <= 0 ? 1 : s; }

}  // namespace

DibPtr CorrectGrayBarrel(const PackedDib* image, int coefficient, PreviewSampling sampling) {
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return Barrel(run, coefficient);
}

DibPtr RotateGrayDib(const PackedDib* image, int angle, PreviewSampling sampling) {
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return Rotate(run, angle, 0, 0);
}

DibPtr CorrectGrayPerspectiveV(const PackedDib* image, int angle, int reversePerspective, const CameraModel& camera,
                               PreviewSampling sampling) {
  // Only the value 1 selects the reverse form. It is chosen before the Usable test because the
  // reverse function makes that test itself.
  if (reversePerspective == 1) return CorrectGrayPerspectiveVReverse(image, angle, camera, sampling);
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return geometry::PerspectiveH(run, angle, 0, 0, camera);
}

DibPtr CorrectGrayPerspectiveVReverse(const PackedDib* image, int angle, const CameraModel& camera,
                                      PreviewSampling sampling) {
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return geometry::PerspectiveHReverse(run, angle, 0, 0, camera);
}

DibPtr CorrectGrayPerspectiveH(const PackedDib* image, int angle, int shift, int reversePerspective,
                               const CameraModel& camera, PreviewSampling sampling) {
  if (reversePerspective == 1) return CorrectGrayPerspectiveHReverse(image, angle, shift, camera, sampling);
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return geometry::PerspectiveV(run, angle, 0, 0, shift, camera);
}

DibPtr CorrectGrayPerspectiveHReverse(const PackedDib* image, int angle, int shift, const CameraModel& camera,
                                      PreviewSampling sampling) {
  if (!Usable(image)) return nullptr;
  GreyRunner run(image, sampling);
  return geometry::PerspectiveVReverse(run, angle, 0, 0, shift, camera);
}

DibPtr CorrectDibGeometryPreview(const PackedDib* image, int barrel, int rotation, int perspectiveV, int perspectiveH,
                                 int other, int shift, int reversePerspective, const CameraModel& camera,
                                 PreviewSampling sampling) {
  if (!Usable(image)) return nullptr;
  GreyOps ops{reversePerspective, sampling};
  return Dispatch(ops, image, barrel, rotation, perspectiveV, perspectiveH, other, 0, 0, shift, camera);
}

DibPtr ZoomGrayDib(const PackedDib* image, int scale) {
  if (!Usable(image)) return nullptr;
  const int64_t s = PositiveScale(scale);
  const int64_t W = GetDibWidth(image), H = GetDibHeight(image);
  DibPtr out = NewGrey(int(W), int(H));
  if (!out) return nullptr;
  const auto src = GreyRows(image);
  const auto dst = GreyRows(out.get());
  if (s <= 1000) {
    // Shrinking pushes source pixels to their targets. With W = 100 and s = 500, W2 is 50 and
    // columns 0 to 99 land on 25 to 74; where two share a target, the later one wins. Targets
    // advance by at most one per step, so no gaps appear.
    const int64_t W2 = s * W / 1000, H2 = s * H / 1000;
    for (int64_t j = 0; j < H; ++j) {
      const int64_t row = (H - H2) / 2 + j * H2 / H;
      if (row < 0 || row >= H) continue;
      for (int64_t i = 0; i < W; ++i) {
        const int64_t column = (W - W2) / 2 + i * W2 / W;
        if (column >= 0 && column < W) dst[size_t(row)][column] = src[size_t(j)][i];
      }
    }
  } else {
    // Enlarging pulls instead, because pushing would leave holes between the spread pixels. With W
    // = 100 and s = 2000, Ws is 50 and output columns 0 and 1 both read source column 25. The last
    // output row and column are not written.
    const int64_t Ws = W * 1000 / s, Hs = H * 1000 / s;
    for (int64_t j = 0; j < H - 1; ++j) {
      const int64_t row = (H - Hs) / 2 + j * Hs / H;
      if (row < 0 || row >= H) continue;
      for (int64_t i = 0; i < W - 1; ++i) {
        const int64_t column = (W - Ws) / 2 + i * Ws / W;
        if (column >= 0 && column < W) dst[size_t(j)][i] = src[size_t(row)][column];
      }
    }
  }
  return out;
}

DibPtr OverlayEdgeMaps(const PackedDib* left, const PackedDib* right, int offsetX, int offsetY, int mode,
                       std::array<int32_t, 4>& origins) {
  if (!Usable(left) || !Usable(right)) return nullptr;
  const int w = std::min(GetDibWidth(left), GetDibWidth(right));
  const int h = std::min(GetDibHeight(left), GetDibHeight(right));
  auto limit = [](int v, int side) {
    // Keeps at least 10 pixels of overlap: on a side of 100 an offset of 150 becomes 90. A side of
    // 10 or less forces the offset to 0.
    const int m = std::max(side - 10, 0);
    return std::clamp(v, -m, m);
  };
  const int x = limit(offsetX, w), y = limit(offsetY, h);
  const int ow = w - std::abs(x), oh = h - std::abs(y);
  DibPtr out = CreateDib(ow, oh, 24);
  if (!out) return nullptr;
  // A positive offset skips columns or rows of the left map, a negative one those of the right.
  // With x = 5, left column 5 lies over right column 0.
  const int lx = std::max(x, 0), ly = std::max(y, 0), rx = std::max(-x, 0), ry = std::max(-y, 0);
  origins = {lx, ly, rx, ry};
  const auto ls = GreyRows(left);
  const auto rs = GreyRows(right);
  for (int k = 0; k < oh; ++k) {
    const uint8_t* a = ls[size_t(k + ly)] + lx;
    const uint8_t* b = rs[size_t(k + ry)] + rx;
    uint8_t* d = DibRow(out.get(), k);
    for (int n = 0; n < ow; ++n, d += 3) {
      // Red is raised by 32 and saturates at 255, which 223 + 32 just reaches. Mode 2 therefore
      // sets red to 32, the value an empty left map would give.
      uint8_t red = a[n] > 223 ? 255 : uint8_t(a[n] + 32), gb = b[n];
      if (mode == 1) gb = 0;
      if (mode == 2) red = 32;
      d[0] = gb, d[1] = gb, d[2] = red;
    }
  }
  return out;
}

int DrawLineOnGrayDib(PackedDib* image, int x1, int y1, int x2, int y2) {
  if (!Usable(image)) return 0;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  // The last row is excluded so that after the flip, h - 2 - y, the black companion at row + 1
  // still exists. With h = 100, y = 0 becomes stored row 98 and its companion 99.
  auto valid = [&](int x, int y) { return x >= 0 && x < w && y >= 0 && y <= h - 2; };
  if (!valid(x1, y1) || !valid(x2, y2)) return 0;
  const auto rows = GreyRows(image);
  auto put = [&](int64_t x, int64_t row, uint8_t v) {
    if (x >= 0 && x < w && row >= 0 && row < h) rows[size_t(row)][x] = v;
  };
  // Stored rows, bottom-up.
  int64_t ax = x1, ar = h - 2 - y1, bx = x2, br = h - 2 - y2;
  // The first pass steps through columns, the second through rows; together they leave no gaps in
  // flat or steep lines. A vertical line skips the first and a horizontal one the second, so
  // neither divides by zero. Both passes leave out their end point.
  if (ax > bx) std::swap(ax, bx), std::swap(ar, br);
  for (int64_t c = ax; c < bx; ++c) {
    const int64_t r = ar + (br - ar) * (c - ax) / (bx - ax);
    put(c, r, 255);
    put(c, r + 1, 0);
  }
  if (ar > br) std::swap(ax, bx), std::swap(ar, br);
  for (int64_t r = ar; r < br; ++r) {
    const int64_t c = ax + (bx - ax) * (r - ar) / (br - ar);
    put(c, r, 255);
    put(c + 1, r, 0);
  }
  return 1;
}

namespace {
// The angle is in tenths of a degree, and with y downwards a positive one turns clockwise. In a
// 100 x 100 area, (70, 50) at angle 900 has the distance (20, 0), turned to (0, 20); with num /
// den = 500 / 1000 the result is (50, 60). Fractions are cut towards zero, and the 64-bit result
// is clamped because a small scale can push it beyond 32 bits.
DibPoint TurnPoint(int x, int y, int width, int height, int angle, int64_t num, int64_t den) {
  const double r = angle * M_PI / 1800;
  const int64_t gx = x - width / 2, gy = y - height / 2;
  const int64_t u = int64_t(gx * std::cos(r) - gy * std::sin(r));
  const int64_t v = int64_t(gx * std::sin(r) + gy * std::cos(r));
  return {ClampToInt32(width / 2 + u * num / den), ClampToInt32(height / 2 + v * num / den)};
}
}  // namespace

DibPoint RotatePointShrink(int x, int y, int width, int height, int angle, int scale) {
  return TurnPoint(x, y, width, height, angle, 1000, PositiveScale(scale));
}

DibPoint RotatePointEnlarge(int x, int y, int width, int height, int angle, int scale) {
  return TurnPoint(x, y, width, height, angle, PositiveScale(scale), 1000);
}

}  // namespace lentiva
