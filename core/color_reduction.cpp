// Colour reduction by principal-axis splitting of colour clusters.
#include "core/color_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <unordered_set>
#include <vector>

#include "core/out_of_memory.h"
#include "core/palette_pixels.h"

namespace lentiva {
namespace {

constexpr double kScale = 4177920.0;  // 255 x 16384
constexpr int kMaxClusters = 760;
constexpr int kCellBits = 17;
constexpr int64_t kCell = int64_t(1) << kCellBits;
constexpr int kCells = 40;
constexpr double kCellDiagonal = 227023.36344966787;  // sqrt(3) x 2^17
constexpr int32_t kSpareLuma = 2147483647;

// Signals a stop requested by the progress object.
struct ReductionStopped {};

// The progress object of one reduction: each step's percentage, and the stop
// asked for after each band.
class ReductionProgress {
 public:
  explicit ReductionProgress(ProgressStop& progress) : progress_(progress) {}
  void Show(int percent) { progress_.Progress(percent, ProgressPhase::Reducing); }
  void CheckAbort() {
    if (progress_.StopRequested()) throw ReductionStopped{};
  }

 private:
  ProgressStop& progress_;
};

struct HistogramColour {
  int32_t c1, c2, L;
  int64_t weight;
  double projection;
};

struct ColourCluster {
  double error = 0;
  int first = 0, count = 0;
  int32_t mean[3] = {0, 0, 0};
  uint32_t colour = 0;
  double axis[3] = {0, 0, 0};
  double spread[3] = {0, 0, 0};
  double largest = 0;
};

// Eigenvalues and eigenvectors (columns of v) of a symmetric 3 x 3 matrix by
// cyclic Jacobi rotations.
void JacobiEigen3(double a[3][3], double d[3], double v[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) v[i][j] = i == j ? 1.0 : 0.0;
    d[i] = a[i][i];
  }
  for (int sweep = 0; sweep < 10; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < 2; ++p)
      for (int q = p + 1; q < 3; ++q) {
        if (std::fabs(a[p][q]) < 1e-16) continue;
        rotated = true;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (int k = 0; k < 3; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    if (!rotated) break;
  }
  for (int i = 0; i < 3; ++i) d[i] = a[i][i];
}

inline int64_t Distance2(int64_t a1, int64_t a2, int64_t a3, int64_t b1, int64_t b2, int64_t b3) {
  const int64_t d1 = a1 - b1, d2 = a2 - b2, d3 = a3 - b3;
  return d1 * d1 + d2 * d2 + d3 * d3;
}

class ColourReducer {
 public:
  ColourReducer(int colours, ReductionProgress& progress) : n_(colours), progress_(progress) {}

  DibPtr Run(const PackedDib* dib) {
    progress_.Show(0);
    if (!LoadPixels(dib)) return nullptr;
    ComputeSmoothnessWeights();
    BuildColourHistogram();
    progress_.Show(45);
    SplitClusters();
    BuildPalette();
    return PackIndexedDib();
  }

