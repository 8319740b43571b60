// Page geometry, sizes, margins, mouse placement and stacking of the print dialogs.
#include "publish/print_layout.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

namespace lentiva {

// Unlike the Windows function of this name it cuts toward zero instead of rounding, and gives 0
// for a zero divisor: 7 * 1 / 2 is 3, and -7 * 1 / 2 is -3. The product is formed in 64 bits.
int32_t MulDiv(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  return static_cast<int32_t>(a * b / c);
}

namespace {
// A zero divisor gives 0, so missing page metrics or an image without size lead to zero lengths
// and not to a crash.
int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }
}  // namespace

PrintState& printState() {
  static PrintState state;
  return state;
}

// The last digit holds arch + 5 * rounded and the rest the radius: 126 means radius 12 before
// clamping, and its 6 means arch 1 and rounded 1. The corner width and height are not packed; they
// are derived again here.
void DecodeFrameStyle(int n, CardDrawOptions& o) {
  o.cornerRadius = std::clamp(n / 10, kMinCardCornerRadius, kMaxCardCornerRadius);
  // Brings the digit of a negative number into 0..9: -3 gives 7, hence arch 0 and rounded 1.
  const int g = (n % 10 + 10) % 10;
  o.arch = g % 5 == 1 ? 1 : 0;
  o.rounded = g / 5;
  o.cornerWidth = o.arch == 1 ? 170 : o.cornerRadius;
  o.cornerHeight = o.arch == 1 ? 90 : o.cornerRadius;
}

int PackFrameStyle(const CardDrawOptions& o) { return o.arch + 5 * o.rounded + 10 * o.cornerRadius; }

// One decimal digit for each field: 1234 is sepia 4, style 3, rectangle 2, background 1. A style
// above 4 has no card size in CardSize and falls back to 0.
void DecodeCardStyle(int n, CardDrawOptions& o) {
  o.sepia = n % 10;
  o.style = (n / 10) % 10;
  o.showRectangle = (n / 100) % 10;
  o.fullPageBackground = (n / 1000) % 10;
  if (o.style > 4) o.style = 0;
}

// Each field must lie in 0..9, or it carries into its neighbour and DecodeCardStyle reads
// something else.
int PackCardStyle(const CardDrawOptions& o) {
  return o.sepia + 10 * o.style + 100 * o.showRectangle + 1000 * o.fullPageBackground;
}

std::string FormatHundredths(int32_t value) {
  char text[32];
  // Widened so that the smallest 32-bit value can be negated. The sign is written separately
  // because -50 / 100 is 0 and would lose it: -50 gives "-0.50".
  const int64_t v = value;
  const int64_t magnitude = v < 0 ? -v : v;
  std::snprintf(text, sizeof text, "%s%lld.%02lld", v < 0 ? "-" : "", static_cast<long long>(magnitude / 100),
                static_cast<long long>(magnitude % 100));
  return text;
}

std::string FormatMm100(int32_t value) { return FormatHundredths(value) + "mm"; }

PrintLayoutModel::PrintLayoutModel(PrintState& state, Inputs inputs) : state_(state), inputs_(inputs) {}

// Converts printer dots to hundredths of a millimetre, the unit of all lengths in this model. With
// 200 mm printable over 4800 dots, a physical width of 5040 and an offset of 120, the paper is
// 21000 wide and the left margin 500.
void PrintLayoutModel::Geometry() {
  const PrinterPageMetrics& p = state_.printerPage;
  const int64_t hs = p.horzSize, vs = p.vertSize;
  paperWidth = Div(hs * p.physicalWidth * 100, p.horzRes);
  paperHeight = Div(vs * p.physicalHeight * 100, p.vertRes);
  minLeft = Div(hs * p.physicalOffsetX * 100, p.horzRes);
  minTop = Div(vs * p.physicalOffsetY * 100, p.vertRes);
  // What remains of the sheet after the offset and the printable dots is the far margin: 5040 -
  // 120 - 4800 = 120 dots, again 500.
  minRight = Div(int64_t(p.physicalWidth - p.physicalOffsetX - p.horzRes) * hs * 100, p.horzRes);
  minBottom = Div(int64_t(p.physicalHeight - p.physicalOffsetY - p.vertRes) * vs * 100, p.vertRes);
  Fit();
}

