/*
 * Converts a scroll speed between its stored number and a step and delay, and moves it one notch
 * either way, clamping each result so that the packed number fits an int.
 */
#include "shell/view/scroll_speed.h"

#include <algorithm>

#include "core/settings.h"

namespace lentiva {

ScrollSpeed ClampScrollSpeed(ScrollSpeed s) {
  s.delay = std::clamp(s.delay, 0, 999);
  s.step = std::clamp(s.step, 1, 1'000'000);
  return s;
}

ScrollSpeed ParseScrollSpeed(const std::string& text, const char* fallback) {
  const int value = ParseInt(text.empty() ? std::string(fallback) : text);
  return ClampScrollSpeed({value / 1000, value % 1000});
}

std::string ScrollSpeedText(ScrollSpeed s) {
  s = ClampScrollSpeed(s);
  return std::to_string(s.step * 1000 + s.delay);
}

ScrollSpeed FasterScrollSpeed(ScrollSpeed s) {
  // Any delay below 5 is set to 4 here: 8/0 becomes 9/4, while 1/5 takes the other branch to 1/4.
  if (s.delay < 5) {
    s.delay = 4;
    ++s.step;
  } else {
    --s.delay;
    s.step = 1;
  }
  return ClampScrollSpeed(s);
}

ScrollSpeed SlowerScrollSpeed(ScrollSpeed s) {
  if (s.step < 2) {
    ++s.delay;
    s.step = 1;
  } else {
    s.delay = 4;
    --s.step;
  }
  return ClampScrollSpeed(s);
}

}  // namespace lentiva