 private:
  // The input as top-down 0x00RRGGBB values.
  bool LoadPixels(const PackedDib* dib) {
    if (!dib) return false;
    const BitmapInfoHeader* h = dib->Header();
    const int bits = h->biBitCount;
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24) || h->biCompression != 0) return false;
    width_ = GetDibWidth(dib), height_ = GetDibHeight(dib);
    if (width_ == 0 || height_ == 0 || GetDibTotalSize(dib) > int64_t(dib->BlockSize())) return false;
    pixels_.resize(size_t(width_) * height_);
    const RgbQuad* table = GetDibColorTable(dib);
    const uint32_t colours = GetDibColorCount(dib);
    const int32_t rowBytes = GetDibRowBytes(width_, bits);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = GetDibBits(dib) + int64_t(height_ - 1 - y) * rowBytes;
      uint32_t* out = pixels_.data() + size_t(y) * width_;
      for (int x = 0; x < width_; ++x) {
        if (bits == 24) {
          out[x] = uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
          continue;
        }
        const uint32_t index = uint32_t(GetPaletteIndex(row, x, bits));
        out[x] = index < colours ? uint32_t(table[index].rgbBlue) | uint32_t(table[index].rgbGreen) << 8 |
                                       uint32_t(table[index].rgbRed) << 16
                                 : 0;
      }
    }
    return true;
  }

  // Marks the pixels of smooth areas: their local edge signatures (Sobel
  // responses relative to the local range, per channel) hardly change
  // across the 3 x 3 window.
  void ComputeSmoothnessWeights() {
    const int w = width_, h = height_;
    smooth_.assign(size_t(w) * h, 0);
    std::vector<uint8_t> signature(size_t(w) * h * 6, 0);
    for (int y = 1; y + 1 < h; ++y) {
      for (int x = 1; x + 1 < w; ++x) {
        uint8_t* sig = signature.data() + (size_t(y) * w + x) * 6;
        for (int k = 0; k < 3; ++k) {
          int v[3][3];
          int lo = 255, hi = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int c = int(pixels_[size_t(y + dy) * w + (x + dx)] >> (8 * k)) & 0xFF;
              v[dy + 1][dx + 1] = c;
              lo = std::min(lo, c), hi = std::max(hi, c);
            }
          const int centre = v[1][1];
          auto d = [&](int r, int c) { return v[r][c] - centre; };
          const int gx = d(0, 0) - d(0, 2) + 2 * d(1, 0) - 2 * d(1, 2) + d(2, 0) - d(2, 2);
          const int gy = d(0, 0) + 2 * d(0, 1) + d(0, 2) - d(2, 0) - 2 * d(2, 1) - d(2, 2);
          const double range = std::max(hi - lo, 8);
          sig[2 * k] = uint8_t(std::clamp(128.0 - 64.0 * gx / range, 0.0, 255.0));
          sig[2 * k + 1] = uint8_t(std::clamp(128.0 - 64.0 * gy / range, 0.0, 255.0));
        }
      }
      progress_.Show((y * 80 / h + 20) / 10);
      progress_.CheckAbort();
    }
    // Lengths of the differences of two signature pairs, by their two byte differences.
    std::vector<double> length(size_t(511) * 511);
    for (int a = -255; a <= 255; ++a)
      for (int b = -255; b <= 255; ++b) length[size_t(a + 255) * 511 + size_t(b + 255)] = std::sqrt(double(a * a + b * b));
    for (int y = 1; y + 1 < h; ++y) {
      for (int x = 1; x + 1 < w; ++x) {
        const uint8_t* centre = signature.data() + (size_t(y) * w + x) * 6;
        double dist[3] = {0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const uint8_t* other = signature.data() + (size_t(y + dy) * w + (x + dx)) * 6;
            for (int k = 0; k < 3; ++k) {
              const int a = int(centre[2 * k]) - other[2 * k], b = int(centre[2 * k + 1]) - other[2 * k + 1];
              dist[k] += length[size_t(a + 255) * 511 + size_t(b + 255)];
            }
          }
        const double q =
            std::clamp(255.0 - std::sqrt(dist[0] * dist[0] + dist[1] * dist[1] + dist[2] * dist[2]) * 0.125, 0.0, 255.0);
        smooth_[size_t(y) * w + x] = q >= 160.0 ? 1 : 0;
      }
      progress_.Show((300 * y / h + 100) / 10);
      progress_.CheckAbort();
    }
  }

  // One entry per distinct colour, in ascending colour order, weighted 8 for
  // every smooth occurrence and 1 for every other.
  void BuildColourHistogram() {
    // Keys colour << 1 | smooth, sorted by two 13-bit radix passes.
    std::vector<uint32_t> keys(pixels_.size()), scratch(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) keys[i] = pixels_[i] << 1 | smooth_[i];
    for (int shift : {0, 13}) {
      std::vector<size_t> start(8193, 0);
      for (uint32_t k : keys) ++start[((k >> shift) & 8191) + 1];
      for (int b = 0; b < 8192; ++b) start[b + 1] += start[b];
      for (uint32_t k : keys) scratch[start[(k >> shift) & 8191]++] = k;
      keys.swap(scratch);
    }
    scratch = {};
    progress_.Show(42);
    histogram_.clear();
    uint32_t current = 0xFFFFFFFFu;
    for (uint32_t k : keys) {
      const uint32_t colour = k >> 1;
      if (colour != current) {
        current = colour;
        const ReductionColour p = space_.ToPerceptual(colour);
        histogram_.push_back(HistogramColour{p.c1, p.c2, p.L, 0, 0.0});
      }
      histogram_.back().weight += (k & 1) ? 8 : 1;
    }
  }

  void MakeCluster(ColourCluster& cluster, int first, int count) {
    cluster = ColourCluster{};
    cluster.first = first, cluster.count = count;
    double total = 0, mean[3] = {0, 0, 0};
    for (int i = first; i < first + count; ++i) {
      const HistogramColour& c = histogram_[i];
      const double w = double(c.weight);
      total += w;
      mean[0] += w * c.c1, mean[1] += w * c.c2, mean[2] += w * c.L;
    }
    if (total <= 0) total = 1;
    for (double& m : mean) m /= total;
    double cov[3][3] = {};
    for (int i = first; i < first + count; ++i) {
      const HistogramColour& c = histogram_[i];
      const double w = double(c.weight), d[3] = {c.c1 - mean[0], c.c2 - mean[1], c.L - mean[2]};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) cov[a][b] += w * d[a] * d[b];
    }
    for (auto& row : cov)
      for (double& v : row) v /= total;
    double eigen[3], vectors[3][3];
    JacobiEigen3(cov, eigen, vectors);
    int best = 2;
    for (int i = 0; i < 3; ++i)
      if (eigen[i] > eigen[best]) best = i;
    for (int k = 0; k < 3; ++k) {
      cluster.axis[k] = vectors[k][best];
      cluster.spread[k] = eigen[k];
      cluster.mean[k] = int32_t(std::floor(mean[k] + 0.5));
    }
    cluster.largest = eigen[best];
    cluster.colour = space_.FromPerceptual(cluster.mean[0], cluster.mean[1], cluster.mean[2]);
    double error = 0;
    for (int i = first; i < first + count; ++i) {
      const HistogramColour& c = histogram_[i];
      error += double(c.weight) *
               double(Distance2(c.c1, c.c2, c.L, cluster.mean[0], cluster.mean[1], cluster.mean[2]));
    }
    cluster.error = error;
  }

  // The first split position with the smallest sum of the two parts'
  // weighted squared errors; 0 when there is none.
  int FindBestSplit(int first, int count) {
    double totalW = 0, totalS[3] = {0, 0, 0}, totalQ = 0;
    for (int i = first; i < first + count; ++i) {
      const HistogramColour& c = histogram_[i];
      const double w = double(c.weight), p[3] = {double(c.c1), double(c.c2), double(c.L)};
      totalW += w;
      for (int k = 0; k < 3; ++k) totalS[k] += w * p[k], totalQ += w * p[k] * p[k];
    }
    double leftW = 0, leftS[3] = {0, 0, 0}, leftQ = 0;
    double bestError = INFINITY;
    int best = 0;
    for (int i = 1; i < count; ++i) {
      const HistogramColour& c = histogram_[first + i - 1];
      const double w = double(c.weight), p[3] = {double(c.c1), double(c.c2), double(c.L)};
      leftW += w;
      for (int k = 0; k < 3; ++k) leftS[k] += w * p[k], leftQ += w * p[k] * p[k];
      const double rightW = totalW - leftW;
      if (leftW <= 0 || rightW <= 0) continue;
      double leftE = leftQ, rightE = totalQ - leftQ;
      for (int k = 0; k < 3; ++k) {
        leftE -= leftS[k] * leftS[k] / leftW;
        const double rs = totalS[k] - leftS[k];
        rightE -= rs * rs / rightW;
      }
      if (leftE + rightE < bestError) bestError = leftE + rightE, best = i;
    }
    return best;
  }

  bool SplitCluster(int index) {
    ColourCluster& cluster = clusters_[index];
    const int first = cluster.first, count = cluster.count;
    if (count <= 1) {
      cluster.error = 0;
      return false;
    }
    for (int i = first; i < first + count; ++i) {
      HistogramColour& c = histogram_[i];
      c.projection = c.c1 * cluster.axis[0] + c.c2 * cluster.axis[1] + c.L * cluster.axis[2];
    }
    std::sort(histogram_.begin() + first, histogram_.begin() + first + count,
              [](const HistogramColour& a, const HistogramColour& b) { return a.projection < b.projection; });
    int at = FindBestSplit(first, count);
    if (at == 0 && count == 2) at = 1;
    if (at <= 0 || at >= count) {
      MakeCluster(cluster, first, count);
      cluster.error = 0;
      return false;
    }
    ColourCluster second;
    MakeCluster(second, first + at, count - at);
    MakeCluster(clusters_[index], first, at);
    clusters_.push_back(second);
    return true;
  }

  // The distinct representative colours in cluster order.
  void CollectPalette() {
    palette_.clear();
    std::unordered_set<uint32_t> seen;
    for (const ColourCluster& c : clusters_)
      if (seen.insert(c.colour).second) palette_.push_back(c.colour);
  }

  void SplitClusters() {
    clusters_.reserve(kMaxClusters);
    clusters_.emplace_back();
    MakeCluster(clusters_[0], 0, int(histogram_.size()));
    palette_.assign(1, clusters_[0].colour);
    while (int(palette_.size()) < n_ && int(clusters_.size()) < kMaxClusters) {
      int worst = 0;
      for (int i = 1; i < int(clusters_.size()); ++i)
        if (clusters_[i].error > clusters_[worst].error) worst = i;
      if (!(clusters_[worst].error > 0)) break;
      if (!SplitCluster(worst)) continue;
      CollectPalette();
      const double n = double(std::max<size_t>(palette_.size(), 1));
      progress_.Show(int((((1.0 - 1.0 / std::sqrt(n)) * 0.5 + n / n_ * 0.5) * 350.0 + 450.0) / 10.0));
      progress_.CheckAbort();
    }
  }

  // The N entries sorted by ascending luma; spare entries are black and sort last.
  void BuildPalette() {
    struct Entry {
      uint32_t colour;
      int32_t luma;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < n_; ++i) {
      if (i < int(palette_.size()))
        entries.push_back({palette_[i], space_.ToPerceptual(palette_[i]).L});
      else
        entries.push_back({0, kSpareLuma});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.luma < b.luma; });
    sorted_.resize(size_t(n_));
    coords_.resize(size_t(n_));
    for (int i = 0; i < n_; ++i) {
      sorted_[i] = entries[i].colour;
      coords_[i] = space_.ToPerceptual(entries[i].colour);
    }
  }

  static int CellIndex(int64_t v, int offset) {
    const int64_t i = (v + offset * kCell) / kCell;  // toward zero, as values just below the lowest cell fall into cell 0
    return i >= 0 && i < kCells ? int(i) : -1;
  }

  void BuildCacheCell(size_t cell, int i1, int i2, int i3) {
    const double centre[3] = {double((i1 - 20) * kCell + kCell / 2), double((i2 - 20) * kCell + kCell / 2),
                              double((i3 - 4) * kCell + kCell / 2)};
    std::vector<double> distance(static_cast<size_t>(n_));
    double nearest = INFINITY;
    for (int i = 0; i < n_; ++i) {
      const double d1 = coords_[i].c1 - centre[0], d2 = coords_[i].c2 - centre[1], d3 = coords_[i].L - centre[2];
      distance[i] = std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
      nearest = std::min(nearest, distance[i]);
    }
    std::vector<int16_t>& list = cache_[cell];
    for (int i = 0; i < n_; ++i)
      if (distance[i] < nearest + kCellDiagonal) list.push_back(int16_t(i));
    list.push_back(-1);
  }

  int NearestInList(const int16_t* list, const ReductionColour& p) const {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (; *list >= 0; ++list) {
      const ReductionColour& e = coords_[*list];
      const int64_t d = Distance2(p.c1, p.c2, p.L, e.c1, e.c2, e.L);
      if (d < bestDistance) bestDistance = d, best = *list;
    }
    return best;
  }

  int NearestPaletteColour(const ReductionColour& p) {
    const int i1 = CellIndex(p.c1, 20), i2 = CellIndex(p.c2, 20), i3 = CellIndex(p.L, 4);
    if (i1 < 0 || i2 < 0 || i3 < 0) {
      int best = 0;
      int64_t bestDistance = INT64_MAX;
      for (int i = 0; i < n_; ++i) {
        const int64_t d = Distance2(p.c1, p.c2, p.L, coords_[i].c1, coords_[i].c2, coords_[i].L);
        if (d < bestDistance) bestDistance = d, best = i;
      }
      return best;
    }
    const size_t cell = size_t(i1) + size_t(kCells) * i2 + size_t(kCells) * kCells * i3;
    if (cache_[cell].empty()) BuildCacheCell(cell, i1, i2, i3);
    return NearestInList(cache_[cell].data(), p);
  }

  DibPtr PackIndexedDib() {
    const int bits = n_ <= 2 ? 1 : (n_ <= 16 ? 4 : 8);
    const int32_t rowBytes = GetDibRowBytes(width_, bits);
    const size_t tableBytes = size_t(4) * n_;
    const size_t total = sizeof(BitmapInfoHeader) + tableBytes + size_t(rowBytes) * height_;
    cache_.assign(size_t(kCells) * kCells * kCells, {});
    std::vector<uint8_t> indices(pixels_.size());
    uint32_t lastColour = 0xFFFFFFFFu;
    int lastIndex = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const uint32_t colour = pixels_[size_t(y) * width_ + x];
        if (colour != lastColour) {
          lastColour = colour;
          lastIndex = NearestPaletteColour(space_.ToPerceptual(colour));
        }
        indices[size_t(y) * width_ + x] = uint8_t(lastIndex);
      }
      progress_.Show((200 * y / height_ + 800) / 10);
      progress_.CheckAbort();
    }
    DibPtr out = PackedDib::Allocate(total, true);
    if (!out) return nullptr;
    BitmapInfoHeader* h = out->Header();
    h->biSize = sizeof(BitmapInfoHeader);
    h->biWidth = width_;
    h->biHeight = height_;
    h->biPlanes = 1;
    h->biBitCount = uint16_t(bits);
    h->biSizeImage = uint32_t(int64_t(rowBytes) * height_);
    h->biClrUsed = uint32_t(n_);
    RgbQuad* table = GetDibColorTable(out.get());
    for (int i = 0; i < n_; ++i)
      table[i] = RgbQuad{uint8_t(sorted_[i]), uint8_t(sorted_[i] >> 8), uint8_t(sorted_[i] >> 16), 0};
    uint8_t* rows = GetDibBits(out.get());
    for (int y = 0; y < height_; ++y) {
      uint8_t* row = rows + int64_t(height_ - 1 - y) * rowBytes;
      const uint8_t* src = indices.data() + size_t(y) * width_;
      for (int x = 0; x < width_; ++x) OrPaletteIndex(row, x, bits, src[x]);
    }
    return out;
  }

  const int n_;
  ReductionProgress& progress_;
  ReductionSpace space_;
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
  std::vector<uint8_t> smooth_;
  std::vector<HistogramColour> histogram_;
  std::vector<ColourCluster> clusters_;
  std::vector<uint32_t> palette_;
  std::vector<uint32_t> sorted_;
  std::vector<ReductionColour> coords_;
  std::vector<std::vector<int16_t>> cache_;
};

}  // namespace