// Finds the largest size of the image inside the printable area by comparing width to height in
// thousandths. A 3000 x 2000 image gives 1500 and a page of 4800 x 6400 dots gives 750, so the
// width is the limit: 20000 by 13333 on 200 mm.
void PrintLayoutModel::Fit() {
  const PrinterPageMetrics& p = state_.printerPage;
  const int64_t iw = inputs_.imageWidth, ih = inputs_.imageHeight;
  if (Div(iw * 1000, ih) < Div(int64_t(p.horzRes) * 1000, p.vertRes)) {
    maxHeight = p.vertSize * 100;
    maxWidth = Div(int64_t(maxHeight) * iw, ih);
  } else {
    maxWidth = p.horzSize * 100;
    maxHeight = Div(int64_t(maxWidth) * ih, iw);
  }
}

// The rounded form computes ten times the value, adds 5 and divides by 10: width 1000 of a 3:2
// image gives 667, the plain form 666.
int32_t PrintLayoutModel::HeightOf(int32_t w, bool rounded) const {
  const int64_t iw = inputs_.imageWidth, ih = inputs_.imageHeight;
  if (rounded) return Div(Div(int64_t(w) * ih * 10, iw) + 5, 10);
  return Div(int64_t(w) * ih, iw);
}

int32_t PrintLayoutModel::WidthOf(int32_t h, bool rounded) const {
  const int64_t iw = inputs_.imageWidth, ih = inputs_.imageHeight;
  if (rounded) return Div(Div(int64_t(h) * iw * 10, ih) + 5, 10);
  return Div(int64_t(h) * iw, ih);
}

// One image pixel on one printer dot: 2400 pixels at 4800 dots per 200 mm are 10000, or 100 mm.
// The result is not held to maxWidth or maxHeight and may be larger than the page.
void PrintLayoutModel::DotForDotSize() {
  const PrinterPageMetrics& p = state_.printerPage;
  width = Div(int64_t(inputs_.imageWidth) * p.horzSize * 100, p.horzRes);
  height = Div(int64_t(inputs_.imageHeight) * p.vertSize * 100, p.vertRes);
}

// Gives the fixed size of card styles 1 to 4; otherwise returns false and leaves w and h alone.
// The table holds hundredths of an inch: 700 at 600 dots per inch, with 200 mm over 4724 dots,
// gives 17781, about 7 inches.
bool PrintLayoutModel::CardSize(int32_t& w, int32_t& h) const {
  static const int kK[5][2] = {{0, 0}, {700, 350}, {600, 400}, {600, 400}, {700, 425}};
  const int style = state_.cardDrawOptions.style;
  if (!CardMode() || style < 1 || style > 4) return false;
  const PrinterPageMetrics& p = state_.printerPage;
  w = Div(int64_t(p.dotsPerInch) * p.horzSize * kK[style][0], p.horzRes);
  h = Div(int64_t(p.dotsPerInch) * p.vertSize * kK[style][1], p.vertRes);
  return true;
}

// Keeps a tenth of the image height free below it for the texts, so it must be asked after the
// height is final. Cards get none.
int32_t PrintLayoutModel::TextAllowance() const {
  if (state_.cardDrawOptions.textsAllowed == 1 && !CardMode()) return Div(int64_t(height) * 100, 1000);
  return 0;
}

int32_t PrintLayoutModel::ItemTextAllowance(int i) const {
  const PrintPageItem& item = state_.printPageItems[i];
  // An author alone reserves no room; only a title or a description does.
  if (item.isCard == 0 && (!item.title.empty() || !item.description.empty()))
    return Div(int64_t(item.height) * 100, 1000);
  return 0;
}

bool PrintLayoutModel::SizeChangeable() const {
  if (CardMode() && state_.cardDrawOptions.style > 0) return false;
  if (!CardMode() && state_.cardDrawOptions.dotForDot == 1) return false;
  return true;
}

