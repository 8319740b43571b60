// JPEG encoding through libjpeg, to memory or through a safe file writer,
// and the byte-limited quality search.
#include "formats/jpeg_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/rows_ahead.h"
#include "core/save_failure.h"
#include "formats/jpeg_error.h"

#include <jerror.h>
#include "formats/jpeg_row_writer.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

bool ValidSize(int width, int height) { return width > 0 && height > 0; }

// The luminance sampling factors (h, v) of each sampling value.
void LuminanceSampling(int sampling, int& h, int& v) {
  switch (sampling) {
    case 1: h = 1; v = 2; break;
    case 2: h = 2; v = 1; break;
    case 3: h = 1; v = 1; break;
    default: h = 2; v = 2; break;
  }
}

// The pixels to encode, row by row from the top: top-down R, G, B buffers,
// the bottom-up B, G, R rows of a 24-bit image read in place, B, G, R rows
// made on demand, or made by a maker that may run on another thread.
struct PixelRows {
  const uint8_t* top = nullptr;  // the top row
  ptrdiff_t step = 0;            // from one row to the one below it
  bool bgr = false;
  const BgrRowSource* source = nullptr;
  const BgrRowMaker* maker = nullptr;
  bool Valid() const { return top || source || maker; }
  // Of a buffer or a source; a maker's rows come through EncodeJob::ahead.
  const uint8_t* Row(JDIMENSION y) const { return source ? (*source)(int(y)) : top + step * ptrdiff_t(y); }
};

// ---- YCbCr planes made beside the encoder ----
//
// Where helper threads are free, a colour encode of 2 x 2 or 1 x 1 sampling
// does on them what libjpeg does before coding: the helpers convert the rows
// ahead of the encoder into YCbCr planes, subsample them and transform and
// quantise their blocks, and the encoder only codes the blocks. Each step is
// libjpeg's own to the bit (its fixed-point conversion tables, the
// alternating rounding of 2 x 2 averages, the last column and row repeated at
// the edges, its integer DCT and reciprocal division), so the file is the one
// the encoder would write alone.

// Below this many pixels a thread costs more than it saves.
constexpr int64_t kPlanesAheadPixels = int64_t(1) << 16;

constexpr int kScaleBits = 16;
constexpr int32_t Fix(double x) { return int32_t(x * (1 << kScaleBits) + 0.5); }
constexpr int32_t kHalf = int32_t(1) << (kScaleBits - 1);
constexpr int32_t kChromaBase = (int32_t(128) << kScaleBits) + kHalf - 1;

// One row of n pixels (B, G, R or R, G, B) into Y, Cb and Cr.
template <int kRed, int kBlue>
[[gnu::always_inline]] inline void ConvertPixels(const uint8_t* __restrict p, int n, uint8_t* __restrict y,
                                                 uint8_t* __restrict cb, uint8_t* __restrict cr) {
  for (int x = 0; x < n; ++x) {
    const int32_t r = p[3 * x + kRed], g = p[3 * x + 1], b = p[3 * x + kBlue];
    y[x] = uint8_t((Fix(0.29900) * r + Fix(0.58700) * g + Fix(0.11400) * b + kHalf) >> kScaleBits);
    cb[x] = uint8_t((-Fix(0.16874) * r - Fix(0.33126) * g + Fix(0.50000) * b + kChromaBase) >> kScaleBits);
    cr[x] = uint8_t((Fix(0.50000) * r - Fix(0.41869) * g - Fix(0.08131) * b + kChromaBase) >> kScaleBits);
  }
}
// Each sample of out the mean of a 2 x 2 block of rows a and b, rounded
// alternately down and up (libjpeg's bias of 1, 2, 1, 2...).
[[gnu::always_inline]] inline void HalvePixels(const uint8_t* __restrict a, const uint8_t* __restrict b, int n,
                                               uint8_t* __restrict out) {
  for (int x = 0; x < n; ++x)
    out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 1 + (x & 1)) >> 2);
}

// The same loops compiled for AVX2 (where the byte shuffles vectorise them)
// and for any x86-64.
#if defined(__x86_64__) || defined(__i386__)
#define LENTIVA_AVX2 [[gnu::target("avx2")]]
bool Avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
#define LENTIVA_AVX2
bool Avx2() { return false; }
#endif
LENTIVA_AVX2 void ConvertRowAvx2(const uint8_t* p, int n, bool bgr, uint8_t* y, uint8_t* cb,
                                            uint8_t* cr) {
  if (bgr) ConvertPixels<2, 0>(p, n, y, cb, cr);
  else ConvertPixels<0, 2>(p, n, y, cb, cr);
}
LENTIVA_AVX2 void HalveRowAvx2(const uint8_t* a, const uint8_t* b, int n, uint8_t* out) {
  HalvePixels(a, b, n, out);
}
void ConvertRow(const uint8_t* p, int n, bool bgr, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  if (Avx2()) return ConvertRowAvx2(p, n, bgr, y, cb, cr);
  if (bgr) ConvertPixels<2, 0>(p, n, y, cb, cr);
  else ConvertPixels<0, 2>(p, n, y, cb, cr);
}
void HalveRow(const uint8_t* a, const uint8_t* b, int n, uint8_t* out) {
  if (Avx2()) return HalveRowAvx2(a, b, n, out);
  HalvePixels(a, b, n, out);
}

// The layout of one iMCU row of planes: 2 x 2 (rows of 16 image rows, the
// chroma halved both ways) or 1 x 1 (rows of 8, nothing subsampled).
struct PlaneLayout {
  int width = 0, height = 0;
  bool halved = false;
  int lumaRows = 0, lumaWidth = 0, chromaWidth = 0;  // widths padded to whole blocks
  size_t lumaBytes = 0, chromaBytes = 0;             // of one iMCU row of a plane
  PlaneLayout(int w, int h, bool half) : width(w), height(h), halved(half) {
    lumaRows = half ? 16 : 8;
    lumaWidth = (w + 7) / 8 * 8;
    chromaWidth = half ? (w + 15) / 16 * 8 : lumaWidth;
    lumaBytes = size_t(lumaRows) * size_t(lumaWidth);
    chromaBytes = size_t(8) * size_t(chromaWidth);
  }
  int Rows() const { return (height + lumaRows - 1) / lumaRows; }
  size_t Bytes() const { return lumaBytes + 2 * chromaBytes; }
};

