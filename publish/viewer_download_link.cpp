/*
 * Checks the configured download address and wraps the foot-of-page picture in a link only when
 * that address passes.
 */
#include "publish/viewer_download_link.h"

#include <strings.h>

#include "core/settings.h"
#include "formats/temp_page.h"

namespace lentiva {

std::string ViewerDownloadAddress(const std::string& setting) {
  if (setting.size() > 2000) return {};
  const bool web = strncasecmp(setting.c_str(), "https://", 8) == 0 || strncasecmp(setting.c_str(), "http://", 7) == 0;
  if (!web) return {};
  const size_t host = setting.find("://") + 3;
  if (host >= setting.size()) return {};
  // Unsigned, so that UTF-8 bytes from 0x80 up do not compare as negative and get refused.
  for (unsigned char c : setting)
    if (c <= ' ' || c == 0x7F) return {};
  return setting;
}

std::string ViewerDownloadPicture() {
  static const char kPicture[] = "<IMG src=\"download.png\" border=\"0\" alt=\"Visionneuse Lentiva\">";
  std::string setting;
  ReadSettingString("ViewerDownloadUrl", setting);
  const std::string address = ViewerDownloadAddress(setting);
  if (address.empty()) return kPicture;
  // The check lets quotes and ampersands through; escaping keeps them inside the HREF value.
  return "<A href=\"" + EscapeHtmlAttribute(address) + "\">" + kPicture + "</A>";
}

}  // namespace lentiva
