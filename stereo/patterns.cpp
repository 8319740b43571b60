// Row and column interlace, Sharp 3D LCD, DLP checkerboard and iZ3D panels.
#include "stereo/patterns.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "stereo/eye_area.h"

namespace lentiva {

namespace {

// d[i] = (a[i] + b[i]) >> 1 over n bytes.
inline void AverageBytes(uint8_t* d, const uint8_t* a, const uint8_t* b, int64_t n) {
  // The bytes are promoted to int before they are added, so a sum of up to 510 does not overflow;
  // the shift drops the half, so 10 and 13 give 11.
  for (int64_t i = 0; i < n; ++i) d[i] = uint8_t((a[i] + b[i]) >> 1);
}

}  // namespace

// Even rows show the left eye and odd rows the right, each averaged with the source row below it.
// With H = 5, row 0 is left 0+1, row 1 is right 1+2, row 2 is left 2+3, row 3 is right 3 alone and
// row 4 is left 4 alone.
DibPtr ComposeRowInterlace(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeRows(left, right, origins, true, [](const EyePair& e, int y, uint8_t* d) {
    const int64_t n = 3 * int64_t(e.W);
    const int lastPair = e.H / 2 - 1;
    // This test has to come first: an odd height ends on an even y, and the next branch would then
    // read row y + 1, which is past the picture.
    if (y == e.H - 1 && (e.H & 1))
      std::memcpy(d, e.left.Row(y), n);  // an odd last row is the left eye's alone
    else if (!(y & 1))
      AverageBytes(d, e.left.Row(y), e.left.Row(y + 1), n);
    else if (y / 2 == lastPair)
      std::memcpy(d, e.right.Row(y), n);
    else
      AverageBytes(d, e.right.Row(y), e.right.Row(y + 1), n);
  });
}

// Even columns show the right eye and odd columns the left, each averaged with the source column
// to its right.
DibPtr ComposeColumnInterlace(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeRows(left, right, origins, true, [](const EyePair& e, int y, uint8_t* d) {
    const int pairs = e.W / 2;
    const uint8_t* l = e.left.Row(y);
    const uint8_t* r = e.right.Row(y);
    for (int j = 0; j < pairs; ++j) {
      const int x = 2 * j;
      AverageBytes(d + 3 * x, r + 3 * x, r + 3 * x + 3, 3);
      // The left average would need column x + 2. With W = 6 the last pair has x = 4, and column 6
      // does not exist, so column 5 is copied as it is.
      if (j == pairs - 1)
        std::memcpy(d + 3 * x + 3, l + 3 * x + 3, 3);
      else
        AverageBytes(d + 3 * x + 3, l + 3 * x + 3, l + 3 * x + 6, 3);
    }
    if (e.W & 1) std::memcpy(d + 3 * (e.W - 1), r + 3 * (e.W - 1), 3);
  });
}

// Each output pair is built from source column 2k. Pixel 2k takes bytes 0 and 2 from the left eye
// and its green from the right; pixel 2k + 1 does the reverse. Source column 2k + 1 is used by
// neither pixel.
DibPtr ComposeSharpLcdImage(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeRows(left, right, origins, true, [](const EyePair& e, int y, uint8_t* d) {
    const int pairs = e.W / 2;
    const int rightX = e.right.x0;
    const uint8_t* l = e.left.Row(y);
    const uint8_t* r = e.right.Row(y);
    for (int k = 0; k < pairs; ++k) {
      const int x = 2 * k;
      const uint8_t* L = l + 3 * x;
      const uint8_t* R = r + 3 * x;
      // The green of pixel 2k comes from two columns further left in the right image.
      d[0] = L[0];
      // The test counts columns from the right picture's own edge, not from the overlap's. With
      // rightX = 5 the first pair may read column 3, left of the overlap; with rightX = 0 it has
      // no such column and gets 0.
      d[1] = rightX + x - 2 >= 0 ? R[-6 + 1] : 0;
      d[2] = L[2];
      d[3] = R[0];
      d[4] = L[1];
      d[5] = R[2];
      d += 6;
    }
    // An odd last column is not part of any pair: it stays black.
    if (e.W & 1) std::memset(d, 0, 3);
  });
}

// Both rows of a pair read the same even source row: output rows 2 and 3 both use source row 2, so
// at each column the two rows together show both eyes. Rounding down also keeps an odd last row
// inside the picture.
DibPtr ComposeCheckerboard(const PackedDib* left, const PackedDib* right, OverlapOrigins origins) {
  return ComposeRows(left, right, origins, false, [](const EyePair& e, int y, uint8_t* d) {
    const uint8_t* l = e.left.Row(y & ~1);
    const uint8_t* r = e.right.Row(y & ~1);
    // Even rows start with the left eye, odd rows with the right eye.
    const uint8_t* first = (y & 1) ? r : l;
    const uint8_t* second = (y & 1) ? l : r;
    int x = 0;
    for (; x + 1 < e.W; x += 2) {
      std::memcpy(d + 3 * x, first + 3 * x, 3);
      std::memcpy(d + 3 * x + 3, second + 3 * x + 3, 3);
    }
    // With an odd width the last column has an even index, so it belongs to the eye that starts
    // the row.
    if (x < e.W) std::memcpy(d + 3 * x, first + 3 * x, 3);
  });
}

// ---- iZ3D ----

namespace {

std::atomic<const std::vector<uint8_t>*> iz3dSource{nullptr};

const std::vector<uint8_t>& Iz3dSourceTable() {
  const std::vector<uint8_t>* source = iz3dSource.load();
  return source ? *source : BuiltInIz3dTable();
}

inline int RoundHalfUp(double v) { return int(std::floor(v + 0.5)); }

// g(i) = round(255 x (i / 32640)^(1/2.2)), i = 0..32640.
const std::vector<uint8_t>& LinearToByte() {
  // The last index, 32640, is the linear value of level 255, so each value LoadIz3dLinearTable
  // produces, and each weighted mean of them, is a valid index here.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> g(32641);
    for (int i = 0; i <= 32640; ++i) g[i] = uint8_t(RoundHalfUp(255 * std::pow(i / 32640.0, 1 / 2.2)));
    return g;
  }();
  return table;
}

// The tables the mode loaded, or copies loaded for this call when the mode
// has not loaded them (a save or a batch in the iZ3D mode).
struct Iz3dTables {
  // These point either into the caller's tables or into the own vectors below, so they may be used
  // only while both this object and the caller's tables live.
  const uint8_t* bytes = nullptr;
  const uint16_t* linear = nullptr;
  std::vector<uint8_t> ownBytes;
  std::vector<uint16_t> ownLinear;