// Shares the free space out on both axes. Both margins of an axis must match the present size
// beforehand, since their sum is taken as the free space. An odd unit goes to the far side: 500
// and 1001 become 750 and 751.
void PrintLayoutModel::Centre() {
  left = (left + right) / 2;
  right = paperWidth - width - left;
  top = (top + bottom) / 2;
  bottom = paperHeight - height - top;
}

void PrintLayoutModel::MarginsFromPosition() {
  right = paperWidth - width - left;
  bottom = paperHeight - height - top;
}

// Sets the working values from the stored layout. The order matters: page limits first, then the
// size, with dot-for-dot and card sizes overriding the fitted one, then the margins that depend on
// that size, and centring last.
void PrintLayoutModel::Open() {
  PrintLayout& layout = state_.printLayout;
  CardDrawOptions& o = state_.cardDrawOptions;
  if (CardMode() && o.style > 0) layout.fullSize = 0;
  Geometry();
  left = layout.left;
  if (state_.stackNextImage && state_.printPageItemCount > 0) {
    const PrintPageItem& last = state_.printPageItems[state_.printPageItemCount - 1];
    // Below the last image by the gap, in 64 bits: a stored gap is held to its
    // range, but neither the items nor the gap may add past 32 bits.
    const int64_t below = int64_t(last.top) + last.height + int64_t(inputs_.nMulprmgn) * 100;
    layout.top = static_cast<int32_t>(std::clamp<int64_t>(below, INT32_MIN, INT32_MAX));
  }
  top = layout.top;
  width = layout.width;
  if (width > maxWidth || layout.fullSize == 1) width = maxWidth;
  height = HeightOf(width, true);
  // Rounding can lift the height one above the truncated maximum: a 3:4 image 20000 wide gives
  // 26667 against 26666. The width is then taken back from the height, so both stay in proportion.
  if (height > maxHeight) height = maxHeight;
  width = WidthOf(height, true);
  if (!CardMode() && o.dotForDot == 1) DotForDotSize();
  int32_t cw, ch;
  if (CardSize(cw, ch)) width = cw, height = ch;
  layout.width = width;
  layout.height = height;
  right = paperWidth - width - left;
  // An image reaching into the unprintable edge is pushed back until it touches the margin; the
  // size is kept.
  if (right < minRight) {
    right = minRight;
    left = paperWidth - width - minRight;
  }
  bottom = paperHeight - height - top;
  if (bottom < minBottom + TextAllowance()) {
    bottom = minBottom + TextAllowance();
    top = paperHeight - height - bottom;
  }
  if (layout.centred) Centre();
}

// With fromStyle false the image starts again in the near corner of the printable area. With true
// it keeps its left and top and takes its largest size, which is then cut or moved to fit that
// place.
void PrintLayoutModel::Recompute(bool fromStyle) {
  PrintLayout& layout = state_.printLayout;
  const CardDrawOptions& o = state_.cardDrawOptions;
  const bool dotForDot = !CardMode() && o.dotForDot == 1;
  Geometry();
  if (!fromStyle) {
    left = minLeft;
    top = minTop;
    right = minRight;
    bottom = minBottom;
  }
  if (layout.fullSize == 1 && !dotForDot) width = maxWidth;
  if (dotForDot) {
    DotForDotSize();
  } else {
    height = HeightOf(width, false);
    if (width > maxWidth) width = maxWidth, height = HeightOf(width, false);
    // Comes after the width limit, because cutting the height narrows the width further and cannot
    // break that limit again.
    if (height > maxHeight) height = maxHeight, width = WidthOf(height, false);
  }
  int32_t cw, ch;
  if (CardSize(cw, ch)) {
    width = cw;
    height = ch;
    layout.width = width;
    layout.height = height;
    // The card size also becomes the maximum, so later width and height edits cannot exceed it
    // until Geometry works out the limits anew.
    maxWidth = cw;
    maxHeight = ch;
  }
  if (fromStyle && !dotForDot) {
    // Re-placed at its largest size.
    if (!CardSize(cw, ch)) {
      width = maxWidth;
      height = HeightOf(width, false);
    }
    if (left + width + minRight > paperWidth) {
      // In card mode the size is kept and the image is moved; otherwise the place is kept and the
      // image shrinks.
      if (CardMode()) {
        right = paperWidth - width - left;
        Centre();
      } else {
        width = paperWidth - left - minRight;
        height = HeightOf(width, false);
      }
    }
    if (top + height + minBottom > paperHeight) {
      if (CardMode()) {
        bottom = paperHeight - height - top;
        // Centre moves both axes, but only the vertical one is too long here, so the left position
        // is put back; its right margin is recomputed below.
        const int32_t keepLeft = left;
        Centre();
        left = keepLeft;
      } else {
        height = paperHeight - top - minBottom;
        width = WidthOf(height, false);
      }
    }
  }
  MarginsFromPosition();
  if (right < minRight) {
    // Splits the remaining space evenly: left 500 and right -100 both become 200.
    left = (left + right) / 2;
    right = paperWidth - width - left;
  }
  if (bottom < minBottom) {
    top = (top + bottom) / 2;
    bottom = paperHeight - height - top;
  }
  if (layout.centred) Centre();
}