// Makes iMCU row k's planes at out (Y, then Cb, then Cr) from the image rows.
class PlaneMaker {
 public:
  PlaneMaker(const PlaneLayout& layout, bool bgr, std::function<const uint8_t*(int top, uint8_t* scratch)> row)
      : l_(layout), bgr_(bgr), row_(std::move(row)) {}

  // May run on two helpers at once, each with its own scratch rows.
  void Make(int k, uint8_t* out) const {
    std::vector<uint8_t> scratch(3 * size_t(l_.width));
    uint8_t* y = out;
    uint8_t* cb = out + l_.lumaBytes;
    uint8_t* cr = cb + l_.chromaBytes;
    const int first = k * l_.lumaRows;
    const int real = std::min(l_.lumaRows, l_.height - first);
    if (!l_.halved) {
      for (int r = 0; r < real; ++r)
        Convert(first + r, scratch.data(), y + size_t(r) * l_.lumaWidth, cb + size_t(r) * l_.chromaWidth,
                cr + size_t(r) * l_.chromaWidth, l_.lumaWidth);
      RepeatLastRow(y, l_.lumaWidth, real, 8);
      RepeatLastRow(cb, l_.chromaWidth, real, 8);
      RepeatLastRow(cr, l_.chromaWidth, real, 8);
      return;
    }
    const size_t wide = size_t(2 * l_.chromaWidth);
    std::vector<uint8_t> full(4 * wide);  // Cb and Cr of two rows at full resolution
    uint8_t* cb0 = full.data();
    uint8_t* cb1 = cb0 + wide;
    uint8_t* cr0 = cb1 + wide;
    uint8_t* cr1 = cr0 + wide;
    const int pairs = (real + 1) / 2;
    for (int c = 0; c < pairs; ++c) {
      const int r = 2 * c;
      Convert(first + r, scratch.data(), y + size_t(r) * l_.lumaWidth, cb0, cr0, int(wide));
      if (r + 1 < real) {
        Convert(first + r + 1, scratch.data(), y + size_t(r + 1) * l_.lumaWidth, cb1, cr1, int(wide));
      } else {
        // An odd last row stands in for the one below it.
        std::memcpy(y + size_t(r + 1) * l_.lumaWidth, y + size_t(r) * l_.lumaWidth, size_t(l_.lumaWidth));
        std::memcpy(cb1, cb0, wide);
        std::memcpy(cr1, cr0, wide);
      }
      HalveRow(cb0, cb1, l_.chromaWidth, cb + size_t(c) * l_.chromaWidth);
      HalveRow(cr0, cr1, l_.chromaWidth, cr + size_t(c) * l_.chromaWidth);
    }
    RepeatLastRow(y, l_.lumaWidth, 2 * pairs, 16);
    RepeatLastRow(cb, l_.chromaWidth, pairs, 8);
    RepeatLastRow(cr, l_.chromaWidth, pairs, 8);
  }

 private:
  // Image row `top` into planes rows of `padded` samples, the last pixel repeated.
  void Convert(int top, uint8_t* scratch, uint8_t* y, uint8_t* cb, uint8_t* cr, int padded) const {
    const uint8_t* p = row_(top, scratch);
    const int w = l_.width;
    ConvertRow(p, w, bgr_, y, cb, cr);
    const int lumaEnd = std::min(padded, l_.lumaWidth);
    std::memset(y + w, y[w - 1], size_t(lumaEnd - w));
    std::memset(cb + w, cb[w - 1], size_t(padded - w));
    std::memset(cr + w, cr[w - 1], size_t(padded - w));
  }
  static void RepeatLastRow(uint8_t* plane, int width, int rows, int total) {
    for (int r = rows; r < total; ++r)
      std::memcpy(plane + size_t(r) * size_t(width), plane + size_t(rows - 1) * size_t(width), size_t(width));
  }

  const PlaneLayout& l_;
  bool bgr_;
  std::function<const uint8_t*(int, uint8_t*)> row_;
};

PixelRows RgbRowsOf(const uint8_t* rgb, int width) { return {rgb, ptrdiff_t(width) * 3, false}; }

PixelRows BgrRowsOf(const PackedDib* dib) {
  if (!dib || GetDibBitCount(dib) != 24 || !ValidSize(GetDibWidth(dib), GetDibHeight(dib))) return {};
  const ptrdiff_t rowBytes = GetDibRowBytes(GetDibWidth(dib), 24);
  return {GetDibBits(dib) + rowBytes * (GetDibHeight(dib) - 1), -rowBytes, true};
}

// ---- Coefficients made beside the encoder ----
//
// A step further: the helpers also transform and quantise the planes (the
// integer DCT and rounding division of libjpeg's default method, to the bit),
// and the encoder takes the quantised blocks as a transcoder does, so that it
// only codes them.

constexpr int kDctConstBits = 13, kDctPass1Bits = 2;
constexpr int32_t Descale(int32_t x, int n) { return (x + (int32_t(1) << (n - 1))) >> n; }