  bool Get(const Iz3dTableRefs& s, bool needBytes, bool needLinear) {
    if (needBytes) {
      // The pixel functions index without bounds checks, so a table of another size is passed over
      // and a fresh copy loaded.
      if (s.table && s.table->size() == size_t(kIz3dTableSize)) {
        bytes = s.table->data();
      } else {
        ownBytes = LoadIz3dTable();
        if (ownBytes.empty()) return false;
        bytes = ownBytes.data();
      }
    }
    if (needLinear) {
      if (s.linear && s.linear->size() == size_t(kIz3dTableSize)) {
        linear = s.linear->data();
      } else {
        ownLinear = LoadIz3dLinearTable();
        if (ownLinear.empty()) return false;
        linear = ownLinear.data();
      }
    }
    return true;
  }
};

// The table row is chosen by the inverted right value and the column by the left one, channel by
// channel: R = 255 selects row 0.
inline void FrontPixel(const uint8_t* table, const uint8_t* L, const uint8_t* R, uint8_t* d) {
  for (int k = 0; k < 3; ++k) d[k] = table[(255 - R[k]) * kIz3dRowBytes + 3 * L[k] + k];
}

// The back pixel is grey: the mean of the three channels' back values, weighted by their front
// values. Fronts 100, 200, 100 with backs 1000, 2000, 3000 give 800000 / 400 = 2000, which g turns
// into a byte. Three products of up to 32640 x 32640 exceed 32 bits, hence the 64-bit sums.
inline void BackPixel(const uint16_t* lin, const uint8_t* g, int64_t fallback, const uint8_t* L, const uint8_t* R,
                      uint8_t* d) {
  int64_t sum = 0, weighted = 0;
  for (int k = 0; k < 3; ++k) {
    const int at = (255 - R[k]) * kIz3dRowBytes + 3 * L[k] + k;
    const int64_t front = lin[at];
    sum += front;
    weighted += front * lin[at + 768];
  }
  const int64_t i = sum > 0 ? weighted / sum : fallback;
  d[0] = d[1] = d[2] = g[i];
}

}  // namespace