ReductionSpace::ReductionSpace() {
  for (int v = 0; v < 256; ++v) {
    const double x = v / 255.0;
    tone_[v] = x >= 0.11764705882352941 ? std::pow(x, 1.3636363636363635)
                                        : 0.14291364759577405 * std::pow(x, 0.45454545454545453);
  }
  // Three stretches S = I + (s - 1) u uT along the unit vectors u of (p, q).
  struct Stretch {
    double p, q, s;
  };
  const Stretch stretches[3] = {{0.5, -0.0816, 0.85}, {-0.1687, 0.5, 1.05}, {0.3312, 0.4183, 1.25}};
  double product[2][2] = {{1, 0}, {0, 1}};
  for (const Stretch& st : stretches) {
    const double length = std::sqrt(st.p * st.p + st.q * st.q);
    const double u[2] = {st.p / length, st.q / length};
    double s[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) s[i][j] = (i == j ? 1.0 : 0.0) + (st.s - 1.0) * u[i] * u[j];
    double next[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) next[i][j] = product[i][0] * s[0][j] + product[i][1] * s[1][j];
    std::copy(&next[0][0], &next[0][0] + 4, &product[0][0]);
  }
  m_ = {product[0][0], product[1][0], product[0][1], product[1][1]};
  const double det = m_[0] * m_[3] - m_[1] * m_[2];
  if (det == 0) {
    m_ = {1, 0, 0, 1};
    n_ = {1, 0, 0, 1};
  } else {
    n_ = {m_[3] / det, -m_[1] / det, -m_[2] / det, m_[0] / det};
  }
}

