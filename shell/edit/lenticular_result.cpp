/*
 * Keeps one image slot for the whole program, null until filled.
 */
#include "shell/edit/lenticular_result.h"

namespace lentiva {

DibPtr& lenticularImage() {
  static DibPtr image;
  return image;
}

}  // namespace lentiva
