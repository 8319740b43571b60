// Image forms of the geometric corrections: the shared position generators
// run against a sink that samples the source picture.
#include "core/geometric_correction.h"

#include <cmath>

#include "core/background_fill.h"
#include "core/crop_resize.h"
#include "core/geometry_positions.h"

namespace lentiva {

namespace {

using namespace geometry;

// The runner the position generators expect, for pictures. It keeps references to the fill and the
// progress object, so both must outlive it. A generator that refuses a size or set-up returns
// Fail() before it calls Make, and the input's ring is then still unchanged.
class ImageRunner {
 public:
  ImageRunner(const PackedDib* dib, const WarpFill& fill, ProgressStop& progress)
      : dib_(dib), fill_(fill), progress_(progress) {}
  ProgressStop& Progress() const { return progress_; }
  int SourceWidth() const { return GetDibWidth(dib_); }
  int SourceHeight() const { return GetDibHeight(dib_); }
  DibPtr Fail() const { return nullptr; }
  template <class Generate>
  DibPtr Make(int w, int h, int xBits, int yBits, bool clearsInput, bool, Generate&& generate) {
    // Only the corrections that clear the input's ring are handed a writable image.
    if (clearsInput) ClearDibBorder(const_cast<PackedDib*>(dib_));
    DibPtr out = CreateDib(w, h, 24);
    if (!out) return nullptr;
    // The sink skips output pixels that lack four source neighbours, so the wall must be painted
    // before the generator runs; afterwards it would cover the picture.
    if (clearsInput && fill_.wall) FillDibWithWall(fill_.programPath, out.get(), WallProgress(fill_));
    ImageSink sink(dib_, out.get(), xBits, yBits);
    generate(sink);
    return out;
  }

 private:
  const PackedDib* dib_;
  const WarpFill& fill_;
  ProgressStop& progress_;
};

// The sinks address pixels as three bytes, so another depth would be misread. The pointer is
// tested first because the other tests read through it.
bool Usable(const PackedDib* dib) { return dib && GetDibBitCount(dib) == 24 && GetDibWidth(dib) > 0; }

// The single steps Dispatch chains together. They go through the public functions, so the choice
// between normal and reverse model is made there for the chain too.
struct DibOps {
  const WarpFill& fill;
  ProgressStop& progress;
  DibPtr Barrel(PackedDib* d, int a) { return CorrectDibBarrel(d, a, progress); }
  DibPtr Rotate(PackedDib* d, int a, int w, int h) { return RotateDibByAngle(d, a, w, h, fill, progress); }
  DibPtr PerspectiveH(PackedDib* d, int a, int w, int h, const CameraModel& c) {
    return CorrectDibPerspectiveH(d, a, w, h, c, fill, progress);
  }
  DibPtr PerspectiveV(PackedDib* d, int a, int w, int h, int s, const CameraModel& c) {
    return CorrectDibPerspectiveV(d, a, w, h, s, c, fill, progress);
  }
};

// Writes every canvas pixel of the tilt: bilinear inside the picture, with the
// missing neighbours at its edges taken from the background colour, and the
// background colour beyond. The picture's outer ring was cleared to black, so
// it counts as missing.
class TiltSink {
 public:
  TiltSink(const PackedDib* src, PackedDib* dst, uint32_t background)
      : P_(ProductTable()), src_(DibRows(src)), dst_(DibRows(dst)), W_(GetDibWidth(src)), H_(GetDibHeight(src)) {
    // The colour has red in its low byte while pixels are stored blue first: 0x00102030 becomes
    // the bytes 0x10, 0x20, 0x30.
    bg_[0] = uint8_t(background >> 16), bg_[1] = uint8_t(background >> 8), bg_[2] = uint8_t(background);
  }
  void Put(int column, int row, int64_t x, int64_t y) {
    uint8_t* d = dst_[size_t(row)] + 3 * int64_t(column);
    // x carries 14 fraction bits and y 10; the weights are the top 8 of them. For x = 40960, X is
    // 2 and fx is 128, half way to column 3.
    const int64_t S = y >> 10, X = x >> 14;
    const unsigned fx = unsigned(x >> 6) & 255, fy = unsigned(y >> 2) & 255;
    const bool innerRow = S > 0 && S < H_ - 1;
    // X + 1 stays at or below W_ - 2, so neither blackened side column is blended in.
    const bool innerColumn = X >= 1 && X < W_ - 2;
    auto at = [&](int64_t cx, int64_t cy) { return src_[size_t(cy)] + 3 * cx; };
    if (innerColumn && innerRow) {
      BilinearPixel(P_, at(X, S), at(X + 1, S), at(X, S + 1), at(X + 1, S + 1), fx, fy, d);
      drawn_ = true;
      // These limits are plain shared members, so rows must come from one thread. The class does
      // not declare kRowsInParallel, which makes EachRow run them in turn.
      minColumn_ = std::min(minColumn_, column), maxColumn_ = std::max(maxColumn_, column);
      minRow_ = std::min(minRow_, row), maxRow_ = std::max(maxRow_, row);
    } else if (x >= 0 && x < 16384 && innerRow && W_ >= 2) {
      // Column 0 is in the blackened ring, so the background stands in for it and the edge fades
      // into the background instead of black.
      BilinearPixel(P_, bg_, at(1, S), bg_, at(1, S + 1), fx, fy, d);
    } else if (X == W_ - 2 && innerRow) {
      BilinearPixel(P_, at(X, S), bg_, at(X, S + 1), bg_, fx, fy, d);
    } else if (innerColumn && S == 0 && H_ > 1) {
      BilinearPixel(P_, bg_, bg_, at(X, 1), at(X + 1, 1), fx, fy, d);
    } else if (innerColumn && S == H_ - 1) {
      BilinearPixel(P_, at(X, S), at(X + 1, S), bg_, bg_, fx, fy, d);
    } else {
      d[0] = bg_[0], d[1] = bg_[1], d[2] = bg_[2];
    }
  }
  bool drawn_ = false;
  int minColumn_ = INT32_MAX, maxColumn_ = -1, minRow_ = INT32_MAX, maxRow_ = -1;

