// Warp maps: identity, corrections on maps (the position generators shared
// with the image forms, read against the older map), crop search, resizing,
// padding and the one resampling of the picture.
#include "core/warp_map.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "core/background_fill.h"
#include "core/block_recycling.h"
#include "core/crop_resize.h"
#include "core/geometry_positions.h"
#include "core/parallel_rows.h"

namespace lentiva {

namespace {

using namespace geometry;

// Fills every point with "no source" for a w x h map: (-w x 1024, -h x 1024).
void FillWithoutSource(WarpMap* map) {
  // An 800 x 600 map gets (-819200, -614400). Shifted right by 10 that is (-800, -600), which lies
  // left of and below any source.
  const WarpPoint none{ClampToInt32(-int64_t(map->Width()) * 1024), ClampToInt32(-int64_t(map->Height()) * 1024)};
  const int w = map->Width();
  ForRowBlocks(map->Height(), int64_t(w) * map->Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) std::fill_n(&map->At(0, y), w, none);
  });
}

// The identity map of a width x height grid, read without being made.
struct IdentityGrid {
  // Offers the same Width and Height as WarpMap, so the templates below take either one as their
  // source.
  int width, height;
  int Width() const { return width; }
  int Height() const { return height; }
};

// What MapSink reads from an identity map, computed from the grid position:
// between the four points of a cell the interpolation is exact, so inside
// the point is the position itself at 1/256 of a cell.
class IdentitySink {
 public:
  // Put writes just the output point it is given and changes no member, so rows do not depend on
  // one another.
  static constexpr bool kRowsInParallel = true;
  IdentitySink(const IdentityGrid& grid, WarpMap& out, int xBits, int yBits)
      : out_(out), xBits_(xBits), yBits_(yBits), mw_(grid.width), mh_(grid.height) {}
  // x and y are grid positions with xBits and yBits fraction bits. Both counts must be at least 8,
  // because the fraction is cut down to 8 bits by a right shift.
  void Put(int column, int row, int64_t x, int64_t y) {
    const int64_t gx = x >> xBits_, gy = y >> yBits_;
    WarpPoint& o = out_.At(column, row);
    // A position off the grid keeps its whole cell, so column -3 becomes -3072. The product is
    // clamped because a far position may not fit in 32 bits.
    if (gx < 0 || gy < 0 || gx >= mw_ || gy >= mh_) {
      o = {ClampToInt32(gx * 1024), ClampToInt32(gy * 1024)};
      return;
    }
    // Fractions are kept only where both coordinates lie off the outermost cells. On a border cell
    // in either direction, both x and y drop to the whole cell.
    if (gx >= 1 && gx < mw_ - 1 && gy >= 1 && gy < mh_ - 1) {
      // Eight fraction bits times 4 give 1/1024 units. With 14 bits, x = 90112 is cell 5.5: gx is
      // 5, fx is 128, and the result is 5 * 1024 + 512 = 5632.
      const int64_t fx = (x >> (xBits_ - 8)) & 255, fy = (y >> (yBits_ - 8)) & 255;
      o = {int32_t(gx * 1024 + fx * 4), int32_t(gy * 1024 + fy * 4)};
      return;
    }
    o = {int32_t(gx << 10), int32_t(gy << 10)};
  }

 private:
  WarpMap& out_;
  int xBits_, yBits_;
  int64_t mw_, mh_;
};

// Picks the sink that can read a given source. The general form has no body, so a source type
// without its own specialisation does not compile.
template <class Source>
struct SinkFor;
template <>
struct SinkFor<WarpMap> {
  using type = MapSink;
};
template <>
struct SinkFor<IdentityGrid> {
  using type = IdentitySink;
};

