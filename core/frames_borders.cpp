// Floating-window frames and borders.
#include "core/frames_borders.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "core/canvas.h"
#include "core/crop_resize.h"

namespace lentiva {
namespace {

// The canvas filled with a colour (red in the low byte).
DibPtr NewCanvas(int width, int height, uint32_t colour) {
  if (width < 1 || height < 1 || width > kMaxDibSide || height > kMaxDibSide) return nullptr;
  DibPtr canvas = CreateDib(width, height, 24);
  if (canvas) FillDib(canvas.get(), uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16));
  return canvas;
}

// Draws the part left..right-1 x top..bottom-1 (rows from the top) of the image at (x, y).
bool DrawPart(StatusSink& sink, PackedDib* canvas, const PackedDib* image, int left, int top, int right, int bottom, int x, int y) {
  // A part that covers the whole image is drawn directly, which saves the cropped copy.
  if (left == 0 && top == 0 && right == GetDibWidth(image) && bottom == GetDibHeight(image))
    return DrawDibAt(canvas, image, x, y) == 1;
  // An empty part counts as drawn, so a one-pixel-wide image, whose halves are 0 wide, does not
  // make the border fail.
  if (right <= left || bottom <= top) return true;
  DibPtr part = CropDib(sink, image, left, top, right, bottom);
  return part && DrawDibAt(canvas, part.get(), x, y) == 1;
}

// A middle rectangle: rounded with an m x m corner ellipse when asked.
void FillMiddle(PackedDib* canvas, int l, int t, int r, int b, uint32_t colour, bool rounded, int m) {
  FillDibRect(canvas, l, t, r, b, colour, rounded ? m : 0, rounded ? m : 0);
}

// Colours are stored as signed decimals (-1 for all bits set), as the other
// decoration settings store them; numbers as they are.
std::string Format(const std::vector<StoredSlot>& values) {
  std::string text;
  for (const StoredSlot& v : values) text += std::to_string(v.colour ? int32_t(*v.colour) : *v.number) + "\t";
  return text;
}

// A stored colour, written signed or, by older versions, unsigned; a number
// outside both ranges leaves the colour as it was.
void SetColour(uint32_t& colour, int64_t value) {
  // Both spellings of a colour give the same bits: -1 and 4294967295 each store 0xFFFFFFFF.
  if (value >= INT32_MIN && value <= int64_t(UINT32_MAX)) colour = uint32_t(value);
}

// Fields are matched to slots by position alone, and the values go through the slots' pointers
// straight into the style. Reading stops at the shorter of the two: surplus text is ignored and
// slots without text keep their value. Text that is not a number reads as 0.
void Parse(const std::string& text, const std::vector<StoredSlot>& values) {
  std::istringstream in(text);
  std::string field;
  for (size_t k = 0; k < values.size() && in >> field; ++k) {
    const int64_t value = std::atoll(field.c_str());
    if (values[k].colour) SetColour(*values[k].colour, value);
    else *values[k].number = values[k].rule->Hold(value);
  }
}

// The "border" record: the borders' first twelve values, the soft border's
// four, the borders' last two.
std::vector<StoredSlot> BorderRecord(BorderStyle& b, FuzzyBorderStyle& f) {
  // The slots point into `b` and `f`, so both must outlive the returned list.
  std::vector<StoredSlot> values = StoredSlotsOf(b, kBorderFields);
  const std::vector<StoredSlot> fuzzy = StoredSlotsOf(f, kFuzzyBorderFields);
  // The 12 is the position just after BorderBackground in kBorderFields. Adding or moving an entry
  // before it shifts the soft border's place in the record, and stored texts would then be read
  // into the wrong fields.
  values.insert(values.begin() + 12, fuzzy.begin(), fuzzy.end());
  return values;
}

}  // namespace