// The slow-but-accurate integer DCT of one 8 x 8 block in place, rows first;
// the results are scaled up by 8.
template <int kStride, int kStep, int kShift, bool kFirst>
[[gnu::always_inline]] inline void DctPass(int32_t* __restrict d) {
  // kStride: from one sample of a line to the next; kStep: from one line to the next.
  for (int line = 0; line < 8; ++line) {
    int32_t* p = d + line * kStep;
    const int32_t tmp0 = p[0] + p[7 * kStride], tmp7 = p[0] - p[7 * kStride];
    const int32_t tmp1 = p[kStride] + p[6 * kStride], tmp6 = p[kStride] - p[6 * kStride];
    const int32_t tmp2 = p[2 * kStride] + p[5 * kStride], tmp5 = p[2 * kStride] - p[5 * kStride];
    const int32_t tmp3 = p[3 * kStride] + p[4 * kStride], tmp4 = p[3 * kStride] - p[4 * kStride];
    const int32_t tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    if (kFirst) {
      p[0] = (tmp10 + tmp11) * (1 << kDctPass1Bits);
      p[4 * kStride] = (tmp10 - tmp11) * (1 << kDctPass1Bits);
    } else {
      p[0] = Descale(tmp10 + tmp11, kDctPass1Bits);
      p[4 * kStride] = Descale(tmp10 - tmp11, kDctPass1Bits);
    }
    const int32_t z1 = (tmp12 + tmp13) * 4433;
    p[2 * kStride] = Descale(z1 + tmp13 * 6270, kShift);
    p[6 * kStride] = Descale(z1 + tmp12 * -15137, kShift);
    const int32_t z5 = (tmp4 + tmp6 + tmp5 + tmp7) * 9633;
    const int32_t o4 = tmp4 * 2446, o5 = tmp5 * 16819, o6 = tmp6 * 25172, o7 = tmp7 * 12299;
    const int32_t y1 = (tmp4 + tmp7) * -7373, y2 = (tmp5 + tmp6) * -20995;
    const int32_t y3 = (tmp4 + tmp6) * -16069 + z5, y4 = (tmp5 + tmp7) * -3196 + z5;
    p[7 * kStride] = Descale(o4 + y1 + y3, kShift);
    p[5 * kStride] = Descale(o5 + y2 + y4, kShift);
    p[3 * kStride] = Descale(o6 + y2 + y3, kShift);
    p[kStride] = Descale(o7 + y1 + y4, kShift);
  }
}

// Division by a quantisation step (times 8) as libjpeg does it: the
// magnitude plus a correction, times a 16-bit reciprocal, shifted; the
// rounded quotient, half away from zero.
struct Divisor {
  uint32_t reciprocal = 1, correction = 0, shift = 0;
};
Divisor DivisorOf(uint32_t divisor) {
  Divisor d;
  if (divisor <= 1) return d;  // steps of 1 are not used times 8
  int b = 0;
  while ((divisor >> (b + 1)) != 0) ++b;  // the highest bit set
  uint32_t r = 16 + uint32_t(b);
  uint32_t q = (uint32_t(1) << r) / divisor;
  const uint32_t rest = (uint32_t(1) << r) % divisor;
  uint32_t c = divisor / 2;
  if (rest == 0) {
    q >>= 1;
    --r;
  } else if (rest <= divisor / 2) {
    ++c;
  } else {
    ++q;
  }
  d.reciprocal = q, d.correction = c, d.shift = r;
  return d;
}

// Block bx of 8 rows of a plane of `width` samples a row: level shift, DCT,
// and each coefficient divided by its step.
[[gnu::always_inline]] inline void QuantiseBlock(const uint8_t* plane, size_t width, int bx,
                                                 const Divisor* divisors, JCOEF* out) {
  int32_t d[64];
  for (int r = 0; r < 8; ++r) {
    const uint8_t* s = plane + size_t(r) * width + size_t(bx) * 8;
    for (int c = 0; c < 8; ++c) d[r * 8 + c] = int32_t(s[c]) - 128;
  }
  DctPass<1, 8, kDctConstBits - kDctPass1Bits, true>(d);   // rows
  DctPass<8, 1, kDctConstBits + kDctPass1Bits, false>(d);  // columns
  for (int i = 0; i < 64; ++i) {
    const int32_t v = d[i];
    const uint32_t m = uint32_t(v < 0 ? -v : v);
    const int32_t q = int32_t(((m + divisors[i].correction) * divisors[i].reciprocal) >> divisors[i].shift);
    out[i] = JCOEF(v < 0 ? -q : q);
  }
}

void QuantiseRow(const uint8_t* plane, size_t width, int blocks, const Divisor* divisors, JCOEF* out) {
  for (int bx = 0; bx < blocks; ++bx) QuantiseBlock(plane, width, bx, divisors, out + 64 * size_t(bx));
}
LENTIVA_AVX2 void QuantiseRowAvx2(const uint8_t* plane, size_t width, int blocks,
                                             const Divisor* divisors, JCOEF* out) {
  for (int bx = 0; bx < blocks; ++bx) QuantiseBlock(plane, width, bx, divisors, out + 64 * size_t(bx));
}

// One iMCU row of quantised blocks: per component its block rows (2 or 1)
// of whole-block widths, one after the other.
struct CoefficientRows {
  int blocksWide[3] = {}, blockRows[3] = {};
  size_t offset[3] = {}, bytes = 0;
  Divisor divisors[3][64] = {};
  JBLOCKROW rows[3][2] = {};  // what the encoder is handed, per component
};

struct EncodeJob {
  jpeg_compress_struct codec{};
  JpegErrorExit error{};
  std::vector<uint8_t> greyRow;
  // Rows or YCbCr planes made ahead on a helper thread; stopped before the
  // codec is destroyed, also when the encoder fails.
  std::unique_ptr<PlaneLayout> layout;
  std::unique_ptr<PlaneMaker> planeMaker;
  std::unique_ptr<CoefficientRows> coefficients;
  std::unique_ptr<RowsAhead> ahead;
  ProgressStop* progressTo = nullptr;  // null: no progress shown
  int lastPercent = 0;
  jpeg_progress_mgr progress{};
  jvirt_barray_ptr arrays[3] = {};
};

