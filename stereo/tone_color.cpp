// Tone tables, toned preview anaglyphs, HSL adjustment, histogram matching and grey copies.
#include "stereo/tone_color.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filters.h"
#include "core/progress.h"
#include "stereo/anaglyph_settings.h"
#include "stereo/colour_cache.h"
#include "stereo/eye_area.h"

namespace lentiva {

// Each level goes through the gamma curve first, and the result is then looked up in the contrast
// curve.
void BuildToneTable(int gamma, int contrast, ToneTable& table) {
  // A contrast of 128 or more would divide by zero or fold the curve; a gamma
  // of 0 or below has no meaning. Both come from stored settings.
  const int c = kToneContrast.Hold(contrast);
  const int g = std::max(gamma, kToneGamma.low);
  int curve[256];
  // A straight line through 128 with slope (128 + c) / (128 - c), cut to a byte. A contrast of 0
  // changes nothing; 64 gives slope 3, so 160 becomes 128 + 192 * 32 / 64 = 224.
  for (int v = 0; v < 256; ++v) curve[v] = ClampByte(128 + ((c + 128) * (v - 128)) / (128 - c));
  const double exponent = 100.0 / g;
  const double step = 0.00392156862745098;
  for (int i = 0; i < 256; ++i) {
    // The step is 1/255, so the base runs from 0 to 1. A gamma of 200 gives exponent 0.5 and lifts
    // level 64 to 127, the fraction being cut off.
    const double level = 255 * std::pow(i * step, exponent);
    table[i] = curve[std::clamp(int(level), 0, 255)];
  }
}

// ---- Toned preview anaglyphs ----

namespace {

// The shared body of both public composers. For each pixel the kind selects the source channels,
// the eye's own table tones them, and the means are summed before the show setting blanks any
// channel, so they do not depend on what is shown.
DibPtr ComposeToned(const PackedDib* left, int leftGamma, int leftContrast, int* leftMean, const PackedDib* right,
                    int rightGamma, int rightContrast, int* rightMean, int kind, int show, bool yellowBlue,
                    const std::array<int32_t, 18>& matrix) {
  // Set before the first return, so a failed call or an unhandled kind leaves means of 0.
  if (leftMean) *leftMean = 0;
  if (rightMean) *rightMean = 0;
  EyePair e;
  if (!e.Prepare(left, right, OverlapOrigins{}, true)) return nullptr;
  DibPtr out = NewImage24(e.W, e.H);
  if (!out) return nullptr;
  const ResultRows rows = RowsOf(out.get());
  // A kind that does not belong to the chosen colour pair gives a black image rather than null.
  const bool handled = yellowBlue ? (kind >= 5 && kind <= 7) : ((kind >= 0 && kind <= 4) || kind == 8);
  if (!handled) {
    for (int y = 0; y < e.H; ++y) std::memset(rows.Row(y), 0, 3 * size_t(e.W));
    return out;
  }
  ToneTable tL, tR;
  BuildToneTable(leftGamma, leftContrast, tL);
  BuildToneTable(rightGamma, rightContrast, tR);
  // Widened to 64 bits so that six products of a 32-bit coefficient and a byte cannot overflow
  // their sum.
  int64_t m[18];
  for (int i = 0; i < 18; ++i) m[i] = matrix[size_t(i)];
  // The left image fills red in the red/cyan kinds and blue in the yellow/blue ones.
  const int leftChannel = yellowBlue ? 0 : 2;
  int64_t sumL = 0, sumR = 0;
  for (int y = 0; y < e.H; ++y) {
    const uint8_t* L = e.left.Row(y);
    const uint8_t* R = e.right.Row(y);
    uint8_t* d = rows.Row(y);
    for (int x = 0; x < e.W; ++x, L += 3, R += 3, d += 3) {
      int red = 0, green = 0, blue = 0, meanL = 0, meanR = 0;
      switch (kind) {
        // Both eyes become grey. Kind 1 leaves blue dark and kind 2 green, but the right mean
        // still counts the toned grey that was left out.
        case 0: case 1: case 2: {
          red = tL[GreyOf(L)];
          const int gr = tR[GreyOf(R)];
          green = kind == 2 ? 0 : gr;
          blue = kind == 1 ? 0 : gr;
          meanL = red, meanR = gr;
          break;
        }
        // Kind 3 tones the left red channel itself, kind 4 the left grey; the right eye keeps its
        // own green and blue in both.
        case 3: case 4:
          red = kind == 3 ? tL[L[2]] : tL[GreyOf(L)];
          green = tR[R[1]], blue = tR[R[0]];
          // The weights add up to 1, so the table index stays within a byte. The mix is made of
          // untoned values and toned once.
          meanL = red, meanR = tR[int(0.837 * R[1] + 0.163 * R[0])];
          break;
        case 5:
          red = green = tR[GreyOf(R)];
          blue = tL[GreyOf(L)];
          meanL = blue, meanR = red;
          break;
        case 6: case 7:
          red = tR[R[2]], green = tR[R[1]];
          blue = kind == 6 ? tL[L[0]] : tL[GreyOf(L)];
          meanL = blue, meanR = tR[int(0.334 * R[2] + 0.666 * R[1])];
          break;
        // Only kind 8 gets here, since the handled test has turned away the others.
        default: {  // 8, optimised
          const int64_t lr = L[2], lg = L[1], lb = L[0], rr = R[2], rg = R[1], rb = R[0];
          // Coefficients are thousandths. Entries 0 to 8 hold the main eye's share of red (left),
          // green and blue (right); 9 to 17 add the other eye's share in the same channel order.
          // With m[0] = 1000 and zeros elsewhere, r1 is the left red. Toning follows the mix.
          const int r1 = ClampByte((m[0] * lr + m[1] * lg + m[2] * lb + m[9] * rr + m[10] * rg + m[11] * rb) / 1000);
          const int g1 = ClampByte((m[12] * lr + m[13] * lg + m[14] * lb + m[3] * rr + m[4] * rg + m[5] * rb) / 1000);
          const int b1 = ClampByte((m[15] * lr + m[16] * lg + m[17] * lb + m[6] * rr + m[7] * rg + m[8] * rb) / 1000);
          red = tL[r1], green = tR[g1], blue = tR[b1];
          meanL = red, meanR = tR[int(0.837 * g1 + 0.163 * b1)];
          break;
        }
      }
      sumL += meanL;
      sumR += meanR;
      int channel[3] = {blue, green, red};
      for (int k = 0; k < 3; ++k) {
        const bool fromLeft = k == leftChannel;
        // Show 1 keeps only the left eye's channel, 2 only the right eye's two; other values keep
        // all three.
        if ((show == 1 && !fromLeft) || (show == 2 && fromLeft)) channel[k] = 0;
        d[k] = uint8_t(channel[k]);
      }
    }
  }
  const int64_t count = int64_t(e.W) * e.H;
  if (leftMean) *leftMean = int(sumL / count);
  if (rightMean) *rightMean = int(sumR / count);
  return out;
}

}  // namespace

DibPtr ComposeTonedAnaglyph(const PackedDib* left, int leftGamma, int leftContrast, int* leftMean,
                            const PackedDib* right, int rightGamma, int rightContrast, int* rightMean, int kind,
                            int show, const std::array<int32_t, 18>& optimizedMatrix) {
  return ComposeToned(left, leftGamma, leftContrast, leftMean, right, rightGamma, rightContrast, rightMean, kind,
                      show, false, optimizedMatrix);
}

DibPtr ComposeTonedYellowBlueAnaglyph(const PackedDib* left, int leftGamma, int leftContrast, int* leftMean,
                                      const PackedDib* right, int rightGamma, int rightContrast, int* rightMean,
                                      int kind, int show, const std::array<int32_t, 18>& optimizedMatrix) {
  return ComposeToned(left, leftGamma, leftContrast, leftMean, right, rightGamma, rightContrast, rightMean, kind,
                      show, true, optimizedMatrix);
}

// ---- Hue, saturation, lightness ----

int& hslMeanLuminance() {
  // One value per thread, handed out by reference: AdjustDibHsl writes it, and a caller must read
  // it on the same thread.
  thread_local int mean = 0;
  return mean;
}

// One channel as a function of hue: it climbs from m1 to m2 over 0..60, holds until 180, falls
// back by 240 and rests at m1. With m1 = 0 and m2 = 200, an angle of 30 gives 100.
int HueToChannel(int a, int m1, int m2) {
  a %= 360;
  // The remainder keeps the sign, so -90 has to become 270.
  if (a < 0) a += 360;
  if (a < 60) return m1 + (m2 - m1) * a / 60;
  if (a < 180) return m2;
  if (a < 240) return m1 + (m2 - m1) * (240 - a) / 60;
  return m1;
}

// Converts to hue, saturation and lightness, changes them by the hue's weight and converts back in
// place, all in integers. Both tables are indexed by the original hue, which lies in 0..359.
void AdjustPixelHsl(int& R, int& G, int& B, int L, int S, const int* hueMap, const int* weight) {
  const int mx = std::max({R, G, B}), mn = std::min({R, G, B});
  const int l = (mx + mn) / 2;
  int s = 0, h = 0;
  if (mx != mn) {
    // Neither divisor can be 0, because mx and mn differ here. A grey pixel skips this and keeps
    // hue 0 and saturation 0.
    s = (mx - mn) * 255 / (l > 128 ? 510 - mx - mn : mx + mn);
    if (R == mx)
      h = (G - B) * 60 / (mx - mn);
    else if (G == mx)
      h = (B - R) * 60 / (mx - mn) + 120;
    else
      h = (R - G) * 60 / (mx - mn) + 240;
    if (h < 0) h += 360;
  }
  const int w = weight[h];
  s = std::clamp(s + S * w / 100, 0, 255);
  const int h2 = hueMap[h];
  // Both branches place m1 and m2 equally far from l. For 200, 100, 50 without changes, l = 125, s
  // = 153 and t = 50, so m1 = 50 and m2 = 200; hue 20 then gives green 50 + 150 * 20 / 60 = 100,
  // the colour it began with.
  const int t = (255 - s) * l / 255;
  int m1, m2;
  if (l > 128) {
    m1 = 2 * l - s - t;
    m2 = s + t;
  } else {
    m1 = t;
    m2 = 2 * l - t;
  }
  // Lightness is added equally to the three finished channels, not to l, so the clamp can cut off
  // bright or dark colours.
  const int add = L * w / 100;
  R = std::clamp(HueToChannel(h2 + 120, m1, m2) + add, 0, 255);
  G = std::clamp(HueToChannel(h2, m1, m2) + add, 0, 255);
  B = std::clamp(HueToChannel(h2 - 120, m1, m2) + add, 0, 255);
}

namespace {

// The hue map and the weight of the change for hue angles 0..360.
void BuildHueTables(int H, int range, int* map, int* weight) {
  for (int h = 0; h <= 360; ++h) {
    map[h] = h;
    weight[h] = 0;
  }
  // A range outside 1..6 means the whole circle: each hue turns by H at full weight.
  if (range <= 0 || range > 6) {
    for (int h = 0; h <= 360; ++h) {
      weight[h] = 100;
      map[h] = h + H;
    }
  } else {
    // Ranges 1 to 6 centre on 0, 60, up to 300 degrees. Hues within 15 degrees of the centre
    // change fully, and the change fades out over the next 30 on either side.
    const int z = 60 * (range - 1);
    for (int h = 0; h <= 360; ++h) {
      // Angles modulo 360, so that red covers both ends of the circle.
      for (int hh : {h, h - 360, h + 360}) {
        if (z - 15 < hh && hh <= z + 15) {
          weight[h] = 100;
          map[h] = hh + H;
        } else if (z - 45 < hh && hh <= z - 15) {
          weight[h] = 100 * (hh - (z - 45)) / 30;
          // Stretches the 30 degrees below the core so that the map joins the turned core without
          // a jump. For z = 60 and H = 20, hue 30 gets weight 50 and maps to 15 * 50 / 30 + 15 =
          // 40.
          map[h] = (hh - (z - 45)) * (30 + H) / 30 + (z - 45);
        } else if (z + 15 < hh && hh <= z + 45) {
          weight[h] = 100 * ((z + 45) - hh) / 30;
          // The mirrored slope runs from z + 15 + H back to z + 45, where the map meets the
          // unchanged hues: hue 90 in the same example maps to 5 + 20 + 75 = 100.
          map[h] = (hh - (z + 15)) * (30 - H) / 30 + H + (z + 15);
        } else {
          continue;
        }
        break;
      }
    }
  }
  // Brings angles back by one turn; HueToChannel takes the remainder again, so an angle still
  // outside gives the same channel.
  for (int h = 0; h <= 360; ++h) {
    if (map[h] < 0)
      map[h] += 360;
    else if (map[h] > 359)
      map[h] -= 360;
  }
}

}  // namespace

// Applies gamma to each channel and the hue, saturation and lightness change to the result. A
// nonzero preview computes the mean luminance and reports no progress; otherwise progress is
// reported and the mean stays 0.
DibPtr AdjustDibHsl(const PackedDib* image, int gamma, int hue, int saturation, int lightness, int range,
                    int preview, ProgressStop& progress) {
  hslMeanLuminance() = 0;
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = NewImage24(w, h);
  if (!out) return nullptr;
  const bool hsl = hue != 0 || saturation != 0 || lightness != 0;
  int hueMap[361], weight[361];
  if (hsl) BuildHueTables(hue, range, hueMap, weight);
  uint8_t gt[256];
  const double exponent = 100.0 / std::max(gamma, 1);
  for (int i = 0; i < 256; ++i) gt[i] = uint8_t(std::clamp(int(255 * std::pow(i / 255.0, exponent)), 0, 255));

  ColourCache cache;
  const EyeArea in = AreaOf(image);
  const ResultRows rows = RowsOf(out.get());
  int64_t sum[3] = {0, 0, 0};
  int shown = -1;
  for (int y = 0; y < h; ++y) {
    if (!preview) {
      const int percent = int(int64_t(100) * y / h);
      if (percent > shown) {
        progress.Progress(percent);
        shown = percent;
      }
    }
    const uint8_t* s = in.Row(y);
    uint8_t* d = rows.Row(y);
    if (!hsl) {
      // The channels share one table, so the row can be treated as plain bytes.
      for (int64_t i = 0; i < 3 * int64_t(w); ++i) d[i] = gt[s[i]];
    } else {
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        const int r0 = gt[s[2]], g0 = gt[s[1]], b0 = gt[s[0]];
        // Within a call the result depends only on the toned colour, so that colour is the key.
        // The cache is local because other settings would make its entries wrong.
        const uint32_t v = cache.Get(PackColour(r0, g0, b0), [&] {
          int r = r0, g = g0, b = b0;
          AdjustPixelHsl(r, g, b, lightness, saturation, hueMap, weight);
          return PackColour(r, g, b);
        });
        d[2] = uint8_t(v >> 16);
        d[1] = uint8_t(v >> 8);
        d[0] = uint8_t(v);
      }
      // The pixel loop has moved d to the row's end, and the sums below need its start again.
      d = rows.Row(y);
    }
    if (preview)
      for (int x = 0; x < w; ++x)
        for (int k = 0; k < 3; ++k) sum[k] += d[3 * x + k];
  }
  if (preview && h > 0) {
    const int64_t n = int64_t(w) * h;
    hslMeanLuminance() = int(0.299 * double(sum[2] / n) + 0.587 * double(sum[1] / n) + 0.114 * double(sum[0] / n));
  }
  return out;
}