void PrintLayoutModel::EditLeft(int32_t v) {
  // A position beyond the printable edge is pulled back to leave 2000, or 20 mm, of image. The
  // lower limit is tested afterwards, so it wins on a very narrow page.
  if (v > paperWidth - minRight) v = paperWidth - minRight - 2000;
  if (v < minLeft) v = minLeft;
  left = v;
  // The image gives way, not the typed margin. On 21000 with a right margin of 500, moving a 10000
  // wide image to 15000 cuts its width to 5500, and the height follows in proportion.
  if (left + width > paperWidth - minRight) {
    right = minRight;
    width = paperWidth - minRight - left;
    height = HeightOf(width, true);
    bottom = paperHeight - height - top;
  } else {
    right = paperWidth - width - left;
  }
}

void PrintLayoutModel::EditTop(int32_t v) {
  if (v > paperHeight - minBottom) v = paperHeight - minBottom - 2000;
  if (v < minTop) v = minTop;
  top = v;
  // The same rule as in EditLeft, on the other axis: here the height is cut and the width follows
  // from it.
  if (top + height > paperHeight - minBottom) {
    bottom = minBottom;
    height = paperHeight - minBottom - top;
    width = WidthOf(height, true);
    right = paperWidth - width - left;
  } else {
    bottom = paperHeight - height - top;
  }
}

namespace {

// Gives one axis of the picture its size: the largest fills the printable
// part from margin to margin, a smaller one is pulled in from the far margin.
void FitAxis(int32_t size, int32_t maxSize, int32_t paper, int32_t minStart, int32_t minEnd, int32_t& length,
             int32_t& start, int32_t& end) {
  if (size > maxSize) {
    length = maxSize;
    start = minStart;
    end = minEnd;
    return;
  }
  length = size;
  // The start moves only as far as needed: length 10000 at 12000 on paper of 21000 with an end
  // margin of 500 moves to 10500.
  if (start + length > paper - minEnd) start = paper - minEnd - length;
  end = paper - length - start;
}

}  // namespace

void PrintLayoutModel::EditWidth(int32_t v) {
  if (v < 0) v = 2000;
  FitAxis(v, maxWidth, paperWidth, minLeft, minRight, width, left, right);
  // Runs second because it needs the width as limited by the first call. Its own limit catches a
  // rounded height one above the maximum.
  FitAxis(HeightOf(width, true), maxHeight, paperHeight, minTop, minBottom, height, top, bottom);
  if (state_.printLayout.centred) Centre();
}

void PrintLayoutModel::EditHeight(int32_t v) {
  if (v < 0) v = 2000;
  FitAxis(v, maxHeight, paperHeight, minTop, minBottom, height, top, bottom);
  FitAxis(WidthOf(height, true), maxWidth, paperWidth, minLeft, minRight, width, left, right);
  if (state_.printLayout.centred) Centre();
}

