// The arithmetic of the edit parameter dialogs, apart from their widgets:
// what OK stores, the couplings between edits, the spin ranges and the scroll
// bar steps.
#pragma once

#include <string>

namespace lentiva {

// Spin ranges of the dialogs' number edits.
struct SpinRange {
  int min = 0;
  int max = 0;
};
inline constexpr SpinRange kOffsetRange{-500, 500};
inline constexpr SpinRange kDepthRange{-100, 100};
inline constexpr SpinRange kZoneRange{0, 500};
inline constexpr SpinRange kShadowRange{-50, 50};
inline constexpr SpinRange kFuzzyWidthRange{0, 500};
inline constexpr SpinRange kFuzzyGradientRange{0, 100};
inline constexpr SpinRange kFuzzyCornerRange{0, 500};
inline constexpr SpinRange kBorderWidthRange{0, 100};

// TRIMSIZE OK: both 0 give 640 x 480, one 0 alone gives 1.
void TrimSizeOk(int& width, int& height);
// RESIZE with the aspect kept: the other side from the common area's aspect
// (integer division; 0 for an empty area).
int ResizeCoupledHeight(int width, int overlapWidth, int overlapHeight);
int ResizeCoupledWidth(int height, int overlapWidth, int overlapHeight);
// SHAPEN and EDGEDT OK.
int ClampSharpenStrength(int value);
int ClampEdgeThreshold(int value);
// FORMAT "Centrage H." / "Centrage V.": the box corner that centres the box.
int CentredBoxCorner(int canvasSide, int boxSide);

// FLOATWIN: a stored value (x 100) as the edit shows it in the unit
// ("%d.%02d" in percent, whole pixels otherwise; negative values keep their
// sign), and the edit's text back (a decimal number x 100, truncated).
std::string FloatWinValueText(int value, int unit);
int ReadFloatWinValue(const std::string& text);

// Scroll bar requests of the modeless dialogs.
enum class EditScrollCode { LineLeft, LineRight, PageLeft, PageRight, Thumb, Left, Right, Other };
// The new value for a request, held to min..max.
int ScrollBarValue(EditScrollCode code, int value, int thumb, int min, int max);

}  // namespace lentiva
