// Grey, colour, optimised, ghost-reduced and Dubois anaglyphs.
//
// The tone tables, the matrix and the anti-ghost settings are copied at the
// start of each composition, so that a change made meanwhile on another thread
// never mixes two settings within one image.
#include "stereo/anaglyph.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/program_state.h"
#include "core/progress.h"
#include "stereo/colour_cache.h"
#include "stereo/eye_area.h"

namespace lentiva {

namespace {

struct ToneTables {
  uint8_t l[256], r[256];
  ToneTables() {
    const ShellState& s = shell();
    for (int i = 0; i < 256; ++i) {
      l[i] = uint8_t(s.leftToneTable[i]);
      r[i] = uint8_t(s.rightToneTable[i]);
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
  OptimizedMatrix() {
    for (int i = 0; i < 18; ++i) m[i] = shell().optimizedAnaglyphMatrix[i];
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
// from 2 on 255.
struct EncodingBin {
  double threshold = HUGE_VAL;  // the one threshold within reach of the bin, if any
  double guard = 0;             // components this near it are encoded by the power
  int below = 0;                // the byte just under the threshold
};
constexpr int kBinBits = 8, kFirstExponent = -12, kOctaves = 13;
constexpr uint64_t kFirstBin = uint64_t(1023 + kFirstExponent) << kBinBits;
// Relative: farther than this from every threshold the power's rounding (a few
// 1e-16) cannot carry a component across a byte, so the count is the power's.
constexpr double kGuard = 1e-9;

inline uint64_t BinOf(double u) { return (std::bit_cast<uint64_t>(u) >> (52 - kBinBits)) - kFirstBin; }

const std::array<EncodingBin, (size_t(kOctaves) << kBinBits)>& EncodingBins() {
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
    std::array<EncodingBin, (size_t(kOctaves) << kBinBits)> t{};
    for (size_t b = 0; b < t.size(); ++b) {
      const double start = std::bit_cast<double>((kFirstBin + b) << (52 - kBinBits));
      const double end = std::bit_cast<double>((kFirstBin + b + 1) << (52 - kBinBits));
      int near = 0;
      for (int k = 1; k <= 255; ++k) {
        const double th = thresholds[size_t(k - 1)];
        if (th <= start) t[b].below = k;
        if (th * (1 + kGuard) >= start && th * (1 - kGuard) < end) {
          ++near;
          t[b].threshold = th;
          t[b].guard = th * kGuard;
          t[b].below = k - 1;
        }
      }
      if (near > 1) t[b].guard = HUGE_VAL;  // never with these bins: all by the power
    }
    return t;
  }();
  return bins;
}

// Hunter Lab lightness change of one pixel; the encoded values before the colour curve.
void GhostReduce(int red, int green, int blue, const std::array<uint8_t, 256>& lightness, int v[3]) {
  const std::array<double, 256>& lin = srgbToLinear100();
  const double r = lin[red], g = lin[green], bl = lin[blue];
  const double X = 0.4124 * r + 0.3576 * g + 0.1805 * bl;
  const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  const double Z = 0.0193 * r + 0.1192 * g + 0.9505 * bl;
  const double s = std::sqrt(Y);
  const double light = 25.5 * s;
  const double a = 17.5 * (1.02 * X - Y) / s;
  const double b = 7 * (Y - 0.847 * Z) / s;
  int i = light >= 255 ? 255 : light > 0 ? int(light) : 0;
  const double s2 = lightness[i] / 25.5;
  const double Y2 = s2 * s2;
  const double X2 = (Y2 + a * s2 / 17.5) / 1.02;
  const double Z2 = (Y2 - b * s2 / 7) / 0.847;
  v[0] = EncodeLinearByTable(0.032406 * X2 - 0.015372 * Y2 - 0.004986 * Z2);
  v[1] = EncodeLinearByTable(-0.009689 * X2 + 0.018758 * Y2 + 0.000415 * Z2);
  v[2] = EncodeLinearByTable(0.000557 * X2 - 0.00204 * Y2 + 0.01057 * Z2);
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

int EncodeLinearByTable(double u) {
  if (!(u >= 0x1p-12)) return 0;  // also negative and not-a-number components
  if (u >= 2) return 255;
  const EncodingBin& bin = EncodingBins()[BinOf(u)];
  if (std::fabs(u - bin.threshold) <= bin.guard) return EncodeLinearByPower(u);
  return bin.below + (u >= bin.threshold);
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

void BuildAntiGhostCurves() {
  const auto& s = shell().antiGhostSettings;
  AntiGhostTables& t = antiGhostTables();
  BuildAntiGhostCurve(s[0], s[1], t.ghostLightnessCurve);
  BuildAntiGhostCurve(s[2], s[3], t.ghostColorCurve);
}

void ApplyGhostReductionToPixel(uint8_t& red, uint8_t& green, uint8_t& blue) {
  AntiGhostTables& t = antiGhostTables();
  int v[3];
  GhostReduce(red, green, blue, t.ghostLightnessCurve, v);
  t.ghostHistogramMid[GreyOf(v[0], v[1], v[2])]++;
  red = t.ghostColorCurve[v[0]];
  green = t.ghostColorCurve[v[1]];
  blue = t.ghostColorCurve[v[2]];
  t.ghostHistogramOut[GreyOf(red, green, blue)]++;
}

DibPtr ComposeGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  const int kind = shell().grayAnaglyphKind;
  if (kind == YellowBlue) return ComposeYellowBlueGrayAnaglyph(left, right, origins);
  const ToneTables t;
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

DibPtr ComposeYellowBlueGrayAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  const ToneTables t;
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    const int g = t.r[GreyOf(R)];
    Store(d, g, g, t.l[GreyOf(L)]);
  });
}

DibPtr ComposeColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  switch (shell().colorAnaglyphKind) {
    case ColorYellowBlue:
    case HalfColorYellowBlue: return ComposeYellowBlueColorAnaglyph(left, right, origins);
    case Optimized: return ComposeOptimizedAnaglyph(left, right, origins);
    case GhostReduced: return ComposeGhostReducedAnaglyph(left, right, origins);
    case Dubois: return ComposeDuboisAnaglyph(left, right, origins);
    default: break;
  }
  const ToneTables t;
  if (shell().colorAnaglyphKind == ColorRedCyan)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.l[L[2]], t.r[R[1]], t.r[R[0]]);
    });
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    Store(d, t.l[GreyOf(L)], t.r[R[1]], t.r[R[0]]);
  });
}

DibPtr ComposeYellowBlueColorAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  const ToneTables t;
  if (shell().colorAnaglyphKind == HalfColorYellowBlue)
    return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
      Store(d, t.r[R[2]], t.r[R[1]], t.l[GreyOf(L)]);
    });
  return ComposeEachPixel(left, right, origins, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) {
    Store(d, t.r[R[2]], t.r[R[1]], t.l[L[0]]);
  });
}

DibPtr ComposeOptimizedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  const ToneTables t;
  const OptimizedMatrix m;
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

DibPtr ComposeGhostReducedAnaglyph(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  EyePair eyes;
  if (!eyes.Prepare(left, right, origins, false)) return nullptr;
  DibPtr out = NewImage24(eyes.W, eyes.H);
  if (!out) return nullptr;
  BuildAntiGhostCurves();
  AntiGhostTables& g = antiGhostTables();
  g.ghostHistogramMid.fill(0);
  g.ghostHistogramOut.fill(0);
  const int method = shell().antiGhostSettings[4];
  const ToneTables t;
  const OptimizedMatrix m;

  ColourCache cache;
  const ResultRows rows = RowsOf(out.get());
  int shown = -1;
  for (int y = 0; y < eyes.H; ++y) {
    const int percent = int(int64_t(100) * y / eyes.H);
    if (percent > shown) {
      ShowProgress(0, percent);
      shown = percent;
    }
    const uint8_t* L = eyes.left.Row(y);
    const uint8_t* R = eyes.right.Row(y);
    uint8_t* d = rows.Row(y);
    for (int x = 0; x < eyes.W; ++x, L += 3, R += 3, d += 3) {
      int red, green, blue;
      BaseColour(method, t, m, L, R, red, green, blue);
      const uint32_t packed = cache.Get(PackColour(red, green, blue), [&] {
        int e[3];
        GhostReduce(red, green, blue, g.ghostLightnessCurve, e);
        return PackColour(e[0], e[1], e[2]);
      });
      const int v[3] = {int(packed >> 16), int((packed >> 8) & 0xFF), int(packed & 0xFF)};
      g.ghostHistogramMid[GreyOf(v[0], v[1], v[2])]++;
      const int r2 = g.ghostColorCurve[v[0]], g2 = g.ghostColorCurve[v[1]], b2 = g.ghostColorCurve[v[2]];
      g.ghostHistogramOut[GreyOf(r2, g2, b2)]++;
      Store(d, r2, g2, b2);
    }
  }
  return out;
}

}  // namespace lentiva
