// Grey, colour, optimised, ghost-reduced and Dubois anaglyphs.
//
// The tone tables, the matrix and the anti-ghost settings are copied at the
// start of each composition, so that a change made meanwhile on another thread
// never mixes two settings within one image.
#include "stereo/anaglyph.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/parallel_rows.h"
#include "core/progress.h"
#include "core/worker_pool.h"
#include "stereo/eye_area.h"

namespace lentiva {

namespace {

struct ToneTables {
  uint8_t l[256], r[256];
  explicit ToneTables(const AnaglyphParams& p) {
    for (int i = 0; i < 256; ++i) {
      l[i] = uint8_t(p.leftTone[size_t(i)]);
      r[i] = uint8_t(p.rightTone[size_t(i)]);
    }
  }
};

inline void Store(uint8_t* d, int red, int green, int blue) {
  d[0] = uint8_t(blue);
  d[1] = uint8_t(green);
  d[2] = uint8_t(red);
}

// The three optimised-matrix sums, each divided by 1000 and clamped. The sums
// are 64-bit so that no setting can overflow them.
struct OptimizedMatrix {
  int64_t m[18];
  explicit OptimizedMatrix(const AnaglyphParams& p) {
    for (int i = 0; i < 18; ++i) m[i] = p.optimizedMatrix[size_t(i)];
  }
  void Apply(const uint8_t* L, const uint8_t* R, int& red, int& green, int& blue) const {
    const int64_t lr = L[2], lg = L[1], lb = L[0], rr = R[2], rg = R[1], rb = R[0];
    red = ClampByte((m[0] * lr + m[1] * lg + m[2] * lb + m[9] * rr + m[10] * rg + m[11] * rb) / 1000);
    green = ClampByte((m[12] * lr + m[13] * lg + m[14] * lb + m[3] * rr + m[4] * rg + m[5] * rb) / 1000);
    blue = ClampByte((m[15] * lr + m[16] * lg + m[17] * lb + m[6] * rr + m[7] * rg + m[8] * rb) / 1000);
  }
};

// The base colour of the ghost-reduced anaglyph by baseMethod.
inline void BaseColour(int method, const ToneTables& t, const OptimizedMatrix& m, const uint8_t* L,
                       const uint8_t* R, int& red, int& green, int& blue) {
  if (method == 2) {
    m.Apply(L, R, red, green, blue);
    red = t.l[red], green = t.r[green], blue = t.r[blue];
  } else {
    red = method == 1 ? t.l[GreyOf(L)] : t.l[L[2]];
    green = t.r[R[1]];
    blue = t.r[R[0]];
  }
}

// The bins of EncodeLinearByTable: 256 per octave over [2^-12, 2), narrower
// than the gap between two thresholds (0.9 % of the component at its top).
// Below 2^-12 every component gives 0 (the first threshold is near 9.8e-4),
// from 2 on 255. Each bin holds the one threshold within its reach (or one
// far beyond every component) and the byte just under it; a component within
// kGuard of the threshold is encoded by the power.
constexpr int kBinBits = 8, kFirstExponent = -12, kOctaves = 13;
constexpr size_t kBins = size_t(kOctaves) << kBinBits;
constexpr uint64_t kFirstBin = uint64_t(1023 + kFirstExponent) << kBinBits;
// Relative: farther than this from every threshold the power's rounding (a few
// 1e-16) cannot carry a component across a byte, so the count is the power's.
constexpr double kGuard = 1e-9;
constexpr double kNoThreshold = 1e300;
struct EncodingBins {
  double threshold[kBins], below[kBins];  // below -1: every component of the bin by the power
};

inline uint64_t BinOf(double u) { return (std::bit_cast<uint64_t>(u) >> (52 - kBinBits)) - kFirstBin; }

const EncodingBins& encodingBins() {
  static const auto bins = [] {
    // thresholds[k - 1]: the smallest component the power encodes as k or more.
    std::array<double, 255> thresholds{};
    for (int k = 1; k <= 255; ++k) {
      uint64_t lo = std::bit_cast<uint64_t>(std::ldexp(1.0, kFirstExponent)), hi = std::bit_cast<uint64_t>(2.0);
      while (hi - lo > 1) {
        const uint64_t mid = lo + (hi - lo) / 2;
        (EncodeLinearByPower(std::bit_cast<double>(mid)) >= k ? hi : lo) = mid;
      }
      thresholds[size_t(k - 1)] = std::bit_cast<double>(hi);
    }
    auto t = std::make_unique<EncodingBins>();
    for (size_t b = 0; b < kBins; ++b) {
      const double start = std::bit_cast<double>((kFirstBin + b) << (52 - kBinBits));
      const double end = std::bit_cast<double>((kFirstBin + b + 1) << (52 - kBinBits));
      int near = 0;
      t->threshold[b] = kNoThreshold, t->below[b] = 0;
      for (int k = 1; k <= 255; ++k) {
        const double th = thresholds[size_t(k - 1)];
        if (th <= start) t->below[b] = k;
        if (th * (1 + kGuard) >= start && th * (1 - kGuard) < end) {
          ++near;
          t->threshold[b] = th;
          t->below[b] = k - 1;
        }
      }
      if (near > 1) t->below[b] = -1;  // never with these bins
    }
    return t;
  }();
  return *bins;
}

inline int EncodeByBins(const EncodingBins& bins, double u) {
  if (!(u >= 0x1p-12)) return 0;  // also negative and not-a-number components
  if (u >= 2) return 255;
  const size_t b = BinOf(u);
  if (std::fabs(u - bins.threshold[b]) <= bins.threshold[b] * kGuard || bins.below[b] < 0)
    return EncodeLinearByPower(u);
  return int(bins.below[b]) + (u >= bins.threshold[b]);
}

// What the Hunter Lab change takes from tables, each entry the very double its
// expression gives: every channel's share of X, Y and Z, the bins of the
// encoding, and per lightness index the new lightness and its square.
struct LabShares {
  double x[3][256], y[3][256], z[3][256];  // red, green, blue
  double grey[3][256];                       // the shares of GreyOf
  const EncodingBins& bins;
  LabShares() : bins(encodingBins()) {
    const std::array<double, 256>& lin = srgbToLinear100();
    for (int v = 0; v < 256; ++v) {
      x[0][v] = 0.4124 * lin[v], x[1][v] = 0.3576 * lin[v], x[2][v] = 0.1805 * lin[v];
      y[0][v] = 0.2126 * lin[v], y[1][v] = 0.7152 * lin[v], y[2][v] = 0.0722 * lin[v];
      z[0][v] = 0.0193 * lin[v], z[1][v] = 0.1192 * lin[v], z[2][v] = 0.9505 * lin[v];
      grey[0][v] = 0.299 * v, grey[1][v] = 0.587 * v, grey[2][v] = 0.114 * v;
    }
  }
  int Grey(int r, int g, int b) const { return int(grey[0][r] + grey[1][g] + grey[2][b]); }
};
const LabShares& labShares() {
  static const LabShares shares;
  return shares;
}
struct LightnessSteps {
  double s2[256], y2[256];
  explicit LightnessSteps(const std::array<uint8_t, 256>& curve) {
    for (int i = 0; i < 256; ++i) s2[i] = curve[size_t(i)] / 25.5, y2[i] = s2[i] * s2[i];
  }
  double S2(int i) const { return s2[i]; }
  double Y2(int i) const { return y2[i]; }
};
// The same values straight from the curve, for one pixel.
struct CurveSteps {
  const std::array<uint8_t, 256>& curve;
  double S2(int i) const { return curve[size_t(i)] / 25.5; }
  double Y2(int i) const { return S2(i) * S2(i); }
};

// Hunter Lab lightness change from X, Y and Z to the three linear components
// the encoding takes; every operation is the scalar one, in the same order.
template <class Steps>
inline void GhostLinear(const Steps& steps, double X, double Y, double Z, double u[3]) {
  const double s = std::sqrt(Y);
  const double light = 25.5 * s;
  const double a = 17.5 * (1.02 * X - Y) / s;
  const double b = 7 * (Y - 0.847 * Z) / s;
  const int i = light >= 255 ? 255 : light > 0 ? int(light) : 0;
  const double s2 = steps.S2(i);
  const double Y2 = steps.Y2(i);
  const double X2 = (Y2 + a * s2 / 17.5) / 1.02;
  const double Z2 = (Y2 - b * s2 / 7) / 0.847;
  u[0] = 0.032406 * X2 - 0.015372 * Y2 - 0.004986 * Z2;
  u[1] = -0.009689 * X2 + 0.018758 * Y2 + 0.000415 * Z2;
  u[2] = 0.000557 * X2 - 0.00204 * Y2 + 0.01057 * Z2;
}

// The same on a row of pixels stored apart, to the encoded bytes; four at a
// time where the processor has AVX2. Its lanes round each operation as the
// scalar one does (no fused operations), so the bytes are the same.
struct LinearRow {
  std::vector<double> X, Y, Z;
  std::vector<int32_t> v0, v1, v2;
  explicit LinearRow(int n) : X(size_t(n)), Y(size_t(n)), Z(size_t(n)), v0(size_t(n)), v1(size_t(n)), v2(size_t(n)) {}
};

void GhostRowScalar(const LightnessSteps& steps, const EncodingBins& bins, LinearRow& r, int from, int n) {
  for (size_t x = size_t(from); x < size_t(n); ++x) {
    double u[3];
    GhostLinear(steps, r.X[x], r.Y[x], r.Z[x], u);
    r.v0[x] = EncodeByBins(bins, u[0]), r.v1[x] = EncodeByBins(bins, u[1]), r.v2[x] = EncodeByBins(bins, u[2]);
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define LENTIVA_GHOST_AVX2 1
// kx X2 + ky Y2 + kz Z2, added from the left.
__attribute__((target("avx2"))) inline __m256d Combine(__m256d X2, __m256d Y2, __m256d Z2, double kx, double ky,
                                                       double kz) {
  const __m256d xy = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(kx), X2), _mm256_mul_pd(_mm256_set1_pd(ky), Y2));
  return _mm256_add_pd(xy, _mm256_mul_pd(_mm256_set1_pd(kz), Z2));
}

// EncodeByBins on four components; the rare ones near a threshold by the power.
__attribute__((target("avx2"))) inline void EncodeFour(const EncodingBins& bins, __m256d u, int32_t* out) {
  const __m256d zero = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(u, _mm256_set1_pd(0x1p-12), _CMP_GE_OQ),
                                        _mm256_cmp_pd(u, _mm256_set1_pd(2), _CMP_LT_OQ));
  const __m256d high = _mm256_cmp_pd(u, _mm256_set1_pd(2), _CMP_GE_OQ);
  // Lanes out of the bins' range read the first bin, and take 0 or 255.
  const __m256i top = _mm256_srli_epi64(_mm256_castpd_si256(u), 52 - kBinBits);
  const __m256i bin =
      _mm256_and_si256(_mm256_sub_epi64(top, _mm256_set1_epi64x(int64_t(kFirstBin))), _mm256_castpd_si256(inRange));
  const __m256d threshold = _mm256_mask_i64gather_pd(zero, bins.threshold, bin, all, 8);
  const __m256d below = _mm256_mask_i64gather_pd(zero, bins.below, bin, all, 8);
  const __m256d guard = _mm256_mul_pd(threshold, _mm256_set1_pd(kGuard));
  const __m256d distance = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(u, threshold));
  const __m256d byPower =
      _mm256_or_pd(_mm256_cmp_pd(distance, guard, _CMP_LE_OQ), _mm256_cmp_pd(below, zero, _CMP_LT_OQ));
  const int near = _mm256_movemask_pd(_mm256_and_pd(byPower, inRange));
  const __m256d above = _mm256_and_pd(_mm256_cmp_pd(u, threshold, _CMP_GE_OQ), _mm256_set1_pd(1));
  const __m256d value = _mm256_or_pd(_mm256_and_pd(_mm256_add_pd(below, above), inRange),
                                     _mm256_and_pd(high, _mm256_set1_pd(255)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(value));
  if (near) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, u);
    for (int l = 0; l < 4; ++l)
      if (near >> l & 1) out[l] = EncodeLinearByPower(lanes[l]);
  }
}

