// The position generators of the geometric corrections, shared by the image
// forms (which sample a picture) and the warp-map forms (which read an older
// map). Each correction is written once, as a template over a runner: the
// runner makes the output (image or map) and hands the generator a sink whose
// Put(column, row, x, y) takes the source position of one output pixel, x and
// y in fixed point with the runner-given fraction bits (10 or 14). The runner's
// Progress() is the object the generator reports its rows to.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/camera_model.h"
#include "core/parallel_rows.h"
#include "core/resample_support.h"
#include "core/warp_map.h"

namespace lentiva::geometry {

inline constexpr double kTenthDegree = 0.0017453292519943279;

struct AngleTerms {
  double cs = 1, sn = 0;
  int64_t C1024 = 1024, S1024 = 0;
};

inline AngleTerms MakeAngle(int tenths) {
  AngleTerms t;
  const double radians = tenths * kTenthDegree;
  t.cs = std::cos(radians);
  t.sn = std::sin(radians);
  t.C1024 = static_cast<int64_t>(1024 * t.cs);
  t.S1024 = static_cast<int64_t>(1024 * t.sn);
  return t;
}

inline int LimitPerspectiveAngle(int a) { return std::clamp(a, -899, 899); }

// tan of the camera's half field of view; the value is held to 1..899 tenths so
// that a field of view near 0 or a quarter turn cannot divide by zero.
inline double FieldOfViewTangent(const CameraModel& camera) {
  return std::tan(std::clamp(camera.fieldOfView, 1, 899) * kTenthDegree);
}

// a x b / d truncated toward zero, computed without overflow and clamped to 64 bits.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t d) {
  const __int128 q = static_cast<__int128>(a) * b / d;
  if (q > INT64_MAX / 4) return INT64_MAX / 4;
  if (q < INT64_MIN / 4) return INT64_MIN / 4;
  return static_cast<int64_t>(q);
}

// The set-up shared by the perspective family: A the half size along the
// projected axis, B the half size across it. Empty for a degenerate set-up.
struct PerspectiveSetup {
  int64_t K = 0, Q0 = 0;
};

inline std::optional<PerspectiveSetup> SetUpPerspective(int64_t A, int64_t B, const AngleTerms& ang, int64_t T1024) {
  if (T1024 == 0) return std::nullopt;
  const int64_t D = A * 1048576 / T1024;
  const int64_t E1 = MulDiv(D - A * ang.S1024, T1024, 1024);
  const int64_t E2 = MulDiv(D + A * ang.S1024, T1024, 1024);
  if (E1 == 0 || E2 == 0) return std::nullopt;
  const double F = double(A) * double(B) * 1048576.0;
  const int64_t G = TruncPosition(F / double(E1));
  const int64_t Hd = G - TruncPosition(F / double(E2));
  const double I = double(A) * double(A * ang.C1024) * 1024.0;
  const int64_t J1 = TruncPosition(I / double(E1));
  const int64_t J = J1 + TruncPosition(I / double(E2));
  if (J == 0 || G == kNoPosition) return std::nullopt;
  PerspectiveSetup s;
  s.K = MulDiv(Hd, 1024, J);
  s.Q0 = G - MulDiv(J1 - A * 1024, s.K, 1024);
  return s;
}

// One output column of the forms that work column by column: its source
// column and its first row position and step; a column without source keeps x
// at kNoPosition.
struct ColumnLine {
  int64_t x = kNoPosition, y = kNoPosition, step = 0;
};

// A sink whose rows may be written by several threads at once says so with
// kRowsInParallel.
template <class Sink>
constexpr bool RowsInParallel() {
  if constexpr (requires { Sink::kRowsInParallel; })
    return Sink::kRowsInParallel;
  else
    return false;
}