 private:
  const uint8_t* P_;
  std::vector<const uint8_t*> src_;
  std::vector<uint8_t*> dst_;
  int64_t W_, H_;
  uint8_t bg_[3];
};

}  // namespace

DibPtr RotateDibByAngle(PackedDib* dib, int angle, int width, int height, const WarpFill& fill,
                        ProgressStop& progress) {
  if (!Usable(dib)) return nullptr;
  ImageRunner run(dib, fill, progress);
  // The canvas size sets how much is shown, not the scale: one output pixel to the right always
  // moves the source position by the cosine and sine, in 1/1024 pixel.
  return Rotate(run, angle, width, height);
}

DibPtr CorrectDibBarrel(const PackedDib* dib, int coefficient, ProgressStop& progress) {
  if (!Usable(dib)) return nullptr;
  const WarpFill black{false, {}};  // the barrel correction leaves its input alone and fills nothing
  ImageRunner run(dib, black, progress);
  // A positive coefficient is normalised so that points at the shorter half side's distance from
  // the centre stay in place, a negative one so that the corners do. For a square picture and 300,
  // k is 0.1 and n 0.95, so a corner samples at 0.947 of its distance.
  return Barrel(run, coefficient);
}

DibPtr CorrectDibPerspectiveH(PackedDib* dib, int angle, int width, int height, const CameraModel& camera,
                              const WarpFill& fill, ProgressStop& progress) {
  // This comes before the check of the image because the reverse form makes that check itself.
  if (camera.reversePerspective == 1)
    return CorrectDibPerspectiveHReverse(dib, angle, width, height, camera, fill, progress);
  if (!Usable(dib)) return nullptr;
  ImageRunner run(dib, fill, progress);
  return PerspectiveH(run, angle, width, height, camera);
}

DibPtr CorrectDibPerspectiveHReverse(PackedDib* dib, int angle, int width, int height, const CameraModel& camera,
                                     const WarpFill& fill, ProgressStop& progress) {
  if (!Usable(dib)) return nullptr;
  ImageRunner run(dib, fill, progress);
  return PerspectiveHReverse(run, angle, width, height, camera);
}

DibPtr CorrectDibPerspectiveV(PackedDib* dib, int angle, int width, int height, int shift, const CameraModel& camera,
                              const WarpFill& fill, ProgressStop& progress) {
  if (camera.reversePerspective == 1)
    return CorrectDibPerspectiveVReverse(dib, angle, width, height, shift, camera, fill, progress);
  if (!Usable(dib)) return nullptr;
  ImageRunner run(dib, fill, progress);
  // The canvas grows before the rows are generated: height 400 with canvasHeight 5 gives 600 rows,
  // 100 of them on either side. A shift of 256 moves the source x by one pixel per source row.
  return PerspectiveV(run, angle, width, height, shift, camera);
}

DibPtr CorrectDibPerspectiveVReverse(PackedDib* dib, int angle, int width, int height, int shift,
                                     const CameraModel& camera, const WarpFill& fill, ProgressStop& progress) {
  if (!Usable(dib)) return nullptr;
  ImageRunner run(dib, fill, progress);
  // Here canvasHeight widens the canvas instead: width 600 with canvasHeight 5 gives 900 columns.
  return PerspectiveVReverse(run, angle, width, height, shift, camera);
}

DibPtr TiltDibPerspective(StatusSink& messages, PackedDib* dib, int angle, uint32_t background) {
  if (!Usable(dib)) return nullptr;
  ClearDibBorder(dib);
  const int W = GetDibWidth(dib), H = GetDibHeight(dib);
  const int cw = static_cast<int>(1.1 * W), ch = static_cast<int>(1.1 * H);
  if (cw < 1 || ch < 1 || cw > kMaxDibSide || ch > kMaxDibSide) return nullptr;
  const AngleTerms ang = MakeAngle(LimitPerspectiveAngle(angle));
  const double T = std::tan(0.34382986264288257);
  // The height is the projected axis, so its half goes first. A picture one row high has a half of
  // 0, which makes the set-up empty and the result null.
  const auto setup = SetUpPerspective(H / 2, W / 2, ang, static_cast<int64_t>(1024 * T));
  if (!setup) return nullptr;
  DibPtr canvas = CreateDib(cw, ch, 24);
  if (!canvas) return nullptr;
  TiltSink drawn(dib, canvas.get(), background);
  // Passing W as the width to step across keeps the picture's scale, while the two margins centre
  // it on the larger canvas. For 1000 x 800 the canvas is 1100 x 880, with margins of 50 columns
  // and 40 rows.
  VerticalRows(drawn, W, H, cw, (cw - W) / 2, W, ch, (ch - H) / 2, 0, ang, T, *setup, nullptr, 0);
  // With no inner pixel drawn the limits still hold their starting values and describe no
  // rectangle.
  if (!drawn.drawn_) return nullptr;
  // Pixels blended with the background do not count in the limits, so the columns are widened by 2
  // and held to the canvas. Rows are mirrored: with ch = 880 and rows 30 to 850 drawn, the values
  // passed are 30 and 850.
  return CropDib(messages, canvas.get(), std::max(drawn.minColumn_ - 2, 0), ch - drawn.maxRow_,
                 std::min(drawn.maxColumn_ + 2, cw), ch - drawn.minRow_);
}

DibPtr CorrectDibGeometry(PackedDib* dib, int barrel, int rotation, int perspectiveH, int perspectiveV, int forceV,
                          int width, int height, int shift, const CameraModel& camera, const WarpFill& fill,
                          ProgressStop& progress) {
  DibOps ops{fill, progress};
  // When steps are combined, the rotation runs even at angle 0, because it brings the picture to
  // width x height; the perspective steps after it get 0 x 0 and keep that size as their base.
  // With a barrel step, the later ones blacken the ring of its result and not of dib.
  return Dispatch(ops, dib, barrel, rotation, perspectiveH, perspectiveV, forceV, width, height, shift, camera);
}

DibPoint RotatePointAboutDibCenter(const PackedDib* dib, int angle, int x, int y, int scale) {
  const int w2 = GetDibWidth(dib) / 2, h2 = GetDibHeight(dib) / 2;
  const double g = 1000 + scale, radians = angle * kTenthDegree;
  // This is the formula Rotate uses to go from an output pixel to its source. In a 200 x 100
  // image, angle 900 and scale 100 take 110, 50 to 100, 61: 10 pixels right of the centre become
  // 11 along y.
  const double cs = std::cos(radians), sn = std::sin(radians);
  return DibPoint{ClampToInt32(TruncPosition(g * (cs * (x - w2) - sn * (y - h2)) * 0.001 + w2)),
                  ClampToInt32(TruncPosition(g * (cs * (y - h2) + sn * (x - w2)) * 0.001 + h2))};
}

}  // namespace lentiva
