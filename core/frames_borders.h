// Frames around images: the three-colour floating-window frame whose opening
// is shifted sideways (the left and right eye's frames make a stereo window),
// the outer, middle and inner borders around a single picture, the halves of
// a side-by-side or above/below pair or the three panels of a left-right-left
// image, and the text forms of their settings.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

enum FloatWindowUnit : int { Pixels = 0, PercentOfWidth = 1 };
enum BorderLayout : int { BorderSideBySide = 0, BorderAboveBelow = 1, BorderSingle = 2, BorderSideBySideAlt = 10 };

// A new 24-bit image (|shift| + 2T + W) x (2T + H), T the three frame widths,
// with the picture shifted `shift` pixels right in the opening when shift > 0.
// Sets floatWindowOffsetPixels.
DibPtr AddFloatingWindowFrame(WindowRef window, const PackedDib* image, int shift);
// Borders with the "save" widths around the picture or the halves that
// `layout` names (0 and 10 side by side, 1 above/below, from 2 a single
// picture; below 0 nothing).
DibPtr AddBorder(WindowRef window, const PackedDib* image, int layout);
// Borders around three equal panels side by side; the third shows the first.
DibPtr AddTripleBorder(WindowRef window, const PackedDib* image);

// Fills the rectangle left..right-1 x top..bottom-1 (rows from the top) of a
// 24-bit canvas, clipped; rounded: corners cut by an ellipse of
// cornerWidth x cornerHeight. Colour with red in the low byte.
void FillDibRect(PackedDib* canvas, int left, int top, int right, int bottom, uint32_t colour, int cornerWidth = 0,
                 int cornerHeight = 0);

// "Flwin": the nine values, each followed by a tab; "border": the eighteen.
// Parsing splits at runs of tabs and blanks; a missing value keeps its field.
std::string FormatFloatWindowSetting();
void ParseFloatWindowSetting(const std::string& text);
std::string FormatBorderSetting();
void ParseBorderSetting(const std::string& text);

}  // namespace lentiva
