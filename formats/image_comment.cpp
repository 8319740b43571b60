#include "formats/image_comment.h"

namespace lentiva {

std::string& imageComment() {
  thread_local std::string comment;
  return comment;
}

}  // namespace lentiva
