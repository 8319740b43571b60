/*
 * Finds SURF feature points in an image of one byte per pixel and describes their surroundings as
 * vectors that can be compared. The constructor does the heavy work: it sums the pixels into an
 * integral image and computes blob responses for 4 octaves of 4 filter sizes. Detect then searches
 * these responses for peaks, and Describe goes back to the integral image to give each point a
 * direction and a descriptor. Both only read what the constructor built, so they can be called
 * repeatedly, and the pixels are not needed after construction.
 */
#include "stereo/surf_features.h"

#include <algorithm>
#include <cmath>

namespace lentiva {
namespace {

constexpr int kOctaves = 4;
constexpr int kLayers = 4;  // per octave: two detection layers and their neighbours
constexpr float kPi = 3.14159265358979f;

// Box sums on an integral image kept modulo 2^32: the difference of four
// corners is exact for any box whose own sum fits 32 bits.
struct Integral {
  // Row 0 and column 0 of the sums stay zero, so a box touching the upper or left edge needs no
  // special case. At(x, y) is the sum of the pixels left of x and above y, both exclusive.
  int w = 0, h = 0;
  std::vector<uint32_t> sums;  // (w + 1) x (h + 1)
  uint32_t At(int x, int y) const { return sums[size_t(y) * (w + 1) + x]; }
  // Sum over [x0, x1) x [y0, y1), the box clipped to the image.
  int Box(int x0, int y0, int x1, int y1) const {
    // A box wholly outside collapses to zero width or height and gives 0, so callers may sample
    // beyond the edges.
    x0 = std::clamp(x0, 0, w), x1 = std::clamp(x1, 0, w);
    y0 = std::clamp(y0, 0, h), y1 = std::clamp(y1, 0, h);
    return int32_t(At(x1, y1) - At(x1, y0) - At(x0, y1) + At(x0, y0));
  }
  // Unclipped, for filters known to lie inside.
  int BoxIn(int x0, int y0, int x1, int y1) const {
    return int32_t(At(x1, y1) - At(x1, y0) - At(x0, y1) + At(x0, y0));
  }
};

// Responses of one filter size on a grid of every step-th pixel. An empty det means the filter did
// not fit the image.
struct Layer {
  int size = 0, step = 0, cols = 0, rows = 0;
  int margin = 0;                   // grid cells at each edge without a response
  std::vector<float> det;           // cols x rows
  std::vector<int8_t> laplacian;
};

// Octave 0 has sizes 9, 15, 21 and 27; each further octave doubles them, up to 72, 120, 168 and
// 216. All are divisible by 3, as the three stripes need.
int FilterSize(int octave, int layer) { return (9 + 6 * layer) << octave; }

void ComputeLayer(const Integral& in, Layer& layer) {
  const int s = layer.size, l = s / 3, half = s / 2, step = layer.step;
  layer.cols = in.w / step + 1, layer.rows = in.h / step + 1;
  layer.det.assign(size_t(layer.cols) * layer.rows, 0.0f);
  layer.laplacian.assign(layer.det.size(), 0);
  // Rounded up to whole grid cells: size 18 at step 2 has half 9 and gets (10 + 1) / 2 = 5 cells,
  // which is 10 pixels. This keeps every filter inside the image, as BoxIn does not clip.
  layer.margin = (half + 1 + step - 1) / step;
  // Each box's weight divided by its own area.
  const float invLobe = 1.0f / float(l * (2 * l - 1)), invCorner = 1.0f / float(l * l);
  for (int j = layer.margin; j < layer.rows - layer.margin; ++j) {
    const int cy = j * step;
    if (cy + half + 1 > in.h) break;
    for (int i = layer.margin; i < layer.cols - layer.margin; ++i) {
      const int cx = i * step;
      if (cx + half + 1 > in.w) break;
      const int top = cy - half, left = cx - half;
      // Three stripes +1 -2 +1: the whole minus three times the middle.
      const int dyy = in.BoxIn(cx - l + 1, top, cx + l, top + s) - 3 * in.BoxIn(cx - l + 1, top + l, cx + l, top + 2 * l);
      const int dxx = in.BoxIn(left, cy - l + 1, left + s, cy + l) - 3 * in.BoxIn(left + l, cy - l + 1, left + 2 * l, cy + l);
      const int dxy = in.BoxIn(cx - l, cy - l, cx, cy) + in.BoxIn(cx + 1, cy + 1, cx + l + 1, cy + l + 1) -
                      in.BoxIn(cx + 1, cy - l, cx + l + 1, cy) - in.BoxIn(cx - l, cy + 1, cx, cy + l + 1);
      const float fx = dxx * invLobe, fy = dyy * invLobe, fxy = dxy * invCorner;
      const size_t k = size_t(j) * layer.cols + i;
      // The approximated determinant of the Hessian; 0.81 is 0.9 squared, the usual SURF weight
      // for the mixed term with box filters.
      layer.det[k] = fx * fy - 0.81f * fxy * fxy;
      // The sign tells bright blobs on dark ground (-1) from dark blobs on bright ground (1).
      layer.laplacian[k] = fx + fy >= 0 ? 1 : -1;
    }
  }
}

// Haar wavelet responses of side `side` centred on (x, y).
inline void Haar(const Integral& in, int x, int y, int side, float& dx, float& dy) {
  // dx is the right half minus the left, dy the lower half minus the upper. A side below 2 would
  // make both boxes empty, so callers pass at least 2.
  const int h = side / 2;
  dx = float(in.Box(x, y - h, x + h, y + h) - in.Box(x - h, y - h, x, y + h));
  dy = float(in.Box(x - h, y, x + h, y + h) - in.Box(x - h, y - h, x + h, y));
}

// Solves the 3 x 3 system H x = b; false when it is singular.
bool Solve3(const double H[3][3], const double b[3], double x[3]) {
  const double det = H[0][0] * (H[1][1] * H[2][2] - H[1][2] * H[2][1]) - H[0][1] * (H[1][0] * H[2][2] - H[1][2] * H[2][0]) +
                     H[0][2] * (H[1][0] * H[2][1] - H[1][1] * H[2][0]);
  if (std::fabs(det) < 1e-12) return false;
  // Cramer's rule: unknown c is the determinant with column c replaced by b, divided by det.
  for (int c = 0; c < 3; ++c) {
    double M[3][3];
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) M[r][k] = k == c ? b[r] : H[r][k];
    x[c] = (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
            M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0])) / det;
  }
  return true;
}

}  // namespace