ReductionColour ReductionSpace::ToPerceptual(uint32_t rgb) const {
  const double r = tone_[(rgb >> 16) & 0xFF], g = tone_[(rgb >> 8) & 0xFF], b = tone_[rgb & 0xFF];
  const double cb = 0.4 * b - (0.265 * g + 0.135 * r);
  const double cr = 0.4 * r - 0.3346 * g - 0.0653 * b;
  ReductionColour c;
  c.L = int32_t(std::floor((0.2989 * r + 0.5866 * g + 0.1145 * b) * kScale + 0.5));
  c.c1 = int32_t(std::floor((m_[0] * cb + m_[1] * cr) * kScale + 0.5));
  c.c2 = int32_t(std::floor((m_[2] * cb + m_[3] * cr) * kScale + 0.5));
  return c;
}

uint32_t ReductionSpace::FromPerceptual(double c1, double c2, double L) const {
  const double cb = n_[0] * c1 + n_[1] * c2, cr = n_[2] * c1 + n_[3] * c2;
  const double rgb[3] = {
      (1.7528659800326483 * cr - 0.000044452970991771824 * cb + 0.9998247134019967 * L) / kScale,
      (1.0000893144198046 * L - 0.893144198047259974 * cr - 0.4320813565838843 * cb) / kScale,
      (2.213731098385467 * cb + 1.0000000115762946 * L - 0.00011576294529099052 * cr) / kScale};
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const double x = rgb[k];
    double y;
    if (x < 0)
      y = 0;
    else if (x > 1)
      y = 1;
    else if (x >= 0.05402696305877764)
      y = std::pow(x, 0.7333333333333334);
    else
      y = std::pow(6.997232362499507 * x, 2.2);
    const int channel = std::clamp(int(std::floor(255.0 * y + 0.5)), 0, 255);
    out = (out << 8) | uint32_t(channel);
  }
  return out;
}

int ReductionColourCount(int nGensyoku) {
  static constexpr int kCounts[9] = {256, 256, 128, 64, 32, 16, 8, 4, 2};
  return nGensyoku >= 1 && nGensyoku <= 8 ? kCounts[nGensyoku] : 256;
}

DibPtr ReduceDibColors(const PackedDib* dib, const ReductionParams& params, ProgressStop& stop) {
  ReductionProgress progress(stop);
  try {
    ColourReducer reducer(ReductionColourCount(params.nGensyoku), progress);
    return reducer.Run(dib);
  } catch (const ReductionStopped&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    NoteOutOfMemory();
    return nullptr;
  }
}

}  // namespace lentiva
