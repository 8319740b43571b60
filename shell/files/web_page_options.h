// The options of the shown pair's web page, set in its save dialog and kept
// while the program runs: the viewer's start mode, its swap and menu button,
// its size, and whether the eyes are scaled to that width and sharpened
// before the picture is written. Headless; the Qt panel and the command use it.
#pragma once

#include <string>
#include <vector>

namespace lentiva {

struct WebPageOptions {
  int appletStartMode = 0;  // a display type of the viewer, 0..13
  int appletSwapEyes = 0;
  int appletHideMenuButton = 0;
  int appletWidth = 880, appletHeight = 660;
  int appletResizeImage = 1;
  int appletSharpen = 0;
  int appletSharpness = 20;  // 1 (low) to 50 (high)
};
WebPageOptions& webPageOptions();

inline constexpr int kWebPageStartModes = 14;
inline constexpr int kAppletSideLimit = 10000;
inline constexpr int kAppletSharpnessLimit = 50;

// The entries of the start-mode list: the viewer's first display types, in order.
std::vector<std::string> WebPageStartModeTexts();

// The options with every value in its range: switches 0 or 1, the start mode
// 0..13, the sides 1..10000, the sharpness 1..50.
WebPageOptions LimitedWebPageOptions(WebPageOptions options);

// The height of an eye of width x height scaled to `targetWidth` pixels wide,
// keeping its proportions (at least 1).
int ScaledEyeHeight(int width, int height, int targetWidth);

}  // namespace lentiva