struct SurfDetector::Impl {
  Integral integral;
  std::vector<Layer> layers;  // octave-major
  const Layer& At(int octave, int layer) const { return layers[size_t(octave) * kLayers + layer]; }
};

SurfDetector::SurfDetector(const uint8_t* pixels, int width, int height, int stride) : impl_(new Impl) {
  Integral& in = impl_->integral;
  in.w = width, in.h = height;
  in.sums.assign(size_t(width + 1) * (height + 1), 0u);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * stride;
    uint32_t run = 0;
    uint32_t* out = &in.sums[size_t(y + 1) * (width + 1)];
    const uint32_t* above = out - (width + 1);
    for (int x = 0; x < width; ++x) {
      run += row[x];
      out[x + 1] = above[x + 1] + run;
    }
  }
  impl_->layers.resize(kOctaves * kLayers);
  for (int o = 0; o < kOctaves; ++o)
    for (int l = 0; l < kLayers; ++l) {
      Layer& layer = impl_->layers[size_t(o) * kLayers + l];
      layer.size = FilterSize(o, l);
      layer.step = 1 << o;
      // Sizes grow within an octave, so if a layer was computed, the smaller ones before it were
      // too. Detect relies on this and tests only the upper layer.
      if (layer.size < width && layer.size < height) ComputeLayer(in, layer);
    }
}

SurfDetector::~SurfDetector() { delete impl_; }