__attribute__((target("avx2"))) void GhostRowAvx2(const LightnessSteps& steps, const EncodingBins& bins, LinearRow& r,
                                                  int n) {
  const __m256d c25_5 = _mm256_set1_pd(25.5), c17_5 = _mm256_set1_pd(17.5), c1_02 = _mm256_set1_pd(1.02);
  const __m256d c7 = _mm256_set1_pd(7), c0_847 = _mm256_set1_pd(0.847), zero = _mm256_setzero_pd();
  const __m128i top = _mm_set1_epi32(255);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));  // every lane gathered
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const size_t j = size_t(x);
    const __m256d X = _mm256_loadu_pd(&r.X[j]), Y = _mm256_loadu_pd(&r.Y[j]), Z = _mm256_loadu_pd(&r.Z[j]);
    const __m256d s = _mm256_sqrt_pd(Y);
    const __m256d light = _mm256_mul_pd(c25_5, s);
    const __m256d a = _mm256_div_pd(_mm256_mul_pd(c17_5, _mm256_sub_pd(_mm256_mul_pd(c1_02, X), Y)), s);
    const __m256d b = _mm256_div_pd(_mm256_mul_pd(c7, _mm256_sub_pd(Y, _mm256_mul_pd(c0_847, Z))), s);
    // light is a square root times 25.5, so 0 or more and at most 255 and a
    // little: the truncation of max(light, 0), held to 255, is the scalar index.
    const __m128i i = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_max_pd(light, zero)), top);
    const __m256d s2 = _mm256_mask_i32gather_pd(zero, steps.s2, i, all, 8);
    const __m256d Y2 = _mm256_mul_pd(s2, s2);  // as the table squares it
    const __m256d X2 = _mm256_div_pd(_mm256_add_pd(Y2, _mm256_div_pd(_mm256_mul_pd(a, s2), c17_5)), c1_02);
    const __m256d Z2 = _mm256_div_pd(_mm256_sub_pd(Y2, _mm256_div_pd(_mm256_mul_pd(b, s2), c7)), c0_847);
    EncodeFour(bins, Combine(X2, Y2, Z2, 0.032406, -0.015372, -0.004986), &r.v0[j]);
    EncodeFour(bins, Combine(X2, Y2, Z2, -0.009689, 0.018758, 0.000415), &r.v1[j]);
    EncodeFour(bins, Combine(X2, Y2, Z2, 0.000557, -0.00204, 0.01057), &r.v2[j]);
  }
  GhostRowScalar(steps, bins, r, x, n);
}