// Runs row(i) for the output rows 0..rows-1 of `columns` points each, with
// progress at i - progressOffset; on a sink that takes rows in parallel the rows
// are shared among threads and progress follows the rows done.
template <class Sink, class Row>
void EachRow(Sink&, int rows, int columns, ProgressSteps* progress, int64_t progressOffset, Row&& row) {
  if constexpr (RowsInParallel<Sink>()) {
    ForRowBlocks(
        rows, int64_t(rows) * columns,
        [&](int first, int last) {
          for (int i = first; i < last; ++i) row(i);
        },
        [&](int done) {
          if (progress) progress->At(int64_t(done) - 1 - progressOffset);
        });
  } else {
    for (int i = 0; i < rows; ++i) {
      if (progress) progress->At(int64_t(i) - progressOffset);
      row(i);
    }
  }
}

// Puts the positions of all columns, row by row, so that output and source are
// walked in memory order; the positions are those of column-wise stepping.
template <class Sink>
void PutColumnLines(Sink& sink, const std::vector<ColumnLine>& lines, int rows) {
  EachRow(sink, rows, int(lines.size()), nullptr, 0, [&](int j) {
    for (size_t k = 0; k < lines.size(); ++k) {
      const ColumnLine& c = lines[k];
      if (c.x == kNoPosition)
        sink.Put(int(k), j, kNoPosition, kNoPosition);
      else
        sink.Put(int(k), j, c.x, c.y + j * c.step);
    }
  });
}

// Puts "no source" for a whole output row whose line has none.
template <class Sink>
void PutRowWithoutSource(Sink& sink, int row, int columns) {
  for (int j = 0; j < columns; ++j) sink.Put(j, row, kNoPosition, kNoPosition);
}

// Output size (w, h) of the forms whose 0 x 0 means the source's own size;
// false for a size no image can have.
inline bool OutputSize(int W, int H, int& w, int& h) {
  if (w == 0 && h == 0) w = W, h = H;
  return w >= 1 && h >= 1 && w <= kMaxDibSide && h <= kMaxDibSide;
}

// Rotation about the source centre onto a w x h canvas.
template <class Runner>
auto Rotate(Runner& run, int angle, int w, int h) {
  const int W = run.SourceWidth(), H = run.SourceHeight();
  if (!OutputSize(W, H, w, h)) return run.Fail();
  const AngleTerms ang = MakeAngle(angle);
  return run.Make(w, h, 10, 10, true, true, [&](auto& sink) {
    ProgressSteps progress(run.Progress(), h - 1);
    const int64_t C = ang.C1024, S = ang.S1024;
    EachRow(sink, h, w, &progress, 0, [&](int i) {
      const int64_t dj = -int64_t(w / 2), di = int64_t(i) - h / 2;
      int64_t u = int64_t(W / 2) * 1024 + dj * C - di * S;
      int64_t v = int64_t(H / 2) * 1024 + dj * S + di * C;
      for (int j = 0; j < w; ++j, u += C, v += S) sink.Put(j, i, u, v);
    });
  });
}

// Barrel (positive) or pincushion (negative) correction, same size.
template <class Runner>
auto Barrel(Runner& run, int a) {
  const int W = run.SourceWidth(), H = run.SourceHeight();
  return run.Make(W, H, 10, 10, false, true, [&](auto& sink) {
    const double cx = (W - 1) / 2.0, cy = (H - 1) / 2.0, m = std::min(cx, cy);
    const double k = a * 0.0003333333333333333, R2 = cx * cx + cy * cy;
    const double n = a >= 0 ? 1 - k * (m * m) / R2 : 1 - k;
    ProgressSteps progress(run.Progress(), H - 1);
    EachRow(sink, H, W, &progress, 0, [&](int y) {
      const double dy = y - cy;
      for (int x = 0; x < W; ++x) {
        const double dx = x - cx;
        const double q = (1 - (dx * dx + dy * dy) * k / R2) / n;
        sink.Put(x, y, TruncPosition((cx + dx * q) * 1024), TruncPosition((cy + dy * q) * 1024));
      }
    });
  });
}

