// Frames around images: the three-colour floating-window frame whose opening
// is shifted sideways (the left and right eye's frames make a stereo window),
// the outer, middle and inner borders around a single picture, the halves of
// a side-by-side or above/below pair or the three panels of a left-right-left
// image, and the text forms of their settings.
#pragma once

#include <cstdint>
#include <string>

#include "core/edit_dialog_rules.h"
#include "core/fuzzy_border.h"
#include "core/packed_dib.h"
#include "core/status.h"
#include "core/stored_values.h"

namespace lentiva {

enum FloatWindowUnit : int { Pixels = 0, PercentOfWidth = 1 };
enum BorderLayout : int { BorderSideBySide = 0, BorderAboveBelow = 1, BorderSingle = 2, BorderSideBySideAlt = 10 };

// The floating-window frame ("Flwin"): widths and the default offset x 100,
// in pixels or in hundredths of a percent of the width; colours with red in
// the low byte.
struct FloatWindowStyle {
  int floatWindowUnit = PercentOfWidth;
  int floatWindowRounded = 1;
  int floatWindowOuter = 100;
  int floatWindowMiddle = 200;
  int floatWindowInner = 100;
  int floatWindowOffset = 100;
  uint32_t floatWindowOuterColor = 0xFFFFFF;
  uint32_t floatWindowMiddleColor = 0x808080;
  uint32_t floatWindowInnerColor = 0xFFFFFF;
};

// The frame's stored values in the order of the "Flwin" record.
inline constexpr StoredField<FloatWindowStyle> kFloatWindowFields[] = {
    {{"floatWindowUnit", PercentOfWidth}, &FloatWindowStyle::floatWindowUnit},
    {{"floatWindowRounded", 1}, &FloatWindowStyle::floatWindowRounded},
    {{"floatWindowOuter", 100}, &FloatWindowStyle::floatWindowOuter},
    {{"floatWindowMiddle", 200}, &FloatWindowStyle::floatWindowMiddle},
    {{"floatWindowInner", 100}, &FloatWindowStyle::floatWindowInner},
    {{"floatWindowOffset", 100}, &FloatWindowStyle::floatWindowOffset},
    {{"floatWindowOuterColor", 0xFFFFFF}, nullptr, &FloatWindowStyle::floatWindowOuterColor},
    {{"floatWindowMiddleColor", 0x808080}, nullptr, &FloatWindowStyle::floatWindowMiddleColor},
    {{"floatWindowInnerColor", 0xFFFFFF}, nullptr, &FloatWindowStyle::floatWindowInnerColor},
};

// The borders ("border" with the soft border's values): the widths shown on
// the screen and those printed and saved, the colours (red in the low byte),
// the background of canvases and the strip between the halves of a pair.
struct BorderStyle {
  int ShowBorder = 0;
  int BorderMiddleRoundCorners = 1;
  int BorderOuterDisplay = 2;
  int BorderMiddleDisplay = 10;
  int BorderInnerDisplay = 2;
  int BorderOuterSave = 4;
  int BorderMiddleSave = 20;
  int BorderInnerSave = 4;
  uint32_t BorderOuterColor = 0xFFFFFF;
  uint32_t BorderMiddleColor = 0;
  uint32_t BorderInnerColor = 0xFFFFFF;
  uint32_t BorderBackground = 0;
  int BorderLRSpace = 0;
  uint32_t BorderLRSpaceColor = 0;
};

// The borders' stored values in the order of the "border" record, which has
// the soft border's four after the background; the batch settings file
// stores them under these keys. The widths and the space between the halves
// are pixels, so that the sums a border makes of them stay within a side;
// the widths on the screen, which the view's margin is made of, are those
// the border dialog takes.
inline constexpr StoredField<BorderStyle> kBorderFields[] = {
    {{"ShowBorder", 0, 0, 1}, &BorderStyle::ShowBorder},
    // Rounded when 1, any other value square.
    {{"BorderMiddleRoundCorners", 1, 0, 1, 0}, &BorderStyle::BorderMiddleRoundCorners},
    {{"BorderOuterDisplay", 2, kBorderWidthRange.min, kBorderWidthRange.max}, &BorderStyle::BorderOuterDisplay},
    {{"BorderMiddleDisplay", 10, kBorderWidthRange.min, kBorderWidthRange.max}, &BorderStyle::BorderMiddleDisplay},
    {{"BorderInnerDisplay", 2, kBorderWidthRange.min, kBorderWidthRange.max}, &BorderStyle::BorderInnerDisplay},
    {{"BorderOuterSave", 4, 0, kMaxDibSide}, &BorderStyle::BorderOuterSave},
    {{"BorderMiddleSave", 20, 0, kMaxDibSide}, &BorderStyle::BorderMiddleSave},
    {{"BorderInnerSave", 4, 0, kMaxDibSide}, &BorderStyle::BorderInnerSave},
    {{"BorderOuterColor", 0xFFFFFF}, nullptr, &BorderStyle::BorderOuterColor},
    {{"BorderMiddleColor", 0}, nullptr, &BorderStyle::BorderMiddleColor},
    {{"BorderInnerColor", 0xFFFFFF}, nullptr, &BorderStyle::BorderInnerColor},
    {{"BorderBackground", 0}, nullptr, &BorderStyle::BorderBackground},
    {{"BorderLRSpace", 0, 0, kMaxDibSide}, &BorderStyle::BorderLRSpace},
    {{"BorderLRSpaceColor", 0}, nullptr, &BorderStyle::BorderLRSpaceColor},
};

// A new 24-bit image (|shift| + 2T + W) x (2T + H), T the three frame widths,
// with the picture shifted `shift` pixels right in the opening when shift > 0.
// `offsetPixels`, when given, receives the default offset in pixels for this
// image's width.
DibPtr AddFloatingWindowFrame(const PackedDib* image, int shift, const FloatWindowStyle& style,
                              int* offsetPixels = nullptr);
// Borders with the "save" widths around the picture or the halves that
// `layout` names (0 and 10 side by side, 1 above/below, from 2 a single
// picture; below 0 nothing). A part that cannot be cut out is reported to `sink`.
DibPtr AddBorder(StatusSink& sink, const PackedDib* image, int layout, const BorderStyle& style);
// Borders around three equal panels side by side; the third shows the first.
DibPtr AddTripleBorder(StatusSink& sink, const PackedDib* image, const BorderStyle& style);

// Fills the rectangle left..right-1 x top..bottom-1 (rows from the top) of a
// 24-bit canvas, clipped; rounded: corners cut by an ellipse of
// cornerWidth x cornerHeight. Colour with red in the low byte.
void FillDibRect(PackedDib* canvas, int left, int top, int right, int bottom, uint32_t colour, int cornerWidth = 0,
                 int cornerHeight = 0);

// "Flwin": the nine values, each followed by a tab; "border": the eighteen of
// the borders and the soft border. Parsing splits at runs of tabs and blanks;
// a missing value keeps its field, a number is held to its table's rule (a
// colour may be written signed or unsigned; one that is neither keeps its
// field).
std::string FormatFloatWindowSetting(const FloatWindowStyle& style);
void ParseFloatWindowSetting(const std::string& text, FloatWindowStyle& style);
std::string FormatBorderSetting(const BorderStyle& border, const FuzzyBorderStyle& fuzzy);
void ParseBorderSetting(const std::string& text, BorderStyle& border, FuzzyBorderStyle& fuzzy);

}  // namespace lentiva
