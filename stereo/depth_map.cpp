/*
 * Turns a pair of 24-bit images into a grey depth map. MakeDepthMap checks the pair, has the
 * vision library make grey copies and hands them to FindStereoCorrespondence. That solves the
 * scanlines in parallel by dynamic programming, then repairs short runs along the columns, which
 * needs all rows to be done. FindDepthRange finds the values worth showing, and the map is
 * stretched to them and written inverted into a new DIB.
 */
#include "stereo/depth_map.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "core/parallel_rows.h"
#include "core/progress.h"
#include "core/worker_pool.h"
#include "stereo/vision_library.h"

namespace lentiva {
namespace {

// Shares a byte with real disparities, which is why maxDisparity may not exceed 254.
constexpr uint8_t kFromOcclusion = 255;

// One scanline: disparities (0 where occluded) of the best path.
struct ScanlineSolver {
  const StereoCorrespondenceParams& p;
  int width, range;
  // Doubling keeps the half-way values between two pixels whole; the largest, 510, needs more than
  // a byte.
  std::vector<int16_t> lMin, lMax, rMin, rMax;  // doubled intensities
  std::vector<float> cur, prev;
  // For each state the state of the pixel before it on the best path, read backwards at the end of
  // Solve.
  std::vector<uint8_t> from, fromOcc;  // per (x, d) and per x

  ScanlineSolver(const StereoCorrespondenceParams& params, int w)
      : p(params), width(w), range(params.maxDisparity + 1), lMin(w), lMax(w), rMin(w), rMax(w), cur(range), prev(range),
        from(size_t(w) * range), fromOcc(w) {}

  // The range of the linear interpolation half a pixel to each side.
  static void Bounds(const uint8_t* row, int w, int16_t* lo, int16_t* hi) {
    for (int x = 0; x < w; ++x) {
      const int c = 2 * row[x];
      const int a = x > 0 ? row[x - 1] + row[x] : c, b = x + 1 < w ? row[x + 1] + row[x] : c;
      // For pixels 10, 20, 40 the middle one gets 30..60, which is 15 to 30 in plain intensities.
      lo[x] = int16_t(std::min({a, b, c})), hi[x] = int16_t(std::max({a, b, c}));
    }
  }

