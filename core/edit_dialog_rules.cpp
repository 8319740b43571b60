/*
 * Holds the arithmetic behind the edit dialogs as functions of their arguments, without widgets or
 * stored state.
 */
#include "core/edit_dialog_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "core/decoration_settings.h"

namespace lentiva {

void TrimSizeOk(int& width, int& height) {
  // Only when both sides are unusable does the default size apply; 0 x 300 becomes 1 x 300.
  if (width <= 0 && height <= 0) {
    width = 640;
    height = 480;
    return;
  }
  if (width <= 0) width = 1;
  if (height <= 0) height = 1;
}

// The product is taken in 64 bits to avoid overflow, then truncated: width 100 of 640 x 480 gives
// 75.
int ResizeCoupledHeight(int width, int ow, int oh) { return ow <= 0 ? 0 : int(int64_t(width) * oh / ow); }
int ResizeCoupledWidth(int height, int ow, int oh) { return oh <= 0 ? 0 : int(int64_t(height) * ow / oh); }
int ClampSharpenStrength(int value) { return std::clamp(value, kSharpenAmount.low, kSharpenAmount.high); }
int ClampEdgeThreshold(int value) { return std::clamp(value, kEdgeThreshold.low, kEdgeThreshold.high); }
// Negative when the box is larger than the canvas.
int CentredBoxCorner(int canvasSide, int boxSide) { return (canvasSide - boxSide) / 2; }

std::string FloatWinValueText(int value, int unit) {
  const int64_t v = value;
  if (unit != 1) return std::to_string(v / 100);
  const int64_t a = std::llabs(v);
  char text[32];
  // The sign is written separately because -5 / 100 is 0 and would lose it; -5 gives "-0.05".
  std::snprintf(text, sizeof text, "%s%lld.%02lld", v < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return text;
}

int ReadFloatWinValue(const std::string& text) {
  const double v = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(v)) return 0;
  // The tiny nudge outward keeps 1.15 * 100, which falls just below 115, from truncating to 114;
  // the clamp keeps the cast within int.
  return int(std::clamp(std::trunc(v * 100.0 + (v >= 0 ? 1e-9 : -1e-9)), -2e9, 2e9));
}

int ScrollBarValue(EditScrollCode code, int value, int thumb, int min, int max) {
  switch (code) {
    case EditScrollCode::LineLeft: value -= 1; break;
    case EditScrollCode::LineRight: value += 1; break;
    case EditScrollCode::PageLeft: value -= 10; break;
    case EditScrollCode::PageRight: value += 10; break;
    case EditScrollCode::Thumb: value = thumb; break;
    case EditScrollCode::Left: value = min; break;
    case EditScrollCode::Right: value = max; break;
    case EditScrollCode::Other: break;
  }
  // Steps may overshoot the range and are pulled back here; min must not exceed max.
  return std::clamp(value, min, max);
}

}  // namespace lentiva