// iMCU row k's quantised blocks at out, from its planes.
void MakeBlocks(const PlaneLayout& l, const CoefficientRows& c, const PlaneMaker& maker, int k, uint8_t* out) {
  const std::unique_ptr<uint8_t[]> planes(new uint8_t[l.Bytes()]);  // every byte made below
  maker.Make(k, planes.get());
  const uint8_t* plane[3] = {planes.get(), planes.get() + l.lumaBytes, planes.get() + l.lumaBytes + l.chromaBytes};
  const bool avx2 = Avx2();
  for (int ci = 0; ci < 3; ++ci) {
    const size_t width = size_t(c.blocksWide[ci]) * 8;
    for (int r = 0; r < c.blockRows[ci]; ++r) {
      JCOEF* blocks = reinterpret_cast<JCOEF*>(out + c.offset[ci]) + size_t(r) * c.blocksWide[ci] * 64;
      const uint8_t* rows = plane[ci] + size_t(r) * 8 * width;
      if (avx2) QuantiseRowAvx2(rows, width, c.blocksWide[ci], c.divisors[ci], blocks);
      else QuantiseRow(rows, width, c.blocksWide[ci], c.divisors[ci], blocks);
    }
  }
}

// The encoder's access to the "virtual" coefficient arrays of a transcode:
// array ci + 1 is component ci, read from the band of iMCU rows made ahead.
JBLOCKARRAY AccessCoefficients(j_common_ptr common, jvirt_barray_ptr array, JDIMENSION startRow, JDIMENSION,
                               boolean) {
  EncodeJob* job = static_cast<EncodeJob*>(common->client_data);
  CoefficientRows& c = *job->coefficients;
  const int ci = int(reinterpret_cast<intptr_t>(array)) - 1;
  const int k = int(startRow) / c.blockRows[ci];
  const uint8_t* band = nullptr;
  try {
    band = job->ahead->Row(k);
  } catch (...) {  // nothing may unwind through libjpeg's frames
  }
  if (!band) {
    common->err->msg_code = JERR_OUT_OF_MEMORY;
    (*common->err->error_exit)(common);
  }
  for (int r = 0; r < c.blockRows[ci]; ++r)
    c.rows[ci][r] =
        reinterpret_cast<JBLOCKROW>(const_cast<uint8_t*>(band) + c.offset[ci]) + size_t(r) * c.blocksWide[ci];
  return c.rows[ci];
}

void ShowEncodeProgress(j_common_ptr common) {
  EncodeJob* job = static_cast<EncodeJob*>(common->client_data);
  jpeg_progress_mgr* p = common->progress;
  if (!job->progressTo || p->pass_limit <= 0) return;
  const int percent = int(int64_t(p->pass_counter) * 100 / p->pass_limit);
  if (percent > job->lastPercent) {
    job->lastPercent = percent;
    // What the progress throws must not unwind through libjpeg's frames: it
    // fails the encoding as an exception of the rows does.
    // A lack of memory is said as one; anything else is no error of libjpeg's own.
    bool thrown = false;
    int code = 0;
    try {
      job->progressTo->Progress(percent, ProgressPhase::Writing);
    } catch (const std::bad_alloc&) {
      thrown = true;
      code = JERR_OUT_OF_MEMORY;
    } catch (...) {
      thrown = true;
    }
    if (thrown) {
      common->err->msg_code = code;
      (*common->err->error_exit)(common);
    }
  }
}

// The rows handed to libjpeg one by one (the grey kind converted here first).
void WriteScanlines(jpeg_compress_struct* codec, EncodeJob& job, const PixelRows& pixels, JpegSaveKind kind,
                    ProgressStop* progress) {
  const int red = pixels.bgr ? 2 : 0, blue = pixels.bgr ? 0 : 2;
  int lastPercent = 0;
  while (codec->next_scanline < codec->image_height) {
    int percent = int(uint64_t(codec->next_scanline) * 100 / codec->image_height);
    if (progress && percent > lastPercent) {
      progress->Progress(percent, ProgressPhase::Writing);
      lastPercent = percent;
    }
    const uint8_t* source =
        pixels.maker ? job.ahead->Row(int(codec->next_scanline)) : pixels.Row(codec->next_scanline);
    JSAMPROW row = const_cast<uint8_t*>(source);
    if (kind == JpegSaveKind::Grey) {
      const uint8_t* p = source;
      for (uint8_t& g : job.greyRow) {
        g = uint8_t(0.299 * p[red] + 0.587 * p[1] + 0.114 * p[blue]);
        p += 3;
      }
      row = job.greyRow.data();
    }
    jpeg_write_scanlines(codec, &row, 1);
  }
}

