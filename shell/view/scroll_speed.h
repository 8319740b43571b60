// The packed speed of the automatic scrolls ("nScSpeed", "nScSpeed1"):
// step x 1000 + delay. The step is at least 1 so that a scroll always moves,
// and the delay stays 0..999 so that it never spills into the step.
#pragma once

#include <string>

namespace lentiva {

struct ScrollSpeed {
  int step = 8;
  int delay = 0;
};

ScrollSpeed ClampScrollSpeed(ScrollSpeed speed);
// The speed of a stored value; `fallback` when the text is empty.
ScrollSpeed ParseScrollSpeed(const std::string& text, const char* fallback);
std::string ScrollSpeedText(ScrollSpeed speed);

// The keys of the view's and the OpenGL window's scroll ("nScSpeed"): faster
// raises the step once the delay is down to 4 (each turn waits delay x delay
// ms), slower lowers the step back to 1 before it lengthens the delay.
ScrollSpeed FasterScrollSpeed(ScrollSpeed speed);
ScrollSpeed SlowerScrollSpeed(ScrollSpeed speed);

}  // namespace lentiva