// ---- Colour matching ----

void BuildHistogramMatchMap(const int64_t* image, const int64_t* reference, int* map) {
  // Walks both running totals together: level i maps to the first j at which the reference total
  // exceeds the image's count below i. Image counts of 10 and 10 against a reference with all 20
  // at level 2 map both levels to 2. Levels not reached before the reference total is used up keep
  // the caller's value.
  int i = 0;
  int64_t S = 0, T = 0;
  for (int j = 0; j < 256; ++j) {
    T += reference[j];
    while (S < T && i < 256) {
      map[i] = j;
      S += image[i];
      ++i;
    }
  }
}

void SmoothLevelMap(int* map) {
  // Makes the map non-decreasing, so that a brighter level never becomes darker than a dimmer one.
  for (int i = 1; i < 256; ++i) map[i] = std::max(map[i], map[i - 1]);
  int a = 0;
  while (a < 256) {
    int b = a + 1;
    while (b < 256 && map[b] == map[a]) ++b;
    if (b >= 256) break;  // the last run stays flat
    const int v = map[a], w = map[b];
    // Spreads a run of equal values evenly up to the next one: 10, 10, 10, 16 becomes 10, 12, 14,
    // 16. Only entries before b are written, so the next run still starts from its own value.
    for (int n = 0; n < b - a; ++n) map[a + n] = v + (w - v) * n / (b - a);
    a = b;
  }
}