// The runner passed to the geometry generators: it gives them the source's size and the progress,
// and turns the positions they put into a new map. It holds references only, so the source and the
// progress must outlive it.
template <class Source>
class MapRunner {
 public:
  MapRunner(const Source& source, ProgressStop& progress) : source_(source), progress_(progress) {}
  ProgressStop& Progress() const { return progress_; }
  int SourceWidth() const { return source_.Width(); }
  int SourceHeight() const { return source_.Height(); }
  WarpMapPtr Fail() const { return nullptr; }
  template <class Generate>
  WarpMapPtr Make(int w, int h, int xBits, int yBits, bool, bool covers, Generate&& generate) {
    WarpMapPtr out = CreateWarpMap(w, h);
    if (!out) return nullptr;
    // The new map's memory is uncleared. Unless the generator promises with `covers` to write each
    // point, the points it skips must already say "no source".
    if (!covers) FillWithoutSource(out.get());
    typename SinkFor<Source>::type sink(source_, *out, xBits, yBits);
    generate(sink);
    return out;
  }

 private:
  const Source& source_;
  ProgressStop& progress_;
};

template <class Source>
WarpMapPtr RotateOn(const Source& source, int angle, int width, int height, ProgressStop& progress) {
  MapRunner<Source> run(source, progress);
  return Rotate(run, angle, width, height);
}

template <class Source>
WarpMapPtr BarrelOn(const Source& source, int coefficient, ProgressStop& progress) {
  MapRunner<Source> run(source, progress);
  return Barrel(run, coefficient);
}

// `reverse` chooses between two generators with the same arguments. The entry points below either
// take it from the camera or force it to true.
template <class Source>
WarpMapPtr PerspectiveHOn(const Source& source, int angle, int width, int height, bool reverse,
                          const CameraModel& camera, ProgressStop& progress) {
  MapRunner<Source> run(source, progress);
  return reverse ? PerspectiveHReverse(run, angle, width, height, camera)
                 : PerspectiveH(run, angle, width, height, camera);
}

template <class Source>
WarpMapPtr PerspectiveVOn(const Source& source, int angle, int width, int height, int shift, bool reverse,
                          const CameraModel& camera, ProgressStop& progress) {
  MapRunner<Source> run(source, progress);
  return reverse ? PerspectiveVReverse(run, angle, width, height, shift, camera)
                 : PerspectiveV(run, angle, width, height, shift, camera);
}

template <class Source>
WarpMapPtr ResampleOn(const Source& source, int width, int height, ProgressStop& progressStop) {
  // This must come before the steps are computed: it refuses sides below 1, which would otherwise
  // divide by zero.
  WarpMapPtr out = CreateWarpMap(width, height);
  if (!out) return nullptr;
  // The step between output points in 1/16384 of a source cell, rounded down. From 1000 to 400
  // columns it is 40960, or 2.5 cells, so column 3 reads position 7.5.
  const int64_t sx = int64_t(source.Width()) * 16384 / width, sy = int64_t(source.Height()) * 16384 / height;
  typename SinkFor<Source>::type sink(source, *out, 14, 14);
  ProgressSteps progress(progressStop, height - 1);
  EachRow(sink, height, width, &progress, 0, [&](int i) {
    for (int j = 0; j < width; ++j) sink.Put(j, i, j * sx, i * sy);
  });
  return out;
}

// The steps of the chain on an older map or on the identity grid.
struct MapOps {
  // Inside this struct the member names hide the geometry functions of the same name, so each
  // member goes through its ...On helper. Each is a template because a chain may start on an
  // identity grid and go on with the maps its steps return.
  ProgressStop& progress;
  template <class Source>
  WarpMapPtr Barrel(const Source* m, int a) {
    return BarrelOn(*m, a, progress);
  }
  template <class Source>
  WarpMapPtr Rotate(const Source* m, int a, int w, int h) {
    return RotateOn(*m, a, w, h, progress);
  }
  template <class Source>
  WarpMapPtr PerspectiveH(const Source* m, int a, int w, int h, const CameraModel& c) {
    return PerspectiveHOn(*m, a, w, h, c.reversePerspective == 1, c, progress);
  }
  template <class Source>
  WarpMapPtr PerspectiveV(const Source* m, int a, int w, int h, int s, const CameraModel& c) {
    return PerspectiveVOn(*m, a, w, h, s, c.reversePerspective == 1, c, progress);
  }
};

// The upper limit also keeps positions within 32 bits: the last column, 65534 << 10, is
// 67,106,816.
bool ValidSides(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxDibSide && height <= kMaxDibSide;
}

}  // namespace

