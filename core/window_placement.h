// Placing a window in the middle of the screen, kept inside it.
#pragma once

namespace lentiva {

struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The top-left corner that centres a window of `window`'s size on a screen of
// screenWidth x screenHeight: a right edge beyond the width minus 60 moves it
// left until it is there, a negative left edge becomes 0; the same vertically.
void CenteredWindowOrigin(const WindowRect& window, int screenWidth, int screenHeight, int& x, int& y);

}  // namespace lentiva