// Switching off restores the corner position only for a full-size image; any other stays where
// centring put it.
void PrintLayoutModel::SetCentred(bool on) {
  state_.printLayout.centred = on ? 1 : 0;
  if (on)
    Centre();
  else if (state_.printLayout.fullSize)
    Recompute(false);
}

// Switching off just clears the flag; the present size and place stay.
void PrintLayoutModel::SetFullSize(bool on) {
  state_.printLayout.fullSize = on ? 1 : 0;
  if (on) Recompute(false);
}

void PrintLayoutModel::SetDotForDot(bool on) {
  state_.cardDrawOptions.dotForDot = on ? 1 : 0;
  // In card mode the flag is stored but has no effect on the size, and switching off keeps the
  // size reached.
  if (!on || CardMode()) return;
  DotForDotSize();
  state_.printLayout.width = width;
  state_.printLayout.height = height;
  MarginsFromPosition();
  if (right < minRight) {
    right = minRight;
    left = paperWidth - width - minRight;
  }
  if (bottom < minBottom + TextAllowance()) {
    bottom = minBottom + TextAllowance();
    top = paperHeight - height - bottom;
  }
  if (state_.printLayout.centred) Centre();
}

void PrintLayoutModel::SetStyle(int style) {
  CardDrawOptions& o = state_.cardDrawOptions;
  o.style = std::clamp(style, 0, 4);
  // A card style dictates its own size, so full size cannot stay on beside it.
  if (o.style > 0) state_.printLayout.fullSize = 0;
  Recompute(true);
}

// Restacks the page from the top: the first item stays, and each later one goes under the new
// place of the one before, which is why the loop runs forward. An item 5000 high at 500 with a gap
// of 10 mm puts the next at 6500.
void PrintLayoutModel::SetGap(int millimetres) {
  inputs_.nMulprmgn = millimetres;
  const int n = state_.printPageItemCount;
  if (n <= 0) return;
  auto& items = state_.printPageItems;
  const int64_t gap = int64_t(millimetres) * 100;
  for (int i = 1; i < n; ++i) {
    items[i].top = static_cast<int32_t>(
        std::clamp<int64_t>(int64_t(items[i - 1].top) + items[i - 1].height + gap, INT32_MIN, INT32_MAX));
    const int32_t allowance = ItemTextAllowance(i);
    // An item that would run off the bottom is pulled up to the margin, even if it then covers
    // part of the item above.
    if (paperHeight - items[i].height - items[i].top < minBottom + allowance)
      items[i].top = paperHeight - items[i].height - minBottom - allowance;
  }
  // The current image goes under the restacked last item, not under its old place.
  top = static_cast<int32_t>(items[n - 1].top + items[n - 1].height + gap);
  bottom = paperHeight - height - top;
  if (bottom < minBottom + TextAllowance()) {
    bottom = minBottom + TextAllowance();
    top = paperHeight - bottom - height;
  }
}

bool PrintLayoutModel::RemoveLastItem() {
  if (state_.printPageItemCount <= 0) return false;
  PrintPageItem& last = state_.printPageItems[--state_.printPageItemCount];
  // Resetting the slot lets go of what the item held, such as its image, and leaves nothing behind
  // for the next AddItem.
  last = PrintPageItem{};
  return true;
}

// Copies the working values back to the shared state. The right and bottom margins are left out
// because Open derives them again from paper, size and position.
void PrintLayoutModel::StoreLayout() {
  PrintLayout& layout = state_.printLayout;
  layout.left = left;
  layout.top = top;
  layout.width = width;
  layout.height = height;
  state_.cardPageWidth = paperWidth;
  state_.cardPageHeight = paperHeight;
}

// Fills the first free slot without raising the count, so a second call before the count changes
// overwrites the same slot. Returns false when the page is full.
bool PrintLayoutModel::AddItem(const std::string& title, const std::string& description, const std::string& author) {
  if (state_.printPageItemCount >= kMaxPrintPageItems) return false;
  PrintPageItem& item = state_.printPageItems[state_.printPageItemCount];
  item = PrintPageItem{};
  item.left = left;
  item.top = top;
  item.width = width;
  item.height = height;
  item.style = state_.cardDrawOptions.style;
  item.isCard = inputs_.printCardMode;
  item.dotForDot = state_.cardDrawOptions.dotForDot;
  if (CardMode() || state_.cardDrawOptions.textsAllowed == 1) {
    item.title = title;
    item.description = description;
    item.author = author;
  }
  // The slot counts once the print command has stored its images.
  return true;
}