// Writes the whole segments of `segments` (a last one cut short is left
// out), then the JFIF and Adobe headers libjpeg would have written after its
// SOI, with the same bytes.
void WriteLeadingSegments(j_compress_ptr codec, const std::vector<uint8_t>& segments, bool jfif, bool adobe) {
  size_t at = 0;
  while (at + 4 <= segments.size() && segments[at] == 0xFF) {
    const size_t length = (size_t(segments[at + 2]) << 8) | segments[at + 3];
    if (length < 2 || at + 2 + length > segments.size()) break;
    jpeg_write_marker(codec, segments[at + 1], segments.data() + at + 4, unsigned(length - 2));
    at += 2 + length;
  }
  if (jfif) {
    const JOCTET header[14] = {'J', 'F', 'I', 'F', 0, codec->JFIF_major_version, codec->JFIF_minor_version,
                               codec->density_unit, JOCTET(codec->X_density >> 8), JOCTET(codec->X_density),
                               JOCTET(codec->Y_density >> 8), JOCTET(codec->Y_density), 0, 0};
    jpeg_write_marker(codec, JPEG_APP0, header, sizeof header);
  }
  if (adobe) {
    const JOCTET transform = codec->jpeg_color_space == JCS_YCbCr ? 1 : codec->jpeg_color_space == JCS_YCCK ? 2 : 0;
    const JOCTET header[12] = {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
    jpeg_write_marker(codec, JPEG_APP0 + 14, header, sizeof header);
  }
}

size_t LeadingBytes(const JpegEncodeParams& params) {
  return params.leadingSegments ? params.leadingSegments->size() : 0;
}

// Why an encoding failed, for the caller to say.
enum class EncodeFailure {
  None,
  TooLarge,     // a side past what a JPEG holds
  OutOfMemory,  // the encoder's memory, or a maker's rows
  Other,        // a codec error, the destination's refusal, a stop
};

// `codecText`, when given, receives libjpeg's own words for an error of its own.
template <typename Attach>
EncodeFailure Encode(Attach attach, const PixelRows& pixels, int width, int height, JpegSaveKind kind, int quality,
                     const JpegEncodeParams& params, ProgressStop* progress, std::string* codecText = nullptr) {
  if (!pixels.Valid() || !ValidSize(width, height)) return EncodeFailure::Other;
  // The caller's sampling variable: read here, and set to 3 by an encoding
  // without subsampling (0 again once it ends), as the caller keeps it.
  int ownSampling = 0;
  int* const samplingVariable = params.sampling ? params.sampling : &ownSampling;
  if (width > kJpegMaxSide || height > kJpegMaxSide) {
    if (kind == JpegSaveKind::ColourNoSubsampling) *samplingVariable = 0;  // as after a finished encoding
    return EncodeFailure::TooLarge;
  }
  const std::unique_ptr<EncodeJob> job(new (std::nothrow) EncodeJob);
  if (!job) return EncodeFailure::OutOfMemory;
  if (kind == JpegSaveKind::Grey) {
    try {
      job->greyRow.resize(size_t(width));
    } catch (const std::bad_alloc&) {
      return EncodeFailure::OutOfMemory;
    }
  }
  jpeg_compress_struct* codec = &job->codec;
  // An encoder error and an exception of the rows (a maker out of memory)
  // end the same way.
  auto fail = [&](EncodeFailure why, bool fromCodec = false) {
    const int code = codec->err ? codec->err->msg_code : 0;
    if (code == JERR_OUT_OF_MEMORY) why = EncodeFailure::OutOfMemory;
    if (code == JERR_IMAGE_TOO_BIG) why = EncodeFailure::TooLarge;
    if (fromCodec && why == EncodeFailure::Other && code != 0 && codecText) {
      char text[JMSG_LENGTH_MAX] = {};
      (*codec->err->format_message)(reinterpret_cast<j_common_ptr>(codec), text);
      *codecText = text;
    }
    job->ahead.reset();
    jpeg_destroy_compress(codec);
    if (kind == JpegSaveKind::ColourNoSubsampling) *samplingVariable = 0;  // as after a finished encoding
    return why;
  };
  codec->err = InstallJpegErrorExit(job->error);
  if (setjmp(job->error.jump)) return fail(EncodeFailure::Other, true);
  jpeg_create_compress(codec);
  // What is thrown here (the rows of a maker or a source out of memory, the
  // progress) comes through this file's frames only: the rows are fetched
  // between libjpeg's calls, and its callbacks here throw nothing.
  try {
    attach(codec);
    codec->image_width = JDIMENSION(width);
    codec->image_height = JDIMENSION(height);
    codec->input_components = kind == JpegSaveKind::Grey ? 1 : 3;
    // libjpeg converts B, G, R rows exactly as it converts R, G, B ones.
    codec->in_color_space = kind == JpegSaveKind::Grey ? JCS_GRAYSCALE : pixels.bgr ? JCS_EXT_BGR : JCS_RGB;
    jpeg_set_defaults(codec);
    int& sampling = *samplingVariable;
    if (kind == JpegSaveKind::ColourNoSubsampling && params.noGhostRgb) {
      jpeg_set_colorspace(codec, JCS_RGB);  // R, G, B components, Adobe marker, no JFIF
    } else if (kind != JpegSaveKind::Grey) {
      if (kind == JpegSaveKind::ColourNoSubsampling) sampling = 3;
      LuminanceSampling(sampling, codec->comp_info[0].h_samp_factor, codec->comp_info[0].v_samp_factor);
      for (int c = 1; c < 3; ++c) codec->comp_info[c].h_samp_factor = codec->comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(codec, quality, TRUE);
    // Leading segments go between the SOI and the encoder's own header, which
    // is then written here with the bytes libjpeg gives it.
    const std::vector<uint8_t>* leading =
        params.leadingSegments && !params.leadingSegments->empty() ? params.leadingSegments : nullptr;
    const bool jfif = codec->write_JFIF_header, adobe = codec->write_Adobe_marker;
    if (leading) codec->write_JFIF_header = codec->write_Adobe_marker = FALSE;
    auto writeLeading = [&] {
      if (leading) WriteLeadingSegments(codec, *leading, jfif, adobe);
    };

    // The blocks made ahead where the rows may be read off this thread and the
    // sampling is one the plane maker makes.
    const int hs = codec->comp_info[0].h_samp_factor, vs = codec->comp_info[0].v_samp_factor;
    const bool planes = kind != JpegSaveKind::Grey && codec->jpeg_color_space == JCS_YCbCr && hs == vs &&
                        (hs == 1 || hs == 2) && !pixels.source && int64_t(width) * height >= kPlanesAheadPixels;
    if (planes) {
      job->layout = std::make_unique<PlaneLayout>(width, height, hs == 2);
      job->planeMaker = std::make_unique<PlaneMaker>(*job->layout, pixels.bgr, [&pixels](int top, uint8_t* scratch) {
        if (!pixels.maker) return pixels.Row(JDIMENSION(top));
        (*pixels.maker)(top, scratch);
        return static_cast<const uint8_t*>(scratch);
      });
      CoefficientRows& c = *(job->coefficients = std::make_unique<CoefficientRows>());
      const PlaneLayout& l = *job->layout;
      for (int ci = 0; ci < 3; ++ci) {
        c.blocksWide[ci] = (ci == 0 ? l.lumaWidth : l.chromaWidth) / 8;
        c.blockRows[ci] = ci == 0 ? l.lumaRows / 8 : 1;
        c.offset[ci] = c.bytes;
        c.bytes += size_t(c.blocksWide[ci]) * size_t(c.blockRows[ci]) * sizeof(JBLOCK);
        const JQUANT_TBL* table = codec->quant_tbl_ptrs[codec->comp_info[ci].quant_tbl_no];
        for (int i = 0; i < 64; ++i) c.divisors[ci][i] = DivisorOf(uint32_t(table->quantval[i]) << 3);
      }
      job->ahead = std::make_unique<RowsAhead>(
          l.Rows(), c.bytes, [&l, &c, m = job->planeMaker.get()](int k, uint8_t* out) { MakeBlocks(l, c, *m, k, out); });
      if (!job->ahead->Ahead()) job->ahead.reset();  // on this thread libjpeg's own conversion is faster
    }
    const bool coded = bool(job->ahead);
    if (coded) {
      // The encoder codes the blocks as they come, as a transcoder would.
      codec->client_data = job.get();
      codec->mem->access_virt_barray = AccessCoefficients;
      job->progressTo = progress;
      job->progress.progress_monitor = ShowEncodeProgress;
      codec->progress = &job->progress;
      for (int ci = 0; ci < 3; ++ci) job->arrays[ci] = reinterpret_cast<jvirt_barray_ptr>(intptr_t(ci + 1));
      jpeg_write_coefficients(codec, job->arrays);  // the blocks are coded in jpeg_finish_compress
      writeLeading();
    } else {
      if (pixels.maker) job->ahead = std::make_unique<RowsAhead>(height, 3 * size_t(width), std::cref(*pixels.maker));
      jpeg_start_compress(codec, TRUE);
      writeLeading();
      WriteScanlines(codec, *job, pixels, kind, progress);
    }
    jpeg_finish_compress(codec);
  } catch (const std::bad_alloc&) {
    return fail(EncodeFailure::OutOfMemory);
  } catch (...) {
    return fail(EncodeFailure::Other);
  }
  job->ahead.reset();
  jpeg_destroy_compress(codec);
  if (kind == JpegSaveKind::ColourNoSubsampling) *samplingVariable = 0;
  return EncodeFailure::None;
}

// What a failed encoding says: the size limit, the lack of memory, or
// libjpeg's own words when the caller took them (nothing otherwise).
Status EncodeFailed(EncodeFailure why, int width, int height, const std::string& codecText = {}) {
  switch (why) {
    case EncodeFailure::TooLarge: return SaveFailed(JpegTooLargeText(width, height));
    case EncodeFailure::OutOfMemory: return SaveOutOfMemory();
    default: return codecText.empty() ? Status::Failed() : SaveFailed(codecText);
  }
}

// A libjpeg destination that hands each filled buffer to a sink; the encoding
// stops at once when the sink refuses a piece.
struct StreamDestination;
struct StreamManager : jpeg_destination_mgr {
  StreamDestination* owner = nullptr;
};
struct StreamDestination {
  StreamManager manager{};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(65536);
  const JpegByteSink* write = nullptr;
  bool failed = false;

  static StreamDestination* Of(j_compress_ptr codec) { return static_cast<StreamManager*>(codec->dest)->owner; }
  void Reset() {
    manager.next_output_byte = buffer.data();
    manager.free_in_buffer = buffer.size();
  }
  void Hand(size_t size) {
    if (failed || size == 0) return;
    // An exception must not unwind through libjpeg's frames: a sink that
    // throws (out of memory) refuses the piece.
    try {
      if (!(*write)(buffer.data(), size)) failed = true;
    } catch (...) {
      failed = true;
    }
  }
  void Attach(j_compress_ptr codec) {
    manager.owner = this;
    manager.init_destination = [](j_compress_ptr c) { Of(c)->Reset(); };
    manager.empty_output_buffer = [](j_compress_ptr c) -> boolean {
      StreamDestination* d = Of(c);
      d->Hand(d->buffer.size());
      if (d->failed) (*c->err->error_exit)(reinterpret_cast<j_common_ptr>(c));  // unwinds to the encoder's caller
      d->Reset();
      return TRUE;
    };
    manager.term_destination = [](j_compress_ptr c) {
      StreamDestination* d = Of(c);
      d->Hand(d->buffer.size() - d->manager.free_in_buffer);
    };
    codec->dest = &manager;
  }
};

// Opens the writer's temporary file; the "cannot open" message when it
// cannot be created.
bool OpenOrSay(Status& status, platform::SafeFileWriter& writer) {
  if (writer.Open()) return true;
  status.Append(Status::Message(CannotOpenMessage(writer.TargetPath(), writer.Status().Text())));
  return false;
}

// The messages of the failed openings, then the failure with its cause.
Status WithSaveFailure(Status status, const Status& failure) {
  return status.Append(failure.messages().empty() ? SaveFailed(std::string()) : failure);
}

}  // namespace

int& lastFittedJpegQuality() {
  thread_local int quality = -1;
  return quality;
}

RgbBuffer CopyDibBitsToRgb(const uint8_t* bits, int width, int height) {
  if (!bits || !ValidSize(width, height) || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  const size_t lineBytes = size_t(width) * 3;
  const size_t dibRowBytes = (lineBytes + 3) / 4 * 4;
  RgbBuffer rgb(new (std::nothrow) uint8_t[lineBytes * size_t(height)]);
  if (!rgb) return nullptr;
  // DIB rows run bottom-up in B, G, R; the buffer runs top-down in R, G, B.
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = bits + dibRowBytes * size_t(y);
    uint8_t* dst = rgb.get() + lineBytes * size_t(height - 1 - y);
    for (size_t x = 0; x < lineBytes; x += 3) {
      dst[x] = src[x + 2];
      dst[x + 1] = src[x + 1];
      dst[x + 2] = src[x];
    }
  }
  return rgb;
}

namespace {

Status EncodeToMemory(std::vector<uint8_t>& out, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                      int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  // The bytes are gathered here rather than in libjpeg's memory destination,
  // whose buffer cannot be freed safely once an encoding stopped half-way.
  std::vector<uint8_t> bytes;
  const JpegByteSink sink = [&bytes](const uint8_t* data, size_t size) {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  };
  std::optional<StreamDestination> destination;
  try {
    destination.emplace();
  } catch (const std::bad_alloc&) {
    return SaveOutOfMemory();
  }
  destination->write = &sink;
  std::string codecText;
  const EncodeFailure failure = Encode([&](j_compress_ptr codec) { destination->Attach(codec); }, pixels, width,
                                       height, kind, quality, params, &progress, &codecText);
  // The gathering refuses a piece only when memory is short.
  if (destination->failed) return SaveOutOfMemory();
  if (failure != EncodeFailure::None) return EncodeFailed(failure, width, height, codecText);
  out = std::move(bytes);
  return Status::Ok();
}

Status SaveToFile(const std::string& path, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                  int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  if (!pixels.Valid() || !ValidSize(width, height)) return Status::Failed();
  platform::SafeFileWriter writer(path, platform::Existing::IfWrittenHere);
  Status status;
  if (!OpenOrSay(status, writer)) return status;
  // The bytes go through the writer, which keeps the cause of a failed write.
  const JpegByteSink sink = [&writer](const uint8_t* data, size_t size) { return writer.Write(data, size); };
  StreamDestination destination;
  destination.write = &sink;
  const EncodeFailure failure = Encode([&](j_compress_ptr codec) { destination.Attach(codec); }, pixels, width,
                                       height, kind, quality, params, &progress);
  // The writer discards its temporary file on a failure.
  if (!writer.Status().ok()) return SaveFailed(writer.Status());
  if (failure != EncodeFailure::None || destination.failed) return EncodeFailed(failure, width, height);
  return writer.Commit() ? Status::Ok() : SaveFailed(writer.Status());
}

// One encoding of the search, written to the writer's temporary file as it
// is made. With a limit (>= 0) it stops as soon as its bytes pass it, so that
// a trial too large costs only the part encoded up to the limit.
// A failed trial's cause is in `failure` (or in the file's status).
enum class Trial { Fits, TooLarge, Failed };
Trial EncodeTrial(platform::SafeFileWriter& file, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                  int quality, int64_t limit, int64_t& size, const JpegEncodeParams& params, ProgressStop& progress,
                  Status& failure) {
  size = 0;
  bool tooLarge = false;
  const JpegByteSink sink = [&](const uint8_t* data, size_t piece) {
    size += int64_t(piece);
    if (limit >= 0 && size > limit) return !(tooLarge = true);
    return file.Write(data, piece);
  };
  StreamDestination destination;
  destination.write = &sink;
  const EncodeFailure encoded =
      Encode([&](j_compress_ptr codec) { destination.Attach(codec); }, pixels, width, height, kind, quality, params,
             &progress);
  if (tooLarge) return Trial::TooLarge;
  if (encoded == EncodeFailure::None && !destination.failed) return Trial::Fits;
  failure = !file.Status().ok() ? SaveFailed(file.Status()) : EncodeFailed(encoded, width, height);
  return Trial::Failed;
}

// The search for the highest quality whose encoding fits the size: halving
// the interval from 60, 30 trials at the most. Fitted() is the best quality
// that fitted, 1 when none did.
class QualitySearch {
 public:
  bool More() const { return trials_ < 30; }
  int Quality() const { return quality_; }
  int Fitted() const { return low_; }
  // Notes whether the trial at Quality() fitted, and moves to the next one.
  void Note(bool fits) {
    const int step = fits ? high_ - quality_ : quality_ - low_;
    const int next = fits ? quality_ + (high_ - quality_) / 2 : low_ + (quality_ - low_) / 2;
    if (std::abs(step) < 2) trials_ = 30;
    ++trials_;
    (fits ? low_ : high_) = quality_;
    quality_ = next;
  }

 private:
  int low_ = 1, high_ = 100, quality_ = 60, trials_ = 0;
};

Status SaveWithinSize(const std::string& path, const PixelRows& pixels, int width, int height, JpegSaveKind kind,
                      int64_t maxBytes, bool* limitMissed, const JpegEncodeParams& params, ProgressStop& progress) {
  lastFittedJpegQuality() = -1;
  if (limitMissed) *limitMissed = false;
  // The limit is the picture's: the leading segments come on top.
  maxBytes += int64_t(LeadingBytes(params));
  // Each trial goes to a temporary file beside the target, none held in
  // memory; the best one that fitted is the file committed, the others are
  // removed, and nothing replaces the target unless the save succeeds.
  using Writer = std::unique_ptr<platform::SafeFileWriter>;
  Status status;
  auto open = [&]() -> Writer {
    auto writer = std::make_unique<platform::SafeFileWriter>(path, platform::Existing::IfWrittenHere);
    return OpenOrSay(status, *writer) ? std::move(writer) : nullptr;
  };
  QualitySearch search;
  Writer best;
  int bestQuality = 0;
  int64_t size = 0;
  Status failure;
  while (search.More()) {
    const int quality = search.Quality();
    Writer trial = open();
    if (!trial) return WithSaveFailure(status, Status());  // the failed opening, said with its reason
    const Trial result = EncodeTrial(*trial, pixels, width, height, kind, quality, maxBytes, size, params, progress,
                                     failure);
    if (result == Trial::Failed) return WithSaveFailure(status, failure);
    const bool fits = result == Trial::Fits;
    if (fits) {
      best = std::move(trial);
      bestQuality = quality;
    }
    search.Note(fits);
  }
  const int low = search.Fitted();
  if (bestQuality != low) {
    // Nothing fitted: the best effort is quality 1, whatever its size.
    best = open();
    if (!best) return WithSaveFailure(status, Status());
    if (EncodeTrial(*best, pixels, width, height, kind, low, -1, size, params, progress, failure) != Trial::Fits)
      return WithSaveFailure(status, failure);
    if (limitMissed) *limitMissed = size > maxBytes;
  }
  if (!best->Commit()) return WithSaveFailure(status, SaveFailed(best->Status()));
  lastFittedJpegQuality() = low;
  return status;
}

int Width(const PackedDib* dib) { return dib ? GetDibWidth(dib) : 0; }
int Height(const PackedDib* dib) { return dib ? GetDibHeight(dib) : 0; }

}  // namespace

Status EncodeRgbAsJpeg(std::vector<uint8_t>& out, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                       int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  return EncodeToMemory(out, RgbRowsOf(rgb, width), width, height, kind, quality, params, progress);
}

Status SaveRgbAsJpeg(const std::string& path, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                     int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  return SaveToFile(path, RgbRowsOf(rgb, width), width, height, kind, quality, params, progress);
}

Status SaveRgbAsJpegWithinSize(const std::string& path, const uint8_t* rgb, int width, int height, JpegSaveKind kind,
                               int64_t maxBytes, const JpegEncodeParams& params, ProgressStop& progress,
                               bool* limitMissed) {
  return SaveWithinSize(path, RgbRowsOf(rgb, width), width, height, kind, maxBytes, limitMissed, params, progress);
}

Status EncodeDibAsJpeg(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int quality,
                       const JpegEncodeParams& params, ProgressStop& progress) {
  return EncodeToMemory(out, BgrRowsOf(dib), Width(dib), Height(dib), kind, quality, params, progress);
}

Status SaveDibAsJpeg(const std::string& path, const PackedDib* dib, JpegSaveKind kind, int quality,
                     const JpegEncodeParams& params, ProgressStop& progress) {
  return SaveToFile(path, BgrRowsOf(dib), Width(dib), Height(dib), kind, quality, params, progress);
}

Status SaveBgrRowsAsJpeg(const std::string& path, int width, int height, const BgrRowSource& rows, JpegSaveKind kind,
                         int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  if (!rows) return Status::Failed();
  PixelRows pixels;
  pixels.bgr = true;
  pixels.source = &rows;
  return SaveToFile(path, pixels, width, height, kind, quality, params, progress);
}

Status SaveBgrRowMakerAsJpeg(const std::string& path, int width, int height, const BgrRowMaker& make,
                             JpegSaveKind kind, int quality, const JpegEncodeParams& params, ProgressStop& progress) {
  if (!make) return Status::Failed();
  PixelRows pixels;
  pixels.bgr = true;
  pixels.maker = &make;
  return SaveToFile(path, pixels, width, height, kind, quality, params, progress);
}

Status StreamDibAsJpeg(const PackedDib* dib, JpegSaveKind kind, int quality, const JpegByteSink& write,
                       const JpegEncodeParams& params, ProgressStop& progress) {
  if (!write) return Status::Failed();
  StreamDestination destination;
  destination.write = &write;
  const EncodeFailure failure = Encode([&](j_compress_ptr codec) { destination.Attach(codec); }, BgrRowsOf(dib),
                                       Width(dib), Height(dib), kind, quality, params, &progress);
  if (destination.failed) return Status::Failed();  // the sink knows why
  return failure == EncodeFailure::None ? Status::Ok() : EncodeFailed(failure, Width(dib), Height(dib));
}

Status SaveBgrRowsAsJpegWithinSize(const std::string& path, int width, int height, const BgrRowSource& rows,
                                   JpegSaveKind kind, int64_t maxBytes, const JpegEncodeParams& params,
                                   ProgressStop& progress, bool* limitMissed) {
  lastFittedJpegQuality() = -1;
  if (!rows) return Status::Failed();
  PixelRows pixels;
  pixels.bgr = true;
  pixels.source = &rows;
  return SaveWithinSize(path, pixels, width, height, kind, maxBytes, limitMissed, params, progress);
}

Status SaveDibAsJpegWithinSize(const std::string& path, const PackedDib* dib, JpegSaveKind kind, int64_t maxBytes,
                               const JpegEncodeParams& params, ProgressStop& progress, bool* limitMissed) {
  return SaveWithinSize(path, BgrRowsOf(dib), Width(dib), Height(dib), kind, maxBytes, limitMissed, params, progress);
}

Status EncodeDibAsJpegWithinSize(std::vector<uint8_t>& out, const PackedDib* dib, JpegSaveKind kind, int64_t maxBytes,
                                 const JpegEncodeParams& params, ProgressStop& progress) {
  // The search of SaveWithinSize, each trial held in memory.
  QualitySearch search;
  int bestQuality = 0;
  std::vector<uint8_t> best, trial;
  while (search.More()) {
    const int quality = search.Quality();
    if (Status encoded = EncodeDibAsJpeg(trial, dib, kind, quality, params, progress); !encoded) return encoded;
    const bool fits = int64_t(trial.size()) <= maxBytes + int64_t(LeadingBytes(params));
    if (fits) {
      best.swap(trial);
      bestQuality = quality;
    }
    search.Note(fits);
  }
  const int low = search.Fitted();
  if (bestQuality != low)
    if (Status encoded = EncodeDibAsJpeg(best, dib, kind, low, params, progress); !encoded) return encoded;
  out = std::move(best);
  return Status::Ok();
}

StatusMessage CannotOpenMessage(const std::string& path, const std::string& reason) {
  return {2503, reason, 0, path, platform::MB_OK | platform::MB_ICONWARNING};
}

}  // namespace lentiva