__attribute__((target("avx2"))) void EncodeFour(const EncodingBins& bins, const double* u, int32_t* out) {
  EncodeFour(bins, _mm256_loadu_pd(u), out);
}
#endif

bool HasAvx2() {
#ifdef LENTIVA_GHOST_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2;
#else
  return false;
#endif
}

void GhostRow(const LightnessSteps& steps, const EncodingBins& bins, LinearRow& r, int n) {
#ifdef LENTIVA_GHOST_AVX2
  if (HasAvx2()) return GhostRowAvx2(steps, bins, r, n);
#endif
  GhostRowScalar(steps, bins, r, 0, n);
}

// Hunter Lab lightness change of one pixel; the encoded values before the colour curve.
inline void GhostReduce(const LabShares& k, const CurveSteps& steps, int red, int green, int blue, int v[3]) {
  double u[3];
  GhostLinear(steps, k.x[0][red] + k.x[1][green] + k.x[2][blue], k.y[0][red] + k.y[1][green] + k.y[2][blue],
              k.z[0][red] + k.z[1][green] + k.z[2][blue], u);
  for (int c = 0; c < 3; ++c) v[c] = EncodeByBins(k.bins, u[c]);
}

constexpr int64_t kPixelsPerThread = 1 << 17;

// One composition's settings, copied once and shared by its threads.
struct GhostSetup {
  int method;
  ToneTables tones;
  OptimizedMatrix matrix;
  const LabShares& shares = labShares();
  LightnessSteps steps;
  std::array<uint8_t, 256> colourCurve;
  GhostSetup(const AnaglyphParams& p, const AntiGhostTables& t)
      : method(p.antiGhost[4]), tones(p), matrix(p), steps(t.ghostLightnessCurve), colourCurve(t.ghostColorCurve) {}
};

