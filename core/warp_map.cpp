// Warp maps: identity, corrections on maps (the position generators shared
// with the image forms, read against the older map), crop search, resizing,
// padding and the one resampling of the picture.
#include "core/warp_map.h"

#include <new>

#include "core/background_fill.h"
#include "core/geometry_positions.h"

namespace lentiva {

namespace {

using namespace geometry;

// Fills every point with "no source" for a w x h map: (-w x 1024, -h x 1024).
void FillWithoutSource(WarpMap* map) {
  const WarpPoint none{ClampToInt32(-int64_t(map->Width()) * 1024), ClampToInt32(-int64_t(map->Height()) * 1024)};
  WarpPoint* p = map->Points();
  const size_t n = size_t(map->Width()) * size_t(map->Height());
  for (size_t i = 0; i < n; ++i) p[i] = none;
}

class MapRunner {
 public:
  explicit MapRunner(const WarpMap* map) : map_(map) {}
  int SourceWidth() const { return map_->Width(); }
  int SourceHeight() const { return map_->Height(); }
  WarpMapPtr Fail() const { return nullptr; }
  template <class Generate>
  WarpMapPtr Make(int w, int h, int xBits, int yBits, bool, bool covers, Generate&& generate) {
    WarpMapPtr out = CreateWarpMap(w, h);
    if (!out) return nullptr;
    if (!covers) FillWithoutSource(out.get());
    MapSink sink(*map_, *out, xBits, yBits);
    generate(sink);
    return out;
  }