void PrintLayoutModel::LayOutPaper(const PixelRect& area) {
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  if (paperWidth <= 0 || paperHeight <= 0) {
    // Zero preview sizes make PaperRect empty.
    previewWidth_ = previewHeight_ = 0;
    return;
  }
  // The paper's longer side fills the area; a resizable area may be too
  // narrow for that, and then the other side fits instead.
  bool byWidth = paperHeight < paperWidth;
  // A 21000 x 29700 sheet in an area of 220 x 320 is tried by height first: 300 high needs 212 of
  // the 200 pixels available. The second pass goes by width and gives 200 x 282. The 20 pixels
  // taken off leave a border of 10 on each side.
  for (int attempt = 0; attempt < 2; ++attempt, byWidth = !byWidth) {
    if (byWidth) {
      previewWidth_ = std::max(0, areaWidth - 20);
      previewHeight_ = MulDiv(previewWidth_, paperHeight, paperWidth);
      if (previewHeight_ <= std::max(0, areaHeight - 20)) break;
    } else {
      previewHeight_ = std::max(0, areaHeight - 20);
      previewWidth_ = MulDiv(previewHeight_, paperWidth, paperHeight);
      if (previewWidth_ <= std::max(0, areaWidth - 20)) break;
    }
  }
  paperLeft_ = area.left + (areaWidth - previewWidth_) / 2;
  paperTop_ = area.top + (areaHeight - previewHeight_) / 2;
}

PixelRect PrintLayoutModel::PaperRect() const {
  return {paperLeft_, paperTop_, paperLeft_ + previewWidth_, paperTop_ + previewHeight_};
}

namespace {
PixelRect ScaledRect(int paperLeft, int paperTop, int pw, int ph, int32_t paperWidth, int32_t paperHeight,
                     int32_t l, int32_t t, int32_t w, int32_t h) {
  PixelRect r;
  r.left = paperLeft + MulDiv(l, pw, paperWidth);
  // The width is scaled on its own rather than as the difference of two scaled edges, so the
  // rectangle keeps its pixel size while it is moved.
  r.right = r.left + MulDiv(w, pw, paperWidth);
  r.top = paperTop + MulDiv(t, ph, paperHeight);
  r.bottom = r.top + MulDiv(h, ph, paperHeight);
  return r;
}
// The grip is the 9 x 9 pixels just inside the lower right corner; the edges themselves do not
// count.
bool InCorner(const PixelRect& r, int x, int y) {
  return r.right - 10 < x && x < r.right && r.bottom - 10 < y && y < r.bottom;
}
bool Inside(const PixelRect& r, int x, int y) { return r.left < x && x < r.right && r.top < y && y < r.bottom; }
}  // namespace

PixelRect PrintLayoutModel::ImageRect() const {
  return ScaledRect(paperLeft_, paperTop_, previewWidth_, previewHeight_, paperWidth, paperHeight, left, top, width,
                    height);
}

PixelRect PrintLayoutModel::ItemRect(int i) const {
  const PrintPageItem& item = state_.printPageItems[i];
  return ScaledRect(paperLeft_, paperTop_, previewWidth_, previewHeight_, paperWidth, paperHeight, item.left, item.top,
                    item.width, item.height);
}