std::vector<SurfKeypoint> SurfDetector::Detect(double hessianThreshold) const {
  std::vector<SurfKeypoint> points;
  const float threshold = float(hessianThreshold);
  for (int o = 0; o < kOctaves; ++o) {
    for (int l = 1; l + 1 < kLayers; ++l) {
      const Layer& below = impl_->At(o, l - 1);
      const Layer& mid = impl_->At(o, l);
      const Layer& above = impl_->At(o, l + 1);
      if (above.det.empty()) continue;
      // The upper layer has the widest margin; one cell more lets all neighbours in the three
      // layers hold real responses. Layers of one octave share their step and so their grid, which
      // is why one index serves all three.
      const int m = above.margin + 1;
      for (int j = m; j < mid.rows - m; ++j) {
        for (int i = m; i < mid.cols - m; ++i) {
          const size_t k = size_t(j) * mid.cols + i;
          const float v = mid.det[k];
          if (v <= threshold) continue;
          bool peak = true;
          for (int dj = -1; dj <= 1 && peak; ++dj)
            for (int di = -1; di <= 1 && peak; ++di) {
              const size_t n = size_t(j + dj) * mid.cols + (i + di);
              // The value must exceed all 26 neighbours strictly, so two equal neighbouring maxima
              // give no point at all.
              if (below.det[n] >= v || above.det[n] >= v || ((di || dj) && mid.det[n] >= v)) peak = false;
            }
          if (!peak) continue;
          // Sub-sample position and scale from the quadratic through the neighbours.
          auto D = [&](const Layer& L, int di, int dj) { return double(L.det[size_t(j + dj) * L.cols + (i + di)]); };
          const double g[3] = {(D(mid, 1, 0) - D(mid, -1, 0)) / 2, (D(mid, 0, 1) - D(mid, 0, -1)) / 2,
                               (D(above, 0, 0) - D(below, 0, 0)) / 2};
          const double c = D(mid, 0, 0);
          const double dxx = D(mid, 1, 0) + D(mid, -1, 0) - 2 * c, dyy = D(mid, 0, 1) + D(mid, 0, -1) - 2 * c;
          const double dss = D(above, 0, 0) + D(below, 0, 0) - 2 * c;
          const double dxy = (D(mid, 1, 1) - D(mid, -1, 1) - D(mid, 1, -1) + D(mid, -1, -1)) / 4;
          const double dxs = (D(above, 1, 0) - D(above, -1, 0) - D(below, 1, 0) + D(below, -1, 0)) / 4;
          const double dys = (D(above, 0, 1) - D(above, 0, -1) - D(below, 0, 1) + D(below, 0, -1)) / 4;
          const double H[3][3] = {{dxx, dxy, dxs}, {dxy, dyy, dys}, {dxs, dys, dss}};
          const double b[3] = {-g[0], -g[1], -g[2]};
          double off[3];
          // The offsets are in grid cells and layers. A peak that would move by more than one of
          // either is dropped, as is a singular system.
          if (!Solve3(H, b, off) || std::fabs(off[0]) > 1 || std::fabs(off[1]) > 1 || std::fabs(off[2]) > 1) continue;
          SurfKeypoint p;
          p.x = float((i + off[0]) * mid.step);
          p.y = float((j + off[1]) * mid.step);
          // In octave 0 a peak at size 15 with offset 0.5 gets 15 + 0.5 * 6 = 18. The direction is
          // left for Describe to fill.
          p.size = int(std::lround(mid.size + off[2] * (above.size - mid.size)));
          p.laplacian = mid.laplacian[k];
          p.hessian = v;
          points.push_back(p);
        }
      }
    }
  }
  return points;
}