// `bytes` is the size TakeBlock reported for the block, which may differ from the size asked for.
void WarpMap::FreePoints::operator()(WarpPoint* p) const { GiveBackBlock(p, bytes); }

std::unique_ptr<WarpMap> WarpMap::Create(int width, int height) {
  if (!ValidSides(width, height)) return nullptr;
  const size_t bytes = size_t(width) * size_t(height) * sizeof(WarpPoint);
  size_t size = 0;
  void* memory = TakeBlock(bytes, size);
  // The block gets its owner before anything else can fail, so it is given back even when the
  // WarpMap object cannot be allocated.
  Points_ points(static_cast<WarpPoint*>(memory), FreePoints{size});
  if (!points) return nullptr;
  return std::unique_ptr<WarpMap>(new (std::nothrow) WarpMap(width, height, std::move(points)));
}

WarpMapPtr CreateWarpMap(int width, int height) { return WarpMap::Create(width, height); }

void FillIdentityWarpMap(WarpMap* map) {
  if (!map) return;
  const int w = map->Width();
  ForRowBlocks(map->Height(), int64_t(w) * map->Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      WarpPoint* p = &map->At(0, y);
      for (int x = 0; x < w; ++x) p[x] = {x << 10, y << 10};
    }
  });
}

// Works in the map's bottom-up rows, where y0 is the bottom edge, and turns the rows over at the
// end: with mh 800, rows 200 to 600 become top 199 and bottom 599. If an argument is null, the
// rectangle stays as it was.
void FindValidWarpRect(WarpRect* rect, const WarpMap* map, const PackedDib* source) {
  if (!rect || !map || !source) return;
  const int mw = map->Width(), mh = map->Height();
  const int64_t W = GetDibWidth(source), H = GetDibHeight(source);
  auto valid = [&](int x, int y) {
    const WarpPoint& p = map->At(x, y);
    // The shift rounds towards minus infinity, so -1 becomes -1 and counts as outside. A division
    // by 1024 would make it 0 and accept it.
    const int64_t sx = p.x >> 10, sy = p.y >> 10;
    return sx >= 0 && sx <= W - 1 && sy >= 0 && sy <= H - 1;
  };
  auto rowValid = [&](int y, int x0, int x1) {
    for (int x = x0; x < x1; ++x)
      if (!valid(x, y)) return false;
    return true;
  };
  auto columnValid = [&](int x, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      if (!valid(x, y)) return false;
    return true;
  };
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // A centred rectangle of p percent of each side: for 1000 x 800 and p = 50, columns 250 to 750
  // and rows 200 to 600.
  auto rectangle = [&](int p) {
    const int w = int(int64_t(p) * mw / 100), h = int(int64_t(p) * mh / 100);
    x0 = (mw - w) / 2, y0 = (mh - h) / 2, x1 = x0 + w, y1 = y0 + h;
  };
  // The percentage stops at 99 because x1 and y1 are read as a column and a row; at 100 they would
  // equal the map's sides and lie past its end.
  int kept = 99;
  for (int p = 50; p <= 99; ++p) {
    rectangle(p);
    if (!rowValid(y0, x0, x1) || !rowValid(y1, x0, x1) || !columnValid(x0, y0, y1) || !columnValid(x1, y0, y1)) {
      // The last size that passed is kept. If 50 percent already fails, the growth below starts
      // from 49 without that size having been tested.
      kept = p - 1;
      break;
    }
  }
  rectangle(kept);
  bool fixedBottom = false, fixedTop = false, fixedLeft = false, fixedRight = false;
  // Each free side moves out by one cell per pass. It stops for good at the map's edge, or steps
  // back and stops when its new row or column has a point outside the source. So each pass moves
  // or fixes each free side, and the loop ends.
  while (!(fixedBottom && fixedTop && fixedLeft && fixedRight)) {
    if (!fixedBottom && --y0 < 0) y0 = 0, fixedBottom = true;
    if (!fixedTop && ++y1 > mh - 1) y1 = mh - 1, fixedTop = true;
    if (!fixedLeft && --x0 < 0) x0 = 0, fixedLeft = true;
    if (!fixedRight && ++x1 > mw - 1) x1 = mw - 1, fixedRight = true;
    if (!fixedBottom && !rowValid(y0, x0, x1)) ++y0, fixedBottom = true;
    if (!fixedTop && !rowValid(y1, x0, x1)) --y1, fixedTop = true;
    if (!fixedLeft && !columnValid(x0, y0, y1)) ++x0, fixedLeft = true;
    if (!fixedRight && !columnValid(x1, y0, y1)) --x1, fixedRight = true;
  }
  *rect = {x0, mh - 1 - y1, x1, mh - 1 - y0};
}

