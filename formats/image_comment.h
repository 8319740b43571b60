// The comment of the image read last (JPEG COM segment, GIF comment, PNG
// text), which the slot loaders and writers take over. It is part of the
// calling thread's codec state, so that the batch worker and the thumbnail
// thread do not overwrite the comment the user interface has just read, and a
// ScopedCodecState keeps it across incidental reads.
#pragma once

#include <string>

#include "formats/codec_state.h"

namespace lentiva {

inline std::string& imageComment() { return codecState().imageComment; }

}  // namespace lentiva