// Two of each, for even and odd columns, so that neighbours of one grey do
// not wait on each other's count.
struct GhostHistograms {
  std::array<int32_t, 256> mid[2]{}, out[2]{};
};

// Row y of the ghost-reduced anaglyph in three passes: the base colours to X,
// Y and Z; those to the linear components; the encoding, the colour curve and
// the histograms.
void ComposeGhostRow(const GhostSetup& g, const EyePair& eyes, const ResultRows& rows, int y, LinearRow& row,
                     GhostHistograms& h) {
  const LabShares& k = g.shares;
  const uint8_t* L = eyes.left.Row(y);
  const uint8_t* R = eyes.right.Row(y);
  for (size_t x = 0; x < size_t(eyes.W); ++x, L += 3, R += 3) {
    int red, green, blue;
    BaseColour(g.method, g.tones, g.matrix, L, R, red, green, blue);
    row.X[x] = k.x[0][red] + k.x[1][green] + k.x[2][blue];
    row.Y[x] = k.y[0][red] + k.y[1][green] + k.y[2][blue];
    row.Z[x] = k.z[0][red] + k.z[1][green] + k.z[2][blue];
  }
  GhostRow(g.steps, k.bins, row, eyes.W);
  uint8_t* d = rows.Row(y);
  for (size_t x = 0; x < size_t(eyes.W); ++x, d += 3) {
    const int v[3] = {row.v0[x], row.v1[x], row.v2[x]};
    h.mid[x & 1][size_t(k.Grey(v[0], v[1], v[2]))]++;
    const int r2 = g.colourCurve[size_t(v[0])], g2 = g.colourCurve[size_t(v[1])], b2 = g.colourCurve[size_t(v[2])];
    h.out[x & 1][size_t(k.Grey(r2, g2, b2))]++;
    Store(d, r2, g2, b2);
  }
}

}  // namespace