DibPtr ApplyWarpMap(const WarpMap* map, const PackedDib* source, const WarpFill& fill) {
  if (!map || !source || GetDibBitCount(source) != 24) return nullptr;
  DibPtr out = CreateDib(map->Width(), map->Height(), 24);
  if (!out) return nullptr;
  // The wall has to be laid before sampling, since the sampled pixels are written over it.
  if (fill.wall) FillDibWithWall(fill.programPath, out.get(), WallProgress(fill));
  // Ten fraction bits match the 1/1024 pixel units of a WarpPoint.
  ImageSink sink(source, out.get(), 10, 10);
  const int w = map->Width();
  ForRowBlocks(map->Height(), int64_t(w) * map->Height(), [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const WarpPoint* p = &map->At(0, y);
      for (int x = 0; x < w; ++x) sink.Put(x, y, p[x].x, p[x].y);
    }
  });
  return out;
}

DibPtr ApplyWarpMapPart(StatusSink& messages, const WarpMap* map, const PackedDib* source, int left, int top, int width,
                        int height, const WarpFill& fill) {
  if (!map || !source || GetDibBitCount(source) != 24) return nullptr;
  // The wall is tiled from the corner of the whole image: then the whole is made and cut.
  if (fill.wall && !FindWallPicture(fill.programPath).empty()) {
    DibPtr whole = ApplyWarpMap(map, source, fill);
    return whole ? CropDib(messages, whole.get(), left, top, left + width, top + height) : nullptr;
  }
  const int W = map->Width(), H = map->Height();
  // The part is clipped to the image: left -10 with width 100 gives columns 0 to 90. The sum is
  // taken in 64 bits so that a large left and width cannot overflow.
  const int x0 = std::max(left, 0), x1 = int(std::min<int64_t>(int64_t(left) + width, W));
  const int y0 = std::max(top, 0), y1 = int(std::min<int64_t>(int64_t(top) + height, H));
  // A part wholly outside the image returns null without a message, unlike a bitmap that cannot be
  // made.
  if (x1 <= x0 || y1 <= y0) return nullptr;
  DibPtr out = CreateDib(x1 - x0, y1 - y0, 24);
  if (!out) {
    ReportCannotCreateBitmap(messages);
    return nullptr;
  }
  ImageSink sink(source, out.get(), 10, 10);
  // With H 600, top 100 and height 200, y1 is 300 and so is `bottom`: map row 300 is row 299
  // counted from the top.
  const int bottom = H - y1;  // the map row of the part's bottom row
  ForRowBlocks(y1 - y0, int64_t(x1 - x0) * (y1 - y0), [&](int first, int last) {
    for (int r = first; r < last; ++r) {
      const WarpPoint* p = &map->At(0, bottom + r);
      for (int x = x0; x < x1; ++x) sink.Put(x - x0, r, p[x].x, p[x].y);
    }
  });
  return out;
}

WarpMapPtr RotateWarpMap(const WarpMap* map, int angle, int width, int height, ProgressStop& progress) {
  if (!map) return nullptr;
  return RotateOn(*map, angle, width, height, progress);
}

WarpMapPtr CorrectWarpMapBarrel(const WarpMap* map, int coefficient, ProgressStop& progress) {
  if (!map) return nullptr;
  return BarrelOn(*map, coefficient, progress);
}

