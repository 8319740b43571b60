// Warp maps: for every pixel of an output image, the position in a source image
// its colour comes from. The alignment corrections are chained on a map
// (barrel, rotation, both perspectives, resizing, padding) and the picture is
// then resampled once with ApplyWarpMap, so it is interpolated only once.
#pragma once

#include <cstdint>
#include <memory>

#include "core/background_fill.h"
#include "core/block_recycling.h"
#include "core/camera_model.h"
#include "core/packed_dib.h"
#include "core/status.h"

namespace lentiva {

// Source position of one output pixel in 1/1024 pixel, in the source's
// bottom-up coordinates; a negative value or one beyond the source means no
// source (the pixel shows the background).
struct WarpPoint {
  int32_t x;
  int32_t y;
};

// width x height points, row by row from the bottom row, as the rows of a PackedDib.
class WarpMap {
 public:
  // An uncleared map; null when a side is below 1 or above 65,535 or memory runs out.
  static std::unique_ptr<WarpMap> Create(int width, int height);

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  WarpPoint* Points() { return points_.get(); }
  const WarpPoint* Points() const { return points_.get(); }
  WarpPoint& At(int x, int y) { return points_[size_t(y) * size_t(width_) + size_t(x)]; }
  const WarpPoint& At(int x, int y) const { return points_[size_t(y) * size_t(width_) + size_t(x)]; }

 private:
  struct FreePoints {
    size_t bytes = 0;
    void operator()(WarpPoint* p) const;
  };
  using Points_ = std::unique_ptr<WarpPoint[], FreePoints>;
  WarpMap(int width, int height, Points_ points) : width_(width), height_(height), points_(std::move(points)) {}
  int32_t width_;
  int32_t height_;
  Points_ points_;
};

using WarpMapPtr = std::unique_ptr<WarpMap>;

// Chained corrections of large maps run under one, so that each map takes
// the memory of the one freed before it.
using WarpMapRecycling = ScopedBlockRecycling;

// Rectangle in the top-down coordinates of a map; right and bottom are the last
// column and row inside it.
struct WarpRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

WarpMapPtr CreateWarpMap(int width, int height);
// Every point set to its own position: (x << 10, y << 10).
void FillIdentityWarpMap(WarpMap* map);
// The largest centred rectangle whose border maps inside the source.
void FindValidWarpRect(WarpRect* rect, const WarpMap* map, const PackedDib* source);
// A new 24-bit image of the map's size sampled bilinearly through the map; the
// background is the fill's wall picture, or black.
DibPtr ApplyWarpMap(const WarpMap* map, const PackedDib* source, const WarpFill& fill);
// The part of ApplyWarpMap's image from column left and row top (top-down),
// width x height, cut as CropDib cuts it, sampling only that part.
DibPtr ApplyWarpMapPart(StatusSink& sink, const WarpMap* map, const PackedDib* source, int left, int top, int width,
                        int height, const WarpFill& fill);

// The corrections of the image forms, moving the points of a map instead;
// each reports its rows to `progress`.
WarpMapPtr RotateWarpMap(const WarpMap* map, int angle, int width, int height, ProgressStop& progress);
WarpMapPtr CorrectWarpMapBarrel(const WarpMap* map, int coefficient, ProgressStop& progress);
WarpMapPtr CorrectWarpMapPerspectiveH(const WarpMap* map, int angle, int width, int height, const CameraModel& camera,
                                      ProgressStop& progress);
WarpMapPtr CorrectWarpMapPerspectiveHReverse(const WarpMap* map, int angle, int width, int height,
                                             const CameraModel& camera, ProgressStop& progress);
WarpMapPtr CorrectWarpMapPerspectiveV(const WarpMap* map, int angle, int width, int height, int shift,
                                      const CameraModel& camera, ProgressStop& progress);
WarpMapPtr CorrectWarpMapPerspectiveVReverse(const WarpMap* map, int angle, int width, int height, int shift,
                                             const CameraModel& camera, ProgressStop& progress);
WarpMapPtr CorrectWarpMapGeometry(const WarpMap* map, int barrel, int rotation, int perspectiveH, int perspectiveV,
                                  int forceV, int width, int height, int shift, const CameraModel& camera,
                                  ProgressStop& progress);
// The chain above on a mapWidth x mapHeight identity map, without making that map.
WarpMapPtr CorrectIdentityWarpMapGeometry(int mapWidth, int mapHeight, int barrel, int rotation, int perspectiveH,
                                          int perspectiveV, int forceV, int width, int height, int shift,
                                          const CameraModel& camera, ProgressStop& progress);
// A new map of another size, interpolated (the values keep referring to the same source).
WarpMapPtr ResampleWarpMap(const WarpMap* map, int width, int height, ProgressStop& progress);
// The same of a mapWidth x mapHeight identity map, without making that map.
WarpMapPtr ResampleIdentityWarpMap(int mapWidth, int mapHeight, int width, int height, ProgressStop& progress);
// A new map at least as large, the old one centred, the rest without source;
// null when the new size is smaller in either direction.
WarpMapPtr PadWarpMap(const WarpMap* map, int width, int height);

}  // namespace lentiva