const std::array<double, 256>& srgbToLinear100() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double linear = 100 * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
      char text[32];
      std::snprintf(text, sizeof text, "%.9g", linear);
      t[v] = std::strtod(text, nullptr);
    }
    t[0] = 0.0;
    t[255] = 100.0;
    return t;
  }();
  return table;
}

int EncodeLinearByPower(double u) {
  if (!(u >= 0)) return 0;
  const double v = 269.025 * std::pow(u, 1 / 2.4) - 14.024;
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : int(v);
}

void EncodeLinearByTable(const double* u, int32_t* bytes, size_t n) {
  const EncodingBins& bins = encodingBins();
  size_t i = 0;
#ifdef LENTIVA_GHOST_AVX2
  if (HasAvx2())
    for (; i + 4 <= n; i += 4) EncodeFour(bins, u + i, bytes + i);
#endif
  for (; i < n; ++i) bytes[i] = EncodeByBins(bins, u[i]);
}

AntiGhostTables& antiGhostTables() {
  thread_local AntiGhostTables tables;
  return tables;
}

void BuildAntiGhostCurve(int c, int b, std::array<uint8_t, 256>& curve) {
  int values[256];
  if (c <= 128) {
    const int k = 128 - c;
    for (int i = 0; i < 256; ++i) values[i] = k + i * (255 - 2 * k) / 255;
  } else {
    const int e = c - 128;
    for (int i = 0; i < 256; ++i) {
      if (i < e)
        values[i] = 0;
      else if (i < 256 - e)
        values[i] = (i - e) * 255 / (255 - 2 * e);
      else
        values[i] = 255;
    }
  }
  for (int i = 0; i < 256; ++i) curve[i] = uint8_t(ClampByte(int64_t(values[i]) + b - 128));
}