// The plane turned about the vertical axis: in the normal model each column
// samples a fractional source column; the reverse model projects with the
// inverse function and takes whole source columns.
template <class Runner>
auto PerspectiveHForm(Runner& run, int angle, int w, int h, bool reverse, const CameraModel& camera) {
  const int W = run.SourceWidth(), H = run.SourceHeight();
  if (!OutputSize(W, H, w, h)) return run.Fail();
  const AngleTerms ang = MakeAngle(LimitPerspectiveAngle(angle));
  const double T = FieldOfViewTangent(camera);
  const int64_t r = W / 2, hh = H / 2;
  const auto setup = SetUpPerspective(r, hh, ang, static_cast<int64_t>(1024 * T));
  if (!setup) return run.Fail();
  return run.Make(w, h, 10, 14, true, true, [&](auto& sink) {
    std::vector<ColumnLine> lines(static_cast<size_t>(w));
    ProgressSteps progress(run.Progress(), w - 1);
    for (int k = 0; k < w; ++k) {
      progress.At(k);
      if (!reverse) {
        const double x = double(k) - double(r);
        const int64_t N =
            TruncPosition((double(r) + x * double(r) * ang.cs / ((x * ang.sn + double(r) / T) * T)) * 1024);
        if (N == kNoPosition) continue;
        const int64_t O = 16 * setup->Q0 - MulDiv(N, setup->K * 16, 1024);
        lines[size_t(k)] = {N, (hh << 14) - O, O * 2 / h};
      } else {
        const int64_t column = TruncPosition(double(r) + double(r) * double(k - r) /
                                                              (double(r - k) * T * ang.sn + double(r) * ang.cs));
        const int64_t Qk = setup->Q0 - int64_t(k) * setup->K;
        if (column == kNoPosition || Qk == 0) continue;
        const int64_t Lk = MulDiv(hh * hh, 16777216, Qk);
        lines[size_t(k)] = {column * 1024, (hh << 14) - Lk, Lk * 2 / h};
      }
    }
    PutColumnLines(sink, lines, h);
  });
}

template <class Runner>
auto PerspectiveH(Runner& run, int angle, int w, int h, const CameraModel& camera) {
  return PerspectiveHForm(run, angle, w, h, false, camera);
}

template <class Runner>
auto PerspectiveHReverse(Runner& run, int angle, int w, int h, const CameraModel& camera) {
  return PerspectiveHForm(run, angle, w, h, true, camera);
}

// Rows of the vertical normal model: output row k (0..rows-1) is the line
// y = k - L - hh of the plane; output column j samples at X + (j - columnShift)
// x step, the step dividing the half width by `across` output columns.
template <class Sink>
void VerticalRows(Sink& sink, int W, int H, int columns, int columnShift, int across, int rows, int L, int shift,
                  const AngleTerms& ang, double T, const PerspectiveSetup& setup, ProgressSteps* progress,
                  int progressOffset) {
  const int64_t hh = H / 2, r = W / 2;
  EachRow(sink, rows, columns, progress, progressOffset, [&](int k) {
    const double y = double(k) - L - double(hh);
    const int64_t P = TruncPosition((double(hh) + y * double(hh) * ang.cs / ((y * ang.sn + double(hh) / T) * T)) * 1024);
    if (P == kNoPosition) {
      PutRowWithoutSource(sink, k, columns);
      return;
    }
    const int64_t O = 16 * setup.Q0 - MulDiv(P, setup.K * 16, 1024);
    const int64_t X = MulDiv(shift, P >> 4, 1) + (r << 14) - O, step = O * 2 / across;
    int64_t x = X - int64_t(columnShift) * step;
    for (int j = 0; j < columns; ++j, x += step) sink.Put(j, k, x, P);
  });
}

// The extra size of a canvas made larger by the camera's canvasHeight tenths.
inline int64_t ExtraCanvas(int size, const CameraModel& camera) {
  return int64_t(size) * (camera.canvasHeight + 10) / 10 - size;
}

