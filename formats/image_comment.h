// The comment of the image read last (JPEG COM segment, GIF comment, PNG
// text). Readers leave it for the slot loaders and writers; it is kept per
// thread so that the batch worker and the thumbnail thread do not overwrite
// the comment the user interface has just read.
#pragma once

#include <string>

namespace lentiva {

// At most 255 characters.
inline constexpr size_t kImageCommentMax = 255;

std::string& imageComment();

}  // namespace lentiva