DibPtr MatchDibColors(const PackedDib* reference, const PackedDib* image, int x, int y, ProgressStop& progress) {
  if (!reference || !image || GetDibBitCount(reference) != 24 || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  if (GetDibWidth(reference) != w || GetDibHeight(reference) != h) return nullptr;
  DibPtr out = NewImage24(w, h);
  if (!out) return nullptr;

  // The size of the overlap at offset x, y, counted in 64 bits so that an extreme offset cannot
  // overflow.
  const int64_t cw = std::max<int64_t>(0, int64_t(w) - std::llabs(int64_t(x)));
  const int64_t ch = std::max<int64_t>(0, int64_t(h) - std::llabs(int64_t(y)));
  // A positive x skips columns of the image, a negative one columns of the reference: width 100
  // and x = 10 pair image columns 10..99 with reference columns 0..89. An empty overlap uses
  // offset 0.
  const EyeArea img = AreaOf(image, cw ? std::max(x, 0) : 0, ch ? std::max(y, 0) : 0);
  const EyeArea ref = AreaOf(reference, cw ? std::max(-x, 0) : 0, ch ? std::max(-y, 0) : 0);
  int64_t histImage[3][256] = {}, histRef[3][256] = {};
  for (int64_t row = 0; row < ch; ++row) {
    const uint8_t* a = img.Row(int(row));
    const uint8_t* b = ref.Row(int(row));
    for (int64_t i = 0; i < 3 * cw; i += 3)
      for (int k = 0; k < 3; ++k) {
        histImage[k][a[i + k]]++;
        histRef[k][b[i + k]]++;
      }
  }
  uint8_t lut[3][256];
  for (int k = 0; k < 3; ++k) {
    int map[256] = {};
    BuildHistogramMatchMap(histImage[k], histRef[k], map);
    // Levels missing from the overlap map to themselves before smoothing, including those the walk
    // never reached. With no overlap at all the map is the identity and the image is copied
    // unchanged.
    for (int v = 0; v < 256; ++v)
      if (histImage[k][v] == 0) map[v] = v;
    SmoothLevelMap(map);
    for (int v = 0; v < 256; ++v) lut[k][v] = uint8_t(std::clamp(map[v], 0, 255));
  }

  // The tables come from the overlap alone but recolour the whole image.
  const EyeArea in = AreaOf(image);
  const ResultRows rows = RowsOf(out.get());
  int shown = -1;
  for (int row = 0; row < h; ++row) {
    const int percent = int(int64_t(100) * row / h);
    if (percent > shown) {
      progress.Progress(percent);
      shown = percent;
    }
    const uint8_t* s = in.Row(row);
    uint8_t* d = rows.Row(row);
    for (int xx = 0; xx < w; ++xx, s += 3, d += 3) {
      d[0] = lut[0][s[0]];
      d[1] = lut[1][s[1]];
      d[2] = lut[2][s[2]];
    }
  }
  return out;
}

// Copies the block's bytes without looking at their format, so the bit depth does not matter. A
// null block or a failed allocation gives null.
DibPtr DuplicateGlobalBlock(const PackedDib* block) {
  if (!block) return nullptr;
  DibPtr copy = PackedDib::Allocate(block->BlockSize(), false);
  if (copy) std::memcpy(copy->Data(), block->Data(), block->BlockSize());
  return copy;
}

namespace {

// Palette entry i is grey i, so a pixel byte is its own grey level; the callers fill in the
// pixels.
DibPtr NewGreyImage(int w, int h) {
  DibPtr out = CreateDib(w, h, 8);
  if (!out) return nullptr;
  RgbQuad* palette = GetDibColorTable(out.get());
  for (int i = 0; i < 256; ++i) palette[i] = RgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
  return out;
}

}  // namespace

// Draws edges black on white. A pixel is an edge where the filter response has both signs among
// itself and its four direct neighbours and the grey gradient there exceeds the threshold.
DibPtr BuildEdgeMap(const PackedDib* image, int threshold, ProgressStop& progress) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  threshold = std::clamp(threshold, 1, 254);
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = NewGreyImage(w, h);
  if (!out) return nullptr;
  const EyeArea in = AreaOf(image);
  // The zeros matter at the border, which is never filtered: the second pass reads them as neither
  // sign.
  std::vector<int32_t> grey(size_t(w) * h), response(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(y);
    for (int x = 0; x < w; ++x) grey[size_t(y) * w + x] = GreyOf(s + 3 * x);
  }
  // The weights add up to 0, so an even area responds with 0 and yields no edge.
  static constexpr int kKernel[5][5] = {
      {0, -1, -3, -1, 0}, {-1, -2, 2, -2, -1}, {-3, 2, 20, 2, -3}, {-1, -2, 2, -2, -1}, {0, -1, -3, -1, 0}};
  const int32_t* magnitude = GradientMagnitudeTable();
  int shown = 0;
  for (int y = 2; y < h - 2; ++y) {
    // Counts tenths and ends at exactly 10 in the last filtered row: for h = 103, y = 10 gives 1
    // and y = 100 gives 10. The loop needs h of at least 5, so the divisor is positive.
    const int F = (20 + 10 * (y - 2)) / (h - 3);
    if (F > shown) {
      shown = F;
      progress.Progress(10 * F);
    }
    for (int x = 2; x < w - 2; ++x) {
      int32_t sum = 0;
      for (int dy = -2; dy <= 2; ++dy) {
        const int32_t* g = grey.data() + size_t(y + dy) * w + x;
        for (int dx = -2; dx <= 2; ++dx) sum += kKernel[dy + 2][dx + 2] * g[dx];
      }
      response[size_t(y) * w + x] = sum;
    }
  }
  uint8_t* bits = GetDibBits(out.get());
  const int64_t stride = GetDibRowBytes(w, 8);
  for (int y = 0; y < h; ++y) std::memset(bits + y * stride, 255, size_t(w));
  // A separate pass, because the sign test also reads the response of the row below.
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) {
      const size_t at = size_t(y) * w + x;
      const int32_t around[5] = {response[at], response[at - 1], response[at + 1], response[at - w], response[at + w]};
      bool positive = false, negative = false;
      for (int32_t r : around) positive |= r > 0, negative |= r < 0;
      const int dx = grey[at + 1] - grey[at - 1], dy = grey[at + w] - grey[at - w];
      // Grey differences lie in -255..255; adding 256 makes both parts of the index positive and
      // below 512, one table row per dx.
      if (positive && negative && magnitude[(dx + 256) * 512 + dy + 256] > threshold) bits[y * stride + x] = 0;
    }
  return out;
}

// Gives the 8-bit form that MatchPairWithSurf accepts; an image that is not 24-bit gives null.
DibPtr ConvertDibToGray(const PackedDib* image, int levels) {
  if (!image || GetDibBitCount(image) != 24) return nullptr;
  const int w = GetDibWidth(image), h = GetDibHeight(image);
  DibPtr out = NewGreyImage(w, h);
  if (!out) return nullptr;
  const EyeArea in = AreaOf(image);
  uint8_t* bits = GetDibBits(out.get());
  const int64_t stride = GetDibRowBytes(w, 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(y);
    uint8_t* d = bits + y * stride;
    for (int x = 0; x < w; ++x, s += 3) d[x] = uint8_t(GreyOf(s));
  }
  return out;
}

}  // namespace lentiva