// The plane turned about the horizontal axis (normal model), on a higher canvas.
template <class Runner>
auto PerspectiveV(Runner& run, int angle, int w, int h, int shift, const CameraModel& camera) {
  const int W = run.SourceWidth(), H = run.SourceHeight();
  if (!OutputSize(W, H, w, h)) return run.Fail();
  const int64_t e = ExtraCanvas(h, camera);
  if (h + e < 1 || h + e > kMaxDibSide) return run.Fail();
  const AngleTerms ang = MakeAngle(LimitPerspectiveAngle(angle));
  const double T = FieldOfViewTangent(camera);
  const auto setup = SetUpPerspective(H / 2, W / 2, ang, static_cast<int64_t>(1024 * T));
  if (!setup) return run.Fail();
  const int L = int(e / 2);
  return run.Make(w, int(h + e), 14, 10, true, h + 2 * L == h + e, [&](auto& sink) {
    ProgressSteps progress(run.Progress(), h - 1);
    VerticalRows(sink, W, H, w, 0, w, h + 2 * L, L, shift, ang, T, *setup, &progress, L);
  });
}

// The plane turned about the horizontal axis (reverse model: whole source rows), on a wider canvas.
template <class Runner>
auto PerspectiveVReverse(Runner& run, int angle, int w, int h, int shift, const CameraModel& camera) {
  const int W = run.SourceWidth(), H = run.SourceHeight();
  if (!OutputSize(W, H, w, h)) return run.Fail();
  const int64_t e = ExtraCanvas(w, camera);
  if (w + e < 1 || w + e > kMaxDibSide) return run.Fail();
  const AngleTerms ang = MakeAngle(LimitPerspectiveAngle(angle));
  const double T = FieldOfViewTangent(camera);
  const int64_t hh = H / 2, half = W / 2;
  const auto setup = SetUpPerspective(hh, half, ang, static_cast<int64_t>(1024 * T));
  if (!setup) return run.Fail();
  const int columns = int(w + 2 * (e / 2));
  return run.Make(int(w + e), h, 14, 10, true, columns == w + e, [&](auto& sink) {
    ProgressSteps progress(run.Progress(), h - 1);
    EachRow(sink, h, columns, &progress, 0, [&](int i) {
      const int64_t row = TruncPosition(double(hh) + double(hh) * double(i - hh) /
                                                         (double(hh - i) * T * ang.sn + double(hh) * ang.cs));
      const int64_t Qi = setup->Q0 - int64_t(i) * setup->K;
      if (row == kNoPosition || Qi == 0) {
        PutRowWithoutSource(sink, i, columns);
        return;
      }
      const int64_t N = MulDiv(half * half, 16777216, Qi), step = N * 2 / w;
      int64_t x = (half << 14) + int64_t(i) * (int64_t(shift) * 64) + MulDiv(step, e, -2) - N;
      for (int j = 0; j < columns; ++j, x += step) sink.Put(j, i, x, row * 1024);
    });
  });
}

// The chain of corrections, the same for images and maps. Ops supplies the
// single steps on its own kind of item.
template <class Ops, class Item>
auto Dispatch(Ops& ops, Item* item, int barrel, int rotation, int perspectiveH, int perspectiveV, int forceV,
              int width, int height, int shift, const CameraModel& camera) -> decltype(ops.Rotate(item, 0, 0, 0)) {
  decltype(ops.Rotate(item, 0, 0, 0)) current;
  const bool noPerspective = perspectiveH == 0 && perspectiveV == 0 && forceV == 0;
  if (barrel != 0) {
    if (rotation == 0 && noPerspective) return ops.Barrel(item, barrel);
    auto corrected = ops.Barrel(item, barrel);
    if (!corrected) return nullptr;
    current = ops.Rotate(corrected.get(), rotation, width, height);
  } else {
    if (noPerspective) return ops.Rotate(item, rotation, width, height);
    if (rotation == 0 && perspectiveV == 0 && forceV == 0)
      return ops.PerspectiveH(item, perspectiveH, width, height, camera);
    if (rotation == 0 && perspectiveH == 0 && forceV == 0)
      return ops.PerspectiveV(item, perspectiveV, width, height, shift, camera);
    current = ops.Rotate(item, rotation, width, height);
  }
  if (!current) return nullptr;
  if (perspectiveH != 0) {
    current = ops.PerspectiveH(current.get(), perspectiveH, 0, 0, camera);
    if (!current) return nullptr;
  }
  if (perspectiveV != 0 || forceV != 0 || camera.canvasHeight != 0)
    current = ops.PerspectiveV(current.get(), perspectiveV, 0, 0, shift, camera);
  return current;
}

