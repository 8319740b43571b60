#include "formats/codec_state.h"

#include <cstring>

namespace lentiva {

CodecState& codecState() {
  thread_local CodecState state;
  return state;
}

void SetImageComment(const char* text, size_t length) {
  if (length > kMaxImageCommentLength) length = kMaxImageCommentLength;
  const void* zero = length ? std::memchr(text, 0, length) : nullptr;
  if (zero) length = static_cast<size_t>(static_cast<const char*>(zero) - text);
  codecState().imageComment.assign(text, length);
}

}  // namespace lentiva