 private:
  const WarpMap* map_;
};

struct MapOps {
  WindowRef window;
  WarpMapPtr Barrel(const WarpMap* m, int a) { return CorrectWarpMapBarrel(window, m, a); }
  WarpMapPtr Rotate(const WarpMap* m, int a, int w, int h) { return RotateWarpMap(window, m, a, w, h); }
  WarpMapPtr PerspectiveH(const WarpMap* m, int a, int w, int h) {
    return CorrectWarpMapPerspectiveH(window, m, a, w, h);
  }
  WarpMapPtr PerspectiveV(const WarpMap* m, int a, int w, int h, int s) {
    return CorrectWarpMapPerspectiveV(window, m, a, w, h, s);
  }
};

}  // namespace

std::unique_ptr<WarpMap> WarpMap::Create(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  std::unique_ptr<WarpPoint[]> points(new (std::nothrow) WarpPoint[size_t(width) * size_t(height)]);
  if (!points) return nullptr;
  return std::unique_ptr<WarpMap>(new (std::nothrow) WarpMap(width, height, std::move(points)));
}

WarpMapPtr CreateWarpMap(int width, int height) { return WarpMap::Create(width, height); }

void FillIdentityWarpMap(WarpMap* map) {
  if (!map) return;
  for (int y = 0; y < map->Height(); ++y) {
    WarpPoint* p = &map->At(0, y);
    for (int x = 0; x < map->Width(); ++x) p[x] = {x << 10, y << 10};
  }
}

void FindValidWarpRect(WarpRect* rect, const WarpMap* map, const PackedDib* source) {
  if (!rect || !map || !source) return;
  const int mw = map->Width(), mh = map->Height();
  const int64_t W = GetDibWidth(source), H = GetDibHeight(source);
  auto valid = [&](int x, int y) {
    const WarpPoint& p = map->At(x, y);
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
  auto rectangle = [&](int p) {
    const int w = int(int64_t(p) * mw / 100), h = int(int64_t(p) * mh / 100);
    x0 = (mw - w) / 2, y0 = (mh - h) / 2, x1 = x0 + w, y1 = y0 + h;
  };
  int kept = 99;
  for (int p = 50; p <= 99; ++p) {
    rectangle(p);
    if (!rowValid(y0, x0, x1) || !rowValid(y1, x0, x1) || !columnValid(x0, y0, y1) || !columnValid(x1, y0, y1)) {
      kept = p - 1;
      break;
    }
  }
  rectangle(kept);
  bool fixedBottom = false, fixedTop = false, fixedLeft = false, fixedRight = false;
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

DibPtr ApplyWarpMap(const WarpMap* map, const PackedDib* source) {
  if (!map || !source || GetDibBitCount(source) != 24) return nullptr;
  DibPtr out = CreateDib(map->Width(), map->Height(), 24);
  if (!out) return nullptr;
  if (batch().multiImageJobRunning.load() != 1) FillDibWithWall(shell().mainWindow, out.get());
  ImageSink sink(source, out.get(), 10, 10);
  for (int y = 0; y < map->Height(); ++y) {
    const WarpPoint* p = &map->At(0, y);
    for (int x = 0; x < map->Width(); ++x) sink.Put(x, y, p[x].x, p[x].y);
  }
  return out;
}

WarpMapPtr RotateWarpMap(WindowRef, const WarpMap* map, int angle, int width, int height) {
  if (!map) return nullptr;
  MapRunner run(map);
  return Rotate(run, angle, width, height);
}

WarpMapPtr CorrectWarpMapBarrel(WindowRef, const WarpMap* map, int coefficient) {
  if (!map) return nullptr;
  MapRunner run(map);
  return Barrel(run, coefficient);
}

WarpMapPtr CorrectWarpMapPerspectiveH(WindowRef window, const WarpMap* map, int angle, int width, int height) {
  if (shell().alignReversePerspective == 1) return CorrectWarpMapPerspectiveHReverse(window, map, angle, width, height);
  if (!map) return nullptr;
  MapRunner run(map);
  return PerspectiveH(run, angle, width, height);
}

WarpMapPtr CorrectWarpMapPerspectiveHReverse(WindowRef, const WarpMap* map, int angle, int width, int height) {
  if (!map) return nullptr;
  MapRunner run(map);
  return PerspectiveHReverse(run, angle, width, height);
}

WarpMapPtr CorrectWarpMapPerspectiveV(WindowRef window, const WarpMap* map, int angle, int width, int height,
                                      int shift) {
  if (shell().alignReversePerspective == 1)
    return CorrectWarpMapPerspectiveVReverse(window, map, angle, width, height, shift);
  if (!map) return nullptr;
  MapRunner run(map);
  return PerspectiveV(run, angle, width, height, shift);
}

WarpMapPtr CorrectWarpMapPerspectiveVReverse(WindowRef, const WarpMap* map, int angle, int width, int height,
                                             int shift) {
  if (!map) return nullptr;
  MapRunner run(map);
  return PerspectiveVReverse(run, angle, width, height, shift);
}

WarpMapPtr CorrectWarpMapGeometry(WindowRef window, const WarpMap* map, int barrel, int rotation, int perspectiveH,
                                  int perspectiveV, int forceV, int width, int height, int shift) {
  if (!map) return nullptr;
  MapOps ops{window};
  return Dispatch(ops, map, barrel, rotation, perspectiveH, perspectiveV, forceV, width, height, shift);
}

WarpMapPtr ResampleWarpMap(WindowRef, const WarpMap* map, int width, int height) {
  if (!map) return nullptr;
  WarpMapPtr out = CreateWarpMap(width, height);
  if (!out) return nullptr;
  const int64_t sx = int64_t(map->Width()) * 16384 / width, sy = int64_t(map->Height()) * 16384 / height;
  MapSink sink(*map, *out, 14, 14);
  ProgressSteps progress(height - 1);
  for (int i = 0; i < height; ++i) {
    progress.At(i);
    for (int j = 0; j < width; ++j) sink.Put(j, i, j * sx, i * sy);
  }
  return out;
}

WarpMapPtr PadWarpMap(WindowRef, const WarpMap* map, int width, int height) {
  if (!map || width < map->Width() || height < map->Height()) return nullptr;
  WarpMapPtr out = CreateWarpMap(width, height);
  if (!out) return nullptr;
  FillWithoutSource(out.get());
  const int dx = (width - map->Width()) / 2, dy = (height - map->Height()) / 2;
  for (int y = 0; y < map->Height(); ++y) {
    const WarpPoint* s = &map->At(0, y);
    WarpPoint* d = &out->At(dx, dy + y);
    for (int x = 0; x < map->Width(); ++x) d[x] = s[x];
  }
  return out;
}

}  // namespace lentiva
