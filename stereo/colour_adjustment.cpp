/*
 * Holds the shared colour state and gives each slider its range and label text. Sliders come in
 * left and right pairs, so index / 2 picks the rule for both eyes.
 */
#include "stereo/colour_adjustment.h"

#include <cstdio>

#include "core/settings.h"

namespace lentiva {

ColourAdjustmentState& colourAdjustment() {
  static ColourAdjustmentState state;
  return state;
}

ColourSliderRule ColourSlider(int index) {
  switch (index / 2) {
    case 0: return {1, 500, 100, 0};
    // Positions 1..360 less the offset 180 give the values -179..180, with position 180 as the
    // neutral 0.
    case 1: return {1, 360, 180, 180};
    default: return {1, 510, 255, 255};
  }
}

std::string ColourSliderLabel(int index, int position) {
  char text[32];
  if (index / 2 == 0)
    std::snprintf(text, sizeof text, "%d.%02d", position / 100, position % 100);
  else
    std::snprintf(text, sizeof text, "%d", position - ColourSlider(index).offset);
  return text;
}

std::string ColourEyeLabel(int gamma, int meanLuminance) {
  // The table's text has three numbers: gamma / 100, gamma mod 100, the mean.
  const std::string format = LoadResString(2604);
  std::string out;
  const int numbers[3] = {gamma / 100, gamma % 100, meanLuminance};
  int n = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // The text is expanded by hand, so a placeholder beyond the three numbers is copied as it
    // stands. With gamma 105 the first two numbers print as 1 and 05.
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format.compare(i, 4, "%02d") == 0 && n < 3) {
        char two[16];
        std::snprintf(two, sizeof two, "%02d", numbers[n++]);
        out += two, i += 3;
        continue;
      }
      if (format[i + 1] == 'd' && n < 3) {
        out += std::to_string(numbers[n++]), ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace lentiva
