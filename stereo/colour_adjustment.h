// The per-eye colour values of the colour adjustment (gamma, hue,
// saturation, lightness, range) and the rules of its eight sliders.
#pragma once

#include <string>

namespace lentiva {

struct ColourAdjustmentState {
  int colorDialogVariant = 0;   // 0 COLOR (previews), 1 COLORS (live on the pair)
  int colorPreviewApplied = 0;  // a 2216 pushed the undo step since the command began
  // gamma x 100, hue, saturation, lightness, range (0 master .. 6 magenta)
  int colorAdjustLeft[5] = {100, 0, 0, 0, 0};
  int colorAdjustRight[5] = {100, 0, 0, 0, 0};
  int* Eye(bool right) { return right ? colorAdjustRight : colorAdjustLeft; }
};
ColourAdjustmentState& colourAdjustment();

// Slider i (0..7): even left, odd right; 0/1 gamma, 2/3 hue, 4/5 saturation,
// 6/7 lightness. Each is held to its own range, which starts at 1.
struct ColourSliderRule {
  int minimum, maximum, neutral, offset;  // value = position - offset
};
ColourSliderRule ColourSlider(int index);
// "1.00" for the gammas, the signed value for the others.
std::string ColourSliderLabel(int index, int position);
// "Gamma=%d.%02d Densité moyenne=%d".
std::string ColourEyeLabel(int gamma, int meanLuminance);

}  // namespace lentiva
