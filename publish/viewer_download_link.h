// The viewer's picture at the foot of the exported pages, linked to the
// address of the setting ViewerDownloadUrl when it names a web page, and the
// picture alone otherwise (no published page points at a dead address).
#pragma once

#include <string>

namespace lentiva {

// The address as it will be linked: an http or https address without
// blanks or control characters, at most 2,000 bytes; "" for anything else.
std::string ViewerDownloadAddress(const std::string& setting);
// The page's HTML for the picture, from the setting's current value.
std::string ViewerDownloadPicture();

}  // namespace lentiva