std::vector<float> SurfDetector::Describe(std::vector<SurfKeypoint>& keypoints) const {
  const Integral& in = impl_->integral;
  std::vector<float> out(keypoints.size() * kSurfDescriptorLength, 0.0f);
  // Orientation samples: a disc of radius 6 sigma, Gaussian weights of 2.5 sigma.
  struct Sample {
    int i, j;
    float w;
  };
  // Built once and shared by all calls. The strict limit leaves out the points at distance 6, so
  // offsets run from -5 to 5.
  static const std::vector<Sample> disc = [] {
    std::vector<Sample> s;
    for (int j = -6; j <= 6; ++j)
      for (int i = -6; i <= 6; ++i)
        if (i * i + j * j < 36) s.push_back({i, j, std::exp(-(i * i + j * j) / (2 * 2.5f * 2.5f))});
    return s;
  }();
  static const std::vector<float> window = [] {
    std::vector<float> w(400);
    for (int l = 0; l < 20; ++l)
      for (int k = 0; k < 20; ++k)
        w[size_t(l) * 20 + k] = std::exp(-((k - 9.5f) * (k - 9.5f) + (l - 9.5f) * (l - 9.5f)) / (2 * 3.3f * 3.3f));
    return w;
  }();
  std::vector<float> ax(disc.size()), ay(disc.size()), ang(disc.size());
  for (size_t n = 0; n < keypoints.size(); ++n) {
    SurfKeypoint& p = keypoints[n];
    // The smallest filter, size 9, stands for sigma 1.2; size 15 gives 2.0, and oriSide is then 8
    // pixels.
    const float sigma = 1.2f * p.size / 9.0f;
    const int px = int(std::lround(p.x)), py = int(std::lround(p.y));
    const int oriSide = std::max(2, 2 * int(std::lround(2 * sigma)));
    for (size_t k = 0; k < disc.size(); ++k) {
      float dx, dy;
      Haar(in, px + int(std::lround(disc[k].i * sigma)), py + int(std::lround(disc[k].j * sigma)), oriSide, dx, dy);
      ax[k] = dx * disc[k].w, ay[k] = dy * disc[k].w;
      ang[k] = std::atan2(ay[k], ax[k]) * 180.0f / kPi;
      if (ang[k] < 0) ang[k] += 360.0f;
    }
    float bestMag = -1, bestAngle = 0;
    // Tries 72 windows of 60 degrees and keeps the one with the longest summed response. Adding
    // 360 lets a window cross zero: for start 330, an angle of 10 gives -320 + 360 = 40 and
    // counts.
    for (int start = 0; start < 360; start += 5) {
      float sx = 0, sy = 0;
      for (size_t k = 0; k < disc.size(); ++k) {
        float d = ang[k] - float(start);
        if (d < 0) d += 360.0f;
        if (d < 60.0f) sx += ax[k], sy += ay[k];
      }
      const float mag = sx * sx + sy * sy;
      if (mag > bestMag) bestMag = mag, bestAngle = std::atan2(sy, sx);
    }
    p.direction = bestAngle * 180.0f / kPi;
    if (p.direction < 0) p.direction += 360.0f;

    const float c = std::cos(bestAngle), s = std::sin(bestAngle);
    const int side = std::max(2, 2 * int(std::lround(sigma)));
    float* d = &out[n * kSurfDescriptorLength];
    for (int l = 0; l < 20; ++l) {
      for (int k = 0; k < 20; ++k) {
        // The 20 x 20 sample grid is turned by the point's direction, and the responses below are
        // turned back into that frame, so a rotated picture gives a similar descriptor.
        const float u = (k - 9.5f) * sigma, v = (l - 9.5f) * sigma;
        const int sx = int(std::lround(p.x + u * c - v * s)), sy = int(std::lround(p.y + u * s + v * c));
        float dx, dy;
        Haar(in, sx, sy, side, dx, dy);
        const float w = window[size_t(l) * 20 + k];
        const float rx = (dx * c + dy * s) * w, ry = (-dx * s + dy * c) * w;
        // Groups of 5 x 5 samples form 4 x 4 cells of 8 values, 128 in all, which
        // kSurfDescriptorLength must provide. Sample k = 7, l = 12 goes to cell 2 * 4 + 1 = 9, at
        // offset 72.
        float* cell = d + ((l / 5) * 4 + (k / 5)) * 8;
        if (ry < 0) cell[0] += rx, cell[1] += std::fabs(rx);
        else cell[2] += rx, cell[3] += std::fabs(rx);
        if (rx < 0) cell[4] += ry, cell[5] += std::fabs(ry);
        else cell[6] += ry, cell[7] += std::fabs(ry);
      }
    }
    double norm = 0;
    for (int k = 0; k < kSurfDescriptorLength; ++k) norm += double(d[k]) * d[k];
    // Unit length removes the effect of contrast. A patch without any response keeps its zeros, as
    // dividing by its length is impossible.
    if (norm > 0) {
      const float inv = float(1.0 / std::sqrt(norm));
      for (int k = 0; k < kSurfDescriptorLength; ++k) d[k] *= inv;
    }
  }
  return out;
}

}  // namespace lentiva