// Item -1 stands for the current image, which is tested before the stored items. Nothing can be
// grabbed while the image is centred or at full size, since its place is then fixed.
HoverTarget PrintLayoutModel::HitTest(int x, int y) const {
  if (!PaperLaidOut()) return {};
  if (state_.printLayout.fullSize == 1 || state_.printLayout.centred == 1) return {};
  const PixelRect current = ImageRect();
  // The corner lies inside the rectangle, so it is tested first; when the size is fixed, the same
  // spot falls through to moving.
  if (InCorner(current, x, y) && SizeChangeable()) return {HoverKind::Resize, -1};
  if (Inside(current, x, y)) return {HoverKind::Move, -1};
  // Runs from the last item back, so where items overlap the one added later is taken.
  for (int i = state_.printPageItemCount - 1; i >= 0; --i) {
    const PrintPageItem& item = state_.printPageItems[i];
    const PixelRect r = ItemRect(i);
    if (InCorner(r, x, y) && item.style == 0 && (item.dotForDot == 0 || item.isCard == 1))
      return {HoverKind::Resize, i};
    if (Inside(r, x, y)) return {HoverKind::Move, i};
  }
  return {};
}

// dx and dy are added to the present values, so they must be the pixels moved since the previous
// call, not since the button went down. Ten pixels on a 212 pixel preview of 21000 are 990 units.
void PrintLayoutModel::Drag(const HoverTarget& target, int dx, int dy) {
  if (!PaperLaidOut() || target.kind == HoverKind::None) return;
  const int32_t mx = MulDiv(dx, paperWidth, previewWidth_);
  const int32_t my = MulDiv(dy, paperHeight, previewHeight_);
  if (target.item >= 0) {
    // An index at or past the count is ignored, so a target kept from before an item was removed
    // does no harm.
    if (target.item < state_.printPageItemCount)
      DragItem(state_.printPageItems[target.item], target.item, target.kind, mx, my);
    return;
  }
  if (target.kind == HoverKind::Move) {
    left += mx;
    top += my;
    left = std::max(left, minLeft);
    // The far limit is applied last and wins when the image is wider than the printable area.
    left = std::min(left, paperWidth - width - minRight);
    top = std::max(top, minTop);
    top = std::min(top, paperHeight - height - minBottom - TextAllowance());
    MarginsFromPosition();
    if (right < minRight) {
      left = (left + right) / 2;
      right = paperWidth - width - left;
    }
    if (bottom < minBottom) {
      top = (top + bottom) / 2;
      bottom = paperHeight - height - top;
    }
    return;
  }
  // Only the horizontal movement sizes the image; the height follows from the proportions, and dy
  // plays no part.
  width += mx;
  width = std::max(width, int32_t(1000));
  width = std::min(width, paperWidth - minRight - left);
  height = HeightOf(width, false);
  // The allowance depends on the height, so it is taken from the new height.
  if (height < 1000) {
    height = 1000;
    width = WidthOf(height, false);
  }
  const int32_t limit = paperHeight - minBottom - top - TextAllowance();
  if (height > limit) {
    height = limit;
    width = WidthOf(height, false);
  }
  MarginsFromPosition();
}

void PrintLayoutModel::DragItem(PrintPageItem& item, int index, HoverKind kind, int32_t mx, int32_t my) {
  if (kind == HoverKind::Move) {
    item.left += mx;
    item.top += my;
    item.left = std::max(item.left, minLeft);
    item.left = std::min(item.left, paperWidth - item.width - minRight);
    item.top = std::max(item.top, minTop);
    item.top = std::min(item.top, paperHeight - item.height - minBottom - ItemTextAllowance(index));
    return;
  }
  // An item keeps the proportions of its own stored image, which may differ from the current one;
  // the current image's size serves only when the item has none.
  const int64_t iw = item.fullDib ? GetDibWidth(item.fullDib.get()) : inputs_.imageWidth;
  const int64_t ih = item.fullDib ? GetDibHeight(item.fullDib.get()) : inputs_.imageHeight;
  item.width += mx;
  item.width = std::max(item.width, int32_t(1000));
  item.width = std::min(item.width, paperWidth - minRight - item.left);
  item.height = Div(int64_t(item.width) * ih, iw);
  if (item.height < 1000) {
    item.height = 1000;
    item.width = Div(int64_t(item.height) * iw, ih);
  }
  const int32_t limit = paperHeight - minBottom - item.top - ItemTextAllowance(index);
  if (item.height > limit) {
    item.height = limit;
    item.width = Div(int64_t(item.height) * iw, ih);
  }
}

