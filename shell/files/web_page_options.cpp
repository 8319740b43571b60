/*
 * Keeps the one shared set of page options, and supplies the start-mode texts, the range limits
 * and the height calculation that go with it.
 */
#include "shell/files/web_page_options.h"

#include <algorithm>
#include <cstdint>

#include "core/settings.h"

namespace lentiva {

WebPageOptions& webPageOptions() {
  static WebPageOptions options;
  return options;
}

std::vector<std::string> WebPageStartModeTexts() {
  // The viewer's display types are the texts 2445 onwards.
  std::vector<std::string> texts;
  for (int i = 0; i < kWebPageStartModes; ++i) texts.push_back(LoadResString(2445 + i));
  return texts;
}

WebPageOptions LimitedWebPageOptions(WebPageOptions o) {
  // Anything but 1 counts as off, so 2 or -1 becomes 0.
  const auto onOff = [](int& v) { v = v == 1 ? 1 : 0; };
  onOff(o.appletSwapEyes);
  onOff(o.appletHideMenuButton);
  onOff(o.appletResizeImage);
  onOff(o.appletSharpen);
  o.appletStartMode = std::clamp(o.appletStartMode, 0, kWebPageStartModes - 1);
  o.appletWidth = std::clamp(o.appletWidth, 1, kAppletSideLimit);
  o.appletHeight = std::clamp(o.appletHeight, 1, kAppletSideLimit);
  o.appletSharpness = std::clamp(o.appletSharpness, 1, kAppletSharpnessLimit);
  return o;
}

int ScaledEyeHeight(int width, int height, int targetWidth) {
  if (width <= 0 || height <= 0 || targetWidth <= 0) return 1;
  // Multiplies in 64 bits so that large sides don't overflow. 1600 x 1200 at width 880 gives 660;
  // 10000 x 1 gives 0, raised to 1.
  return int(std::max<int64_t>(1, int64_t(height) * targetWidth / width));
}

}  // namespace lentiva
