/*
 * Centres a window by its size; the clamps to 0 come last, so an oversized window starts at 0 and
 * overhangs right and bottom.
 */
#include "core/window_placement.h"

namespace lentiva {

void CenteredWindowOrigin(const WindowRect& window, int screenWidth, int screenHeight, int& x, int& y) {
  const int w = window.right - window.left, h = window.bottom - window.top;
  x = (screenWidth - w) / 2;
  y = (screenHeight - h) / 2;
  if (x + w > screenWidth - 60) x = screenWidth - 60 - w;
  if (x < 0) x = 0;
  if (y + h > screenHeight - 60) y = screenHeight - 60 - h;
  if (y < 0) y = 0;
}

}  // namespace lentiva