WarpMapPtr CorrectWarpMapPerspectiveH(const WarpMap* map, int angle, int width, int height, const CameraModel& camera,
                                      ProgressStop& progress) {
  if (!map) return nullptr;
  return PerspectiveHOn(*map, angle, width, height, camera.reversePerspective == 1, camera, progress);
}

// Uses the reverse generator whatever camera.reversePerspective says.
WarpMapPtr CorrectWarpMapPerspectiveHReverse(const WarpMap* map, int angle, int width, int height,
                                             const CameraModel& camera, ProgressStop& progress) {
  if (!map) return nullptr;
  return PerspectiveHOn(*map, angle, width, height, true, camera, progress);
}

WarpMapPtr CorrectWarpMapPerspectiveV(const WarpMap* map, int angle, int width, int height, int shift,
                                      const CameraModel& camera, ProgressStop& progress) {
  if (!map) return nullptr;
  return PerspectiveVOn(*map, angle, width, height, shift, camera.reversePerspective == 1, camera, progress);
}

WarpMapPtr CorrectWarpMapPerspectiveVReverse(const WarpMap* map, int angle, int width, int height, int shift,
                                             const CameraModel& camera, ProgressStop& progress) {
  if (!map) return nullptr;
  return PerspectiveVOn(*map, angle, width, height, shift, true, camera, progress);
}

WarpMapPtr CorrectWarpMapGeometry(const WarpMap* map, int barrel, int rotation, int perspectiveH, int perspectiveV,
                                  int forceV, int width, int height, int shift, const CameraModel& camera,
                                  ProgressStop& progress) {
  if (!map) return nullptr;
  // Must be alive while Dispatch runs, so that the memory of a map freed between two steps can
  // serve the next one.
  WarpMapRecycling recycling;
  MapOps ops{progress};
  return Dispatch(ops, map, barrel, rotation, perspectiveH, perspectiveV, forceV, width, height, shift, camera);
}

WarpMapPtr CorrectIdentityWarpMapGeometry(int mapWidth, int mapHeight, int barrel, int rotation, int perspectiveH,
                                          int perspectiveV, int forceV, int width, int height, int shift,
                                          const CameraModel& camera, ProgressStop& progress) {
  // No map of this size is created here, so CreateWarpMap's check would not catch bad sides.
  if (!ValidSides(mapWidth, mapHeight)) return nullptr;
  const IdentityGrid grid{mapWidth, mapHeight};
  WarpMapRecycling recycling;
  MapOps ops{progress};
  return Dispatch(ops, &grid, barrel, rotation, perspectiveH, perspectiveV, forceV, width, height, shift, camera);
}

WarpMapPtr ResampleWarpMap(const WarpMap* map, int width, int height, ProgressStop& progress) {
  if (!map) return nullptr;
  return ResampleOn(*map, width, height, progress);
}

WarpMapPtr ResampleIdentityWarpMap(int mapWidth, int mapHeight, int width, int height, ProgressStop& progress) {
  if (!ValidSides(mapWidth, mapHeight)) return nullptr;
  // The temporary grid lives until the call returns, and the resulting map keeps no reference to
  // it.
  return ResampleOn(IdentityGrid{mapWidth, mapHeight}, width, height, progress);
}

WarpMapPtr PadWarpMap(const WarpMap* map, int width, int height) {
  if (!map || width < map->Width() || height < map->Height()) return nullptr;
  WarpMapPtr out = CreateWarpMap(width, height);
  if (!out) return nullptr;
  // Needed for the margin, as a new map's points are uncleared.
  FillWithoutSource(out.get());
  // An odd difference leaves the extra column on the right and the extra row at the top, since
  // rows run upwards: 7 more columns split into 3 and 4.
  const int dx = (width - map->Width()) / 2, dy = (height - map->Height()) / 2;
  for (int y = 0; y < map->Height(); ++y) {
    const WarpPoint* s = &map->At(0, y);
    WarpPoint* d = &out->At(dx, dy + y);
    // Points are copied unchanged: they name positions in the source picture, which do not move
    // when the map grows.
    for (int x = 0; x < map->Width(); ++x) d[x] = s[x];
  }
  return out;
}

}  // namespace lentiva