  // Finds the cheapest path through the row. prev[d] is the lowest cost with the previous left
  // pixel matched at disparity d, prevOcc the lowest with it unmatched. The buffers are reused
  // from row to row, so a solver serves one thread at a time.
  void Solve(const uint8_t* left, const uint8_t* right, uint8_t* out) {
    Bounds(left, width, lMin.data(), lMax.data());
    Bounds(right, width, rMin.data(), rMax.data());
    // A quarter of the maximum leaves room to add penalties without overflow.
    const float inf = std::numeric_limits<float>::max() / 4;
    const float occ = float(p.occlusionPenalty), reward = float(p.matchReward);
    std::fill(prev.begin(), prev.end(), inf);
    float prevOcc = 0;
    for (int x = 0; x < width; ++x) {
      const int il = 2 * left[x];
      // The right pixel x - d must not lie before the start of the row.
      const int dmax = std::min(p.maxDisparity, x);
      uint8_t* fx = &from[size_t(x) * range];
      // Best of the previous column over larger disparities (right pixels skipped).
      float suffix = inf;
      int suffixD = 0;
      for (int d = range - 1; d > dmax; --d)
        if (prev[d] < suffix) suffix = prev[d], suffixD = d;
      for (int d = dmax; d >= 0; --d) {
        const int xr = x - d;
        const int ir = 2 * right[xr];
        // The distance of one pixel's intensity from the other's interpolated range, 0 when inside
        // it. Taking the smaller of both directions keeps edges that fall between pixels from
        // looking like mismatches.
        const int dlr = std::max({0, il - rMax[xr], rMin[xr] - il});
        const int drl = std::max({0, ir - lMax[x], lMin[x] - ir});
        const float cost = 0.5f * float(std::min(dlr, drl)) - reward;
        float best = prev[d];
        uint8_t f = uint8_t(d);
        // Ties keep the same disparity. Going from unmatched to matched is free, since the penalty
        // was paid on becoming unmatched.
        if (prevOcc < best) best = prevOcc, f = kFromOcclusion;
        if (suffix + occ < best) best = suffix + occ, f = uint8_t(suffixD);
        cur[d] = best + cost;
        fx[d] = f;
        // Done after use, so suffix covers only disparities larger than the current d. This
        // running minimum spares an inner loop over them.
        if (prev[d] < suffix) suffix = prev[d], suffixD = d;
      }
      // The swapped buffer holds values of an older column, which must not be taken for valid
      // costs.
      for (int d = dmax + 1; d < range; ++d) cur[d] = inf;
      // Left pixel x unmatched.
      float bestM = inf;
      int bestD = 0;
      for (int d = 0; d < range; ++d)
        if (prev[d] < bestM) bestM = prev[d], bestD = d;
      // Becoming unmatched costs the penalty once, and staying so costs nothing more. This must
      // follow the loop over d, which still needs the old prevOcc.
      if (bestM + occ < prevOcc) prevOcc = bestM + occ, fromOcc[x] = uint8_t(bestD);
      else fromOcc[x] = kFromOcclusion;
      std::swap(cur, prev);
    }
    // Back along the best path.
    int state = kFromOcclusion;
    // After the last swap prev holds the final column.
    float best = prevOcc;
    for (int d = 0; d < range; ++d)
      if (prev[d] < best) best = prev[d], state = d;
    for (int x = width - 1; x >= 0; --x) {
      if (state == kFromOcclusion) {
        out[x] = 0;
        state = fromOcc[x];
      } else {
        // A match at disparity 0 is written the same as an unmatched pixel, so later steps cannot
        // tell them apart.
        out[x] = uint8_t(state);
        state = from[size_t(x) * range + state];
      }
    }
  }
};

// Short vertical runs of a disparity are unreliable: they take the disparity
// of a reliable run next to them in the column. Occlusions stay.
void PropagateAlongColumns(std::vector<uint8_t>& d, int width, int height, const StereoCorrespondenceParams& p) {
  std::vector<int> start, length;
  std::vector<uint8_t> value;
  for (int x = 0; x < width; ++x) {
    start.clear(), length.clear(), value.clear();
    for (int y = 0; y < height;) {
      const uint8_t v = d[size_t(y) * width + x];
      int e = y;
      while (e < height && d[size_t(e) * width + x] == v) ++e;
      // Runs are recorded before any filling and not updated, so a filled run never serves as a
      // source for another.
      start.push_back(y), length.push_back(e - y), value.push_back(v);
      y = e;
    }
    const int runs = int(start.size());
    for (int r = 0; r < runs; ++r) {
      if (value[r] == 0 || length[r] >= p.highlyReliable) continue;
      int up = r - 1, down = r + 1;
      while (up >= 0 && (value[up] == 0 || length[up] < p.highlyReliable)) --up;
      while (down < runs && (value[down] == 0 || length[down] < p.highlyReliable)) ++down;
      const int gapUp = up >= 0 ? start[r] - (start[up] + length[up]) : height;
      const int gapDown = down < runs ? start[down] - (start[r] + length[r]) : height;
      int fill = -1;
      // The nearer reliable run wins, the upper one on a tie. If it ends before row 30 and this
      // run starts at 33, the gap is 3. Failing both, two agreeing neighbours may bridge a
      // somewhat longer stretch.
      if (gapUp <= gapDown && gapUp < p.moderatelyReliable) fill = value[up];
      else if (gapDown < p.moderatelyReliable) fill = value[down];
      else if (up >= 0 && down < runs && value[up] == value[down] && gapUp + gapDown + length[r] <= p.slightlyReliable)
        fill = value[up];
      if (fill < 0) continue;
      for (int y = start[r]; y < start[r] + length[r]; ++y) d[size_t(y) * width + x] = uint8_t(fill);
    }
  }
}

}  // namespace

std::vector<uint8_t> FindStereoCorrespondence(const uint8_t* left, const uint8_t* right, int width, int height,
                                              int stride, const StereoCorrespondenceParams& params) {
  std::vector<uint8_t> disparity(size_t(width) * height, 0);
  // Sizes or a disparity limit that cannot be solved give a map of zeros.
  if (width <= 0 || height <= 0 || params.maxDisparity < 1 || params.maxDisparity > 254) return disparity;
  // Scanlines are independent: split them between a few threads.
  const int threads = std::clamp(WorkerPool::Shared().Size(), 1, 4);
  std::atomic<int> next{0};
  RunWorkers(threads, [&](int) {
    ScanlineSolver solver(params, width);
    // The shared counter hands out each row once, and a row writes only its own part of the map.
    for (int y; (y = next.fetch_add(1)) < height;)
      solver.Solve(left + size_t(y) * stride, right + size_t(y) * stride, &disparity[size_t(y) * width]);
  });
  PropagateAlongColumns(disparity, width, height, params);
  // Spreads the disparities over 0..255: with a limit of 50, disparity 10 becomes 51.
  for (uint8_t& v : disparity) v = uint8_t(v * 255 / params.maxDisparity);
  return disparity;
}

// Finds the lowest and highest value below 128 that at least 100 pixels have, so stray values do
// not stretch the range. When there is none, low stays 255 and high 0, which the caller sees as
// high not above low.
void FindDepthRange(const std::vector<uint8_t>& depth, int& low, int& high) {
  std::vector<int64_t> counts(256, 0);
  for (uint8_t v : depth)
    if (v < 128) ++counts[v];
  low = 255, high = 0;
  for (int v = 0; v < 256; ++v) {
    if (counts[v] < 100) continue;
    low = std::min(low, v), high = std::max(high, v);
  }
}

DepthMapResult MakeDepthMap(const PackedDib* firstImage, const PackedDib* secondImage, ProgressStop& progress) {
  using F = DepthMapFailure;
  auto failed = [](F why) { return DepthMapResult{nullptr, why}; };
  if (!firstImage || !secondImage || GetDibBitCount(firstImage) != 24 || GetDibBitCount(secondImage) != 24)
    return failed(F::NotTwoEyes);
  const int w = GetDibWidth(secondImage), h = GetDibHeight(secondImage);
  if (w == 0 || h == 0 || GetDibWidth(firstImage) != w || GetDibHeight(firstImage) != h) return failed(F::NotTwoEyes);
  const int stride = GetDibRowBytes(w, 24);
  const VisionLibrary* vision = Vision();
  if (!vision) return failed(VisionModuleInstalled() ? F::FeatureNotLoaded : F::MissingFeature);
  auto why = [](VisionResult r) { return r == VisionResult::OutOfMemory ? F::OutOfMemory : F::Failed; };
  // The stored B, G, R bytes converted as if they were R, G, B.
  std::vector<uint8_t> right(size_t(w) * size_t(h)), left(right.size());
  if (const VisionResult r = vision->rgbToGrey(GetDibBits(secondImage), size_t(stride), w, h, right.data());
      r != VisionResult::Ok)
    return failed(why(r));
  DibPtr out = CreateDib(w, h, 24);
  if (!out) return failed(F::OutOfMemory);
  progress.Progress(2);
  if (const VisionResult r = vision->rgbToGrey(GetDibBits(firstImage), size_t(stride), w, h, left.data());
      r != VisionResult::Ok)
    return failed(why(r));
  progress.Progress(4);
  std::vector<uint8_t> depth =
      FindStereoCorrespondence(left.data(), right.data(), w, h, w, StereoCorrespondenceParams{});
  int low, high;
  FindDepthRange(depth, low, high);
  // One value kept, or none: nothing to scale, a black map.
  if (high > low) {
    std::vector<uint8_t> work(depth.size());
    // Maps low to 0 and high to 255: for 20 and 70 the factor is 5.1 and the offset -102.
    const double a = 255.0 / (high - low);
    if (const VisionResult r = vision->scaleAbs(depth.data(), w, h, a, -low * a, work.data()); r != VisionResult::Ok)
      return failed(why(r));
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = work.data() + size_t(y) * size_t(w);
      uint8_t* dst = DibRow(out.get(), y);
      for (int x = 0; x < w; ++x, dst += 3) {
        // Inverts the scale but keeps 0 black: 1 becomes 254 and 255 becomes 0.
        const uint8_t b = src[x] ? uint8_t(255 - src[x]) : 0;
        dst[0] = dst[1] = dst[2] = b;
      }
    }
  }
  return {std::move(out), F::None};
}

}  // namespace lentiva