void BuildAntiGhostCurves(const std::array<int32_t, 5>& s, AntiGhostTables& t) {
  BuildAntiGhostCurve(s[0], s[1], t.ghostLightnessCurve);
  BuildAntiGhostCurve(s[2], s[3], t.ghostColorCurve);
}

void ApplyGhostReductionToPixel(uint8_t& red, uint8_t& green, uint8_t& blue) {
  AntiGhostTables& t = antiGhostTables();
  int v[3];
  GhostReduce(labShares(), CurveSteps{t.ghostLightnessCurve}, red, green, blue, v);
  t.ghostHistogramMid[GreyOf(v[0], v[1], v[2])]++;
  red = t.ghostColorCurve[v[0]];
  green = t.ghostColorCurve[v[1]];
  blue = t.ghostColorCurve[v[2]];
  t.ghostHistogramOut[GreyOf(red, green, blue)]++;
}

DibPtr ComposeGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                           const AnaglyphParams& params) {
  const int kind = params.grayKind;
  if (kind == YellowBlue) return ComposeYellowBlueGrayAnaglyph(left, right, origins, params);
  const ToneTables t(params);
  if (kind == RedGreen)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.l[GreyOf(L)], t.r[GreyOf(R)], 0);
    });
  if (kind == RedBlue)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.l[GreyOf(L)], 0, t.r[GreyOf(R)]);
    });
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    const int g = t.r[GreyOf(R)];
    Store(d, t.l[GreyOf(L)], g, g);
  });
}

DibPtr ComposeYellowBlueGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                     const AnaglyphParams& params) {
  const ToneTables t(params);
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    const int g = t.r[GreyOf(R)];
    Store(d, g, g, t.l[GreyOf(L)]);
  });
}

DibPtr ComposeColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                            const AnaglyphParams& params) {
  switch (params.colorKind) {
    case ColorYellowBlue:
    case HalfColorYellowBlue: return ComposeYellowBlueColorAnaglyph(left, right, origins, params);
    case Optimized: return ComposeOptimizedAnaglyph(left, right, origins, params);
    case GhostReduced: return ComposeGhostReducedAnaglyph(left, right, origins, params);
    case Dubois: return ComposeDuboisAnaglyph(left, right, origins);
    default: break;
  }
  const ToneTables t(params);
  if (params.colorKind == ColorRedCyan)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.l[L[2]], t.r[R[1]], t.r[R[0]]);
    });
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    Store(d, t.l[GreyOf(L)], t.r[R[1]], t.r[R[0]]);
  });
}

DibPtr ComposeYellowBlueColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                      const AnaglyphParams& params) {
  const ToneTables t(params);
  if (params.colorKind == HalfColorYellowBlue)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.r[R[2]], t.r[R[1]], t.l[GreyOf(L)]);
    });
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    Store(d, t.r[R[2]], t.r[R[1]], t.l[L[0]]);
  });
}