// Gives the width in printer dots. Card styles and dot-for-dot take it straight from their source
// and so avoid the rounding of a detour through millimetres; otherwise it reverses the usual
// conversion, 10000 giving 2400 dots at 4800 per 200 mm.
int32_t PrintLayoutModel::WidthDots() const {
  const PrinterPageMetrics& p = state_.printerPage;
  const int style = state_.cardDrawOptions.style;
  if (CardMode() && style > 0) return p.dotsPerInch * (style == 1 || style == 4 ? 7 : 6);
  if (!CardMode() && state_.cardDrawOptions.dotForDot == 1) return inputs_.imageWidth;
  return Div(int64_t(width) * p.horzRes, int64_t(p.horzSize) * 100);
}

int32_t PrintLayoutModel::HeightDots() const {
  const PrinterPageMetrics& p = state_.printerPage;
  const int style = state_.cardDrawOptions.style;
  if (CardMode() && style > 0) {
    // Multiplied before dividing, so the fraction of an inch survives: at 600 dots per inch 3.5
    // inches give 2100 and 4.25 inches give 2550.
    if (style == 1) return p.dotsPerInch * 7 / 2;
    if (style == 4) return p.dotsPerInch * 425 / 100;
    return p.dotsPerInch * 4;
  }
  if (!CardMode() && state_.cardDrawOptions.dotForDot == 1) return inputs_.imageHeight;
  return Div(int64_t(height) * p.vertRes, int64_t(p.vertSize) * 100);
}

// With an unprintable offset the size comes from the whole physical sheet in millimetres and the
// inches follow: 21000 gives 826. Without one, the state ApplyCardPaperSize leaves, the printable
// dots are the paper and the inches come first: 4800 dots at 600 per inch give 800, then 20320.
CardPaperSize OpenCardPaperSize(const PrinterPageMetrics& p) {
  CardPaperSize s;
  if (p.physicalOffsetX != 0 || p.physicalOffsetY != 0) {
    s.mmX = Div(int64_t(p.horzSize) * p.physicalWidth * 100, p.horzRes);
    s.mmY = Div(int64_t(p.vertSize) * p.physicalHeight * 100, p.vertRes);
    s.inchX = Div(int64_t(s.mmX) * 10, 254);
    s.inchY = Div(int64_t(s.mmY) * 10, 254);
  } else {
    s.inchX = Div(int64_t(p.horzRes) * 100, p.dotsPerInch);
    s.inchY = Div(int64_t(p.vertRes) * 100, p.dotsPerInch);
    s.mmX = InchesToMm100(s.inchX);
    s.mmY = InchesToMm100(s.inchY);
  }
  return s;
}

int32_t InchesToMm100(int32_t hundredthsOfInch) { return Div(int64_t(hundredthsOfInch) * 254, 10); }

bool ApplyCardPaperSize(const CardPaperSize& s, PrinterPageMetrics& p) {
  // All tests come before the first write, so a refused size leaves the metrics as they were. The
  // minimum of 100 is 1 mm: below it the whole millimetres stored would be 0, and WidthDots and
  // HeightDots divide by them.
  if (s.inchX <= 0 || s.inchY <= 0 || s.mmX < 100 || s.mmY < 100 || p.dotsPerInch <= 0) return false;
  const int32_t resX = Div(int64_t(p.dotsPerInch) * s.inchX, 100);
  const int32_t resY = Div(int64_t(p.dotsPerInch) * s.inchY, 100);
  if (resX <= 0 || resY <= 0) return false;
  p.horzSize = s.mmX / 100;
  p.vertSize = s.mmY / 100;
  // Physical and printable size become equal and the offsets zero, so Geometry then finds no
  // unprintable margin on any side. The sizes keep whole millimetres only: 21590 is stored as 215.
  p.horzRes = p.physicalWidth = resX;
  p.vertRes = p.physicalHeight = resY;
  p.physicalOffsetX = p.physicalOffsetY = 0;
  return true;
}

}  // namespace lentiva