const std::vector<uint8_t>& BuiltInIz3dTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(kIz3dTableSize);
    double linear[256];
    for (int v = 0; v < 256; ++v) linear[v] = std::pow(v / 255.0, 2.2);
    auto encode = [](double u) { return uint8_t(RoundHalfUp(255 * std::pow(u, 1 / 2.2))); };
    for (int b = 0; b < 256; ++b) {
      // Rows run downwards in b to match the 255 - R lookup of the pixel functions. Within a row
      // the first 768 bytes are front values and the next 768 back values.
      uint8_t* row = t.data() + (255 - b) * kIz3dRowBytes;
      for (int a = 0; a < 256; ++a) {
        const double sum = linear[a] + linear[b];
        // The front holds the left eye's share of the light and the back the mean light. Levels
        // 255 and 255 give front 186 and back 255; a = 255 with b = 0 gives front 255 and back
        // 186. Two blacks would divide zero by zero, so the share is set to one half.
        const uint8_t front = encode(sum > 0 ? linear[a] / sum : 0.5);
        const uint8_t back = encode(sum / 2);
        for (int k = 0; k < 3; ++k) {
          row[3 * a + k] = front;
          row[768 + 3 * a + k] = back;
        }
      }
    }
    return t;
  }();
  return table;
}

// Only the pointer is kept, so the vector must outlive its use as the source; null brings back the
// built-in table. Copies loaded earlier do not change.
void SetIz3dTableSource(const std::vector<uint8_t>* table) { iz3dSource.store(table); }

std::vector<uint8_t> LoadIz3dTable() {
  const std::vector<uint8_t>& source = Iz3dSourceTable();
  if (source.size() != size_t(kIz3dTableSize)) return {};
  return source;
}

std::vector<uint16_t> LoadIz3dLinearTable() {
  const std::vector<uint8_t>& source = Iz3dSourceTable();
  if (source.size() != size_t(kIz3dTableSize)) return {};
  uint16_t level[256];
  // The largest level, 32640, fits in 16 bits. Level 186 becomes 16304, close to half the light.
  for (int v = 0; v < 256; ++v) level[v] = uint16_t(RoundHalfUp(std::pow(v / 255.0, 2.2) * 32640));
  std::vector<uint16_t> linear(kIz3dTableSize);
  for (int j = 0; j < kIz3dTableSize; ++j) linear[j] = level[source[j]];
  return linear;
}

DibPtr ComposeIz3dFrontImage(const PackedDib* left, const PackedDib* right, const Iz3dTableRefs& tables) {
  Iz3dTables t;
  if (!t.Get(tables, true, false)) return nullptr;
  return ComposeEachPixel(left, right, OverlapOrigins{}, true, [&](const uint8_t* L, const uint8_t* R, uint8_t* d) { FrontPixel(t.bytes, L, R, d); });
}

DibPtr ComposeIz3dBackImage(const PackedDib* left, const PackedDib* right, const Iz3dTableRefs& tables) {
  Iz3dTables t;
  if (!t.Get(tables, false, true)) return nullptr;
  const uint8_t* g = LinearToByte().data();
  // Entries 1533 to 1535 are the back values of row 0, column 255, where both eyes are at full
  // level. Their mean serves pixels whose front values are all zero; with the built-in table it is
  // 32640, a white back pixel.
  const int64_t fallback = (int64_t(t.linear[1533]) + t.linear[1534] + t.linear[1535]) / 3;
  return ComposeEachPixel(left, right, OverlapOrigins{}, true,
                      [&](const uint8_t* L, const uint8_t* R, uint8_t* d) { BackPixel(t.linear, g, fallback, L, R, d); });
}

// The left half is replaced by the front image and the right half by the back image, both computed
// from the same pair of eye pixels. With w = 7, half is 3: the eyes are columns 0 to 2 and 3 to 5,
// and column 6 is copied unchanged.
DibPtr ConvertToIz3dSideBySide(const PackedDib* sideBySide, const Iz3dTableRefs& tables) {
  if (!sideBySide || GetDibBitCount(sideBySide) != 24) return nullptr;
  Iz3dTables t;
  if (!t.Get(tables, true, true)) return nullptr;
  const int w = GetDibWidth(sideBySide), h = GetDibHeight(sideBySide), half = w / 2;
  DibPtr out = NewImage24(w, h);
  if (!out) return nullptr;
  const uint8_t* g = LinearToByte().data();
  const int64_t fallback = (int64_t(t.linear[1533]) + t.linear[1534] + t.linear[1535]) / 3;
  const EyeArea in = AreaOf(sideBySide);
  const ResultRows rows = RowsOf(out.get());
  for (int y = 0; y < h; ++y) {
    const uint8_t* l = in.Row(y);
    const uint8_t* r = l + 3 * half;
    uint8_t* front = rows.Row(y);
    uint8_t* back = front + 3 * half;
    for (int x = 0; x < half; ++x) {
      FrontPixel(t.bytes, l + 3 * x, r + 3 * x, front + 3 * x);
      BackPixel(t.linear, g, fallback, l + 3 * x, r + 3 * x, back + 3 * x);
    }
    if (w & 1) std::memcpy(front + 3 * (w - 1), l + 3 * (w - 1), 3);
  }
  return out;
}

}  // namespace lentiva