void FillDibRect(PackedDib* canvas, int left, int top, int right, int bottom, uint32_t colour, int cornerWidth,
                 int cornerHeight) {
  if (!canvas || GetDibBitCount(canvas) != 24) return;
  const int cw = GetDibWidth(canvas), ch = GetDibHeight(canvas);
  // The corner size is a full ellipse diameter, held to the rectangle's sides so that opposite
  // corners cannot overlap. The radii are half of it.
  const double rx = std::min(cornerWidth, right - left) / 2.0, ry = std::min(cornerHeight, bottom - top) / 2.0;
  const uint8_t px[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
  for (int y = std::max(top, 0); y < std::min(bottom, ch); ++y) {
    // Rows are given from the top but DibRow counts from the bottom, hence the flip.
    uint8_t* row = DibRow(canvas, ch - 1 - y);
    for (int x = std::max(left, 0); x < std::min(right, cw); ++x) {
      if (rx > 0 && ry > 0) {
        // Pixel centres in a corner square must lie inside the corner ellipse.
        const double cx = x + 0.5, cy = y + 0.5;
        // (ex, ey) is the pixel centre held to the rectangle shrunk by the radii. Away from the
        // corners dx or dy is therefore 0 and the pixel is kept. With a 20 x 20 corner at (0, 0),
        // pixel (0, 0) has dx = dy = -0.95, a sum of 1.805, and is left out.
        const double ex = cx < left + rx ? left + rx : (cx > right - rx ? right - rx : cx);
        const double ey = cy < top + ry ? top + ry : (cy > bottom - ry ? bottom - ry : cy);
        const double dx = (cx - ex) / rx, dy = (cy - ey) / ry;
        if (dx * dx + dy * dy > 1.0) continue;
      }
      row[3 * x] = px[0], row[3 * x + 1] = px[1], row[3 * x + 2] = px[2];
    }
  }
}

// Paints from the outside in: the canvas in the outer colour, the middle rectangle, the inner one,
// then the picture. Each layer covers the centre of the one before, so the order must stay.
DibPtr AddFloatingWindowFrame(const PackedDib* image, int shift, const FloatWindowStyle& s, int* offsetPixels) {
  if (!image) return nullptr;
  const int64_t W = GetDibWidth(image), H = GetDibHeight(image);
  auto width = [&](int stored) {
    // At a width of 1920 a stored 200 is 2 percent, 38 pixels after truncation; in pixel units it
    // is 2.
    return int(s.floatWindowUnit == PercentOfWidth ? W * stored / 10000 : stored / 100);
  };
  const int o = width(s.floatWindowOuter), m = width(s.floatWindowMiddle), i = width(s.floatWindowInner);
  // Set before the size checks, so the caller gets the offset even when the frame itself is
  // refused.
  if (offsetPixels) *offsetPixels = width(s.floatWindowOffset);
  const int T = o + m + i;
  const int64_t Wp = std::abs(int64_t(shift)) + 2 * T + W, Hp = 2 * int64_t(T) + H;
  if (o < 0 || m < 0 || i < 0 || Wp > kMaxDibSide || Hp > kMaxDibSide) return nullptr;
  DibPtr out = NewCanvas(int(Wp), int(Hp), s.floatWindowOuterColor);
  if (!out) return nullptr;
  const int top = o, bottom = int(Hp) - o;
  // The extra |shift| columns stay in the outer colour, on the left for a positive shift and on
  // the right for a negative one. With W = 100, widths 1, 2, 1 and shift 10 the canvas is 118
  // wide, the middle rectangle spans 11 to 116 and the picture starts at 14.
  const int left = shift > 0 ? shift + o : o, right = shift > 0 ? int(Wp) - o : int(Wp) - o + shift;
  FillMiddle(out.get(), left, top, right, bottom, s.floatWindowMiddleColor, s.floatWindowRounded == 1, m);
  FillDibRect(out.get(), left + m, top + m, right - m, bottom - m, s.floatWindowInnerColor);
  if (!DrawDibAt(out.get(), image, shift > 0 ? T + shift : T, T)) return nullptr;
  return out;
}

// Each half of a pair gets a complete frame of its own, which is why the pair's axis grows by 4T
// and the other by 2T. Layouts other than the three pair values are framed as a single picture.
DibPtr AddBorder(StatusSink& sink, const PackedDib* image, int layout, const BorderStyle& s) {
  if (!image || layout < 0) return nullptr;
  const int o = s.BorderOuterSave, m = s.BorderMiddleSave, i = s.BorderInnerSave, S = s.BorderLRSpace;
  if (o < 0 || m < 0 || i < 0 || S < 0) return nullptr;
  const int T = o + m + i;
  const int W = GetDibWidth(image), H = GetDibHeight(image);
  const bool rounded = s.BorderMiddleRoundCorners == 1;
  const bool sideBySide = layout == BorderSideBySide || layout == BorderSideBySideAlt;
  const int64_t Wp = sideBySide ? int64_t(W) + 4 * T + S : int64_t(W) + 2 * T;
  const int64_t Hp = layout == BorderAboveBelow ? int64_t(H) + 4 * T : int64_t(H) + 2 * T;
  if (Wp > kMaxDibSide || Hp > kMaxDibSide) return nullptr;
  DibPtr out = NewCanvas(int(Wp), int(Hp), s.BorderOuterColor);
  if (!out) return nullptr;
  PackedDib* c = out.get();
  const int w = int(Wp), h = int(Hp);
  bool drawn;
  if (sideBySide) {
    // `edge` is the width of one framed half. The right half is measured back from the canvas's
    // right side, so the space between the halves does not enter its coordinates.
    const int half = W / 2, edge = half + 2 * T;
    FillMiddle(c, o, o, edge - o, h - o, s.BorderMiddleColor, rounded, m);
    FillMiddle(c, w - (edge - o), o, w - o, h - o, s.BorderMiddleColor, rounded, m);
    FillDibRect(c, o + m, o + m, edge - o - m, h - o - m, s.BorderInnerColor);
    FillDibRect(c, w - (edge - o - m), o + m, w - o - m, h - o - m, s.BorderInnerColor);
    // Covers the full height between the two framed halves. It is S wide, plus one column when W
    // is odd; at width 0 nothing is filled.
    FillDibRect(c, edge, 0, w - edge, h, s.BorderLRSpaceColor);
    // Each half is W/2 wide.
    drawn = DrawPart(sink, c, image, 0, 0, half, H, T, T) && DrawPart(sink, c, image, half, 0, 2 * half, H, w - half - T, T);
  } else if (layout == BorderAboveBelow) {
    // 4T is even, so an odd image height gives its spare row to the lower half. With H = 101 and T
    // = 10 the canvas is 141 high and mid is 70; the upper 50 rows start at 10 and the lower 51 at
    // 80.
    const int mid = h / 2;
    FillMiddle(c, o, o, w - o, mid - o, s.BorderMiddleColor, rounded, m);
    FillMiddle(c, o, mid + o, w - o, h - o, s.BorderMiddleColor, rounded, m);
    FillDibRect(c, o + m, o + m, w - o - m, mid - o - m, s.BorderInnerColor);
    FillDibRect(c, o + m, mid + o + m, w - o - m, h - o - m, s.BorderInnerColor);
    drawn = DrawPart(sink, c, image, 0, 0, W, H / 2, T, T) && DrawPart(sink, c, image, 0, H / 2, W, H, T, mid + T);
  } else {
    FillMiddle(c, o, o, w - o, h - o, s.BorderMiddleColor, rounded, m);
    FillDibRect(c, o + m, o + m, w - o - m, h - o - m, s.BorderInnerColor);
    drawn = DrawDibAt(c, image, T, T) == 1;
  }
  // If a part could not be cut out or drawn, the half-finished canvas is dropped and the caller
  // gets null.
  return drawn ? std::move(out) : nullptr;
}

// Works like the side by side case of AddBorder with three frames, so the width grows by 6T. Only
// the first two thirds of the picture are read.
DibPtr AddTripleBorder(StatusSink& sink, const PackedDib* image, const BorderStyle& s) {
  if (!image) return nullptr;
  const int o = s.BorderOuterSave, m = s.BorderMiddleSave, i = s.BorderInnerSave, S = s.BorderLRSpace;
  if (o < 0 || m < 0 || i < 0 || S < 0) return nullptr;
  const int T = o + m + i;
  const int W = GetDibWidth(image), H = GetDibHeight(image), P = W / 3, twoThirds = 2 * W / 3;
  const int64_t Wp = int64_t(W) + 6 * T + S, Hp = int64_t(H) + 2 * T;
  if (Wp > kMaxDibSide || Hp > kMaxDibSide) return nullptr;
  DibPtr out = NewCanvas(int(Wp), int(Hp), s.BorderOuterColor);
  if (!out) return nullptr;
  PackedDib* c = out.get();
  const int w = int(Wp), h = int(Hp);
  const bool rounded = s.BorderMiddleRoundCorners == 1;
  FillMiddle(c, o, o, P + 2 * T - o, h - o, s.BorderMiddleColor, rounded, m);
  FillMiddle(c, P + 2 * T + o, o, twoThirds + 4 * T - o, h - o, s.BorderMiddleColor, rounded, m);
  FillMiddle(c, twoThirds + 4 * T + o, o, w - o, h - o, s.BorderMiddleColor, rounded, m);
  // `g` is a panel with its inner border and `f` the outer and middle widths together. Before
  // panel k lie 2k + 1 such widths and k panels: with widths 2, 6, 2 and P = 100 the inner
  // rectangles start at 8, 128 and 248, each 2 pixels before its picture at 10, 130 and 250 when S
  // is 0.
  const int g = P + 2 * i, f = o + m;
  for (int k = 0; k < 3; ++k) FillDibRect(c, (2 * k + 1) * f + k * g, f, (2 * k + 1) * f + (k + 1) * g, h - f, s.BorderInnerColor);
  const bool drawn = DrawPart(sink, c, image, 0, 0, P, H, T, T) && DrawPart(sink, c, image, P, 0, 2 * P, H, 3 * T + P, T) &&
                     DrawPart(sink, c, image, 0, 0, P, H, w - P - T, T);
  return drawn ? std::move(out) : nullptr;
}

std::string FormatFloatWindowSetting(const FloatWindowStyle& style) {
  // The slots hold pointers through which values can be changed, so they are built on a copy and
  // the caller's const style stays untouched.
  FloatWindowStyle copy = style;
  return Format(StoredSlotsOf(copy, kFloatWindowFields));
}

void ParseFloatWindowSetting(const std::string& text, FloatWindowStyle& style) {
  Parse(text, StoredSlotsOf(style, kFloatWindowFields));
}

std::string FormatBorderSetting(const BorderStyle& border, const FuzzyBorderStyle& fuzzy) {
  BorderStyle b = border;
  FuzzyBorderStyle f = fuzzy;
  return Format(BorderRecord(b, f));
}

void ParseBorderSetting(const std::string& text, BorderStyle& border, FuzzyBorderStyle& fuzzy) {
  // Uses the same BorderRecord order as FormatBorderSetting, so text written there is read back
  // into the same fields, here directly in the caller's styles.
  Parse(text, BorderRecord(border, fuzzy));
}

}  // namespace lentiva