// Reads positions as places on an older map's grid: inside with a step of room
// on every side, bilinear interpolation of the four old points; on the grid's
// outermost line, the old point there; outside, the grid position itself.
class MapSink {
 public:
  // Each Put writes its own point and only reads the older map.
  static constexpr bool kRowsInParallel = true;
  MapSink(const WarpMap& old, WarpMap& out, int xBits, int yBits)
      : old_(old), out_(out), xBits_(xBits), yBits_(yBits), mw_(old.Width()), mh_(old.Height()) {}
  void Put(int column, int row, int64_t x, int64_t y) {
    const int64_t gx = x >> xBits_, gy = y >> yBits_;
    WarpPoint& o = out_.At(column, row);
    if (gx < 0 || gy < 0 || gx >= mw_ || gy >= mh_) {
      o = {ClampToInt32(gx * 1024), ClampToInt32(gy * 1024)};
      return;
    }
    if (gx >= 1 && gx < mw_ - 1 && gy >= 1 && gy < mh_ - 1) {
      const int64_t fx = (x >> (xBits_ - 8)) & 255, fy = (y >> (yBits_ - 8)) & 255;
      const WarpPoint& p00 = old_.At(int(gx), int(gy));
      const WarpPoint& p10 = old_.At(int(gx) + 1, int(gy));
      const WarpPoint& p01 = old_.At(int(gx), int(gy) + 1);
      const WarpPoint& p11 = old_.At(int(gx) + 1, int(gy) + 1);
      o.x = Mix(p00.x, p10.x, p01.x, p11.x, fx, fy);
      o.y = Mix(p00.y, p10.y, p01.y, p11.y, fx, fy);
      return;
    }
    o = old_.At(int(gx), int(gy));
  }

 private:
  // 64-bit: source positions in 1/1024 pixel times 256 leave 32 bits on wide images.
  static int32_t Mix(int64_t v00, int64_t v10, int64_t v01, int64_t v11, int64_t fx, int64_t fy) {
    const int64_t bottom = (fx * v10 + (256 - fx) * v00) >> 8;
    const int64_t top = (fx * v11 + (256 - fx) * v01) >> 8;
    return ClampToInt32((fy * top + (256 - fy) * bottom) >> 8);
  }
  const WarpMap& old_;
  WarpMap& out_;
  int xBits_, yBits_;
  int64_t mw_, mh_;
};

// Samples a 24-bit source bilinearly where the position has its four pixels;
// other output pixels keep what the output holds (the background).
class ImageSink {
 public:
  ImageSink(const PackedDib* src, PackedDib* dst, int xBits, int yBits)
      : P_(ProductTable()), src_(DibRows(src)), dst_(DibRows(dst)), W_(GetDibWidth(src)), H_(GetDibHeight(src)),
        xBits_(xBits), yBits_(yBits) {}
  void Put(int column, int row, int64_t x, int64_t y) {
    if (x < 0 || y < 0) return;
    const int64_t sx = x >> xBits_, sy = y >> yBits_;
    if (sx >= W_ - 1 || sy >= H_ - 1) return;
    const unsigned fx = unsigned(x >> (xBits_ - 8)) & 255, fy = unsigned(y >> (yBits_ - 8)) & 255;
    const uint8_t* s0 = src_[size_t(sy)] + 3 * sx;
    const uint8_t* s1 = src_[size_t(sy) + 1] + 3 * sx;
    BilinearPixel(P_, s0, s0 + 3, s1, s1 + 3, fx, fy, dst_[size_t(row)] + 3 * int64_t(column));
  }

 private:
  const uint8_t* P_;
  std::vector<const uint8_t*> src_;
  std::vector<uint8_t*> dst_;
  int64_t W_, H_;
  int xBits_, yBits_;
};

}  // namespace lentiva::geometry