DibPtr ComposeOptimizedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                const AnaglyphParams& params) {
  const ToneTables t(params);
  const OptimizedMatrix m(params);
  return ComposeEachPixel(left, right, origins, false, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    int red, green, blue;
    m.Apply(L, R, red, green, blue);
    Store(d, t.l[red], t.r[green], t.r[blue]);
  });
}

DibPtr ComposeDuboisAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  auto channel = [](double v) { return v <= 0 ? 0 : v >= 255 ? 255 : int(v); };
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    const double lr = L[2], lg = L[1], lb = L[0], rr = R[2], rg = R[1], rb = R[0];
    const double red = 0.4561 * lr + 0.500484 * lg + 0.176381 * lb - 0.0434706 * rr - 0.0879388 * rg - 0.00155529 * rb;
    const double green =
        -0.0400822 * lr - 0.0378246 * lg - 0.0157589 * lb + 0.378476 * rr + 0.73364 * rg - 0.0184503 * rb;
    const double blue =
        -0.0152161 * lr - 0.0205971 * lg - 0.00546856 * lb - 0.0721527 * rr - 0.112961 * rg + 1.2264 * rb;
    Store(d, channel(red), channel(green), channel(blue));
  });
}

DibPtr ComposeGhostReducedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins,
                                   const AnaglyphParams& params) {
  EyePair eyes;
  if (!eyes.Prepare(left, right, origins, false)) return nullptr;
  DibPtr out = NewImage24(eyes.W, eyes.H);
  if (!out) return nullptr;
  AntiGhostTables& t = params.antiGhostOut ? *params.antiGhostOut : antiGhostTables();
  BuildAntiGhostCurves(params.antiGhost, t);
  const GhostSetup setup(params, t);
  const ResultRows rows = RowsOf(out.get());
  // Runs of rows taken in turn by up to four of the pool's workers once the
  // image is large enough to repay them (a view or more), so that a worker the
  // machine holds back leaves its share to the others. Each thread counts its own
  // histograms; the calling one shows the progress.
  constexpr int kRunRows = 16;
  const int runs = (eyes.H + kRunRows - 1) / kRunRows;
  const int64_t pixels = int64_t(eyes.W) * eyes.H;
  const int threads = std::clamp(WorkerPool::Shared().Size(), 1, 4);
  const int workers = int(std::clamp<int64_t>(pixels / kPixelsPerThread, 1, std::min(threads, runs)));
  std::vector<GhostHistograms> counts(static_cast<size_t>(workers));
  std::vector<LinearRow> buffers(static_cast<size_t>(workers), LinearRow(eyes.W));
  std::atomic<int> nextRun{0}, rowsDone{0};
  ProgressStop& progress = params.progress ? *params.progress : NoProgress();
  auto work = [&](int k) {
    LinearRow& row = buffers[size_t(k)];
    int shown = -1;
    for (int run; (run = nextRun.fetch_add(1)) < runs;) {
      const int y0 = run * kRunRows, y1 = std::min(eyes.H, y0 + kRunRows);
      for (int y = y0; y < y1; ++y) {
        if (k == 0) {
          const int percent = int(int64_t(100) * (rowsDone.load() + y - y0) / eyes.H);
          if (percent > shown) {
            progress.Progress(percent);
            shown = percent;
          }
        }
        ComposeGhostRow(setup, eyes, rows, y, row, counts[size_t(k)]);
      }
      rowsDone += y1 - y0;
    }
  };
  RunWorkers(workers, work);
  t.ghostHistogramMid.fill(0);
  t.ghostHistogramOut.fill(0);
  for (const GhostHistograms& c : counts)
    for (int half = 0; half < 2; ++half)
      for (size_t i = 0; i < 256; ++i) {
        t.ghostHistogramMid[i] += c.mid[half][i];
        t.ghostHistogramOut[i] += c.out[half][i];
      }
  return out;
}

}  // namespace lentiva
