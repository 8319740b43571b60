/*
 * Holds the single shared folder choice, built on the first call.
 */
#include "batch/batch_right_folder.h"

namespace lentiva {

BatchRightFolder& batchRightFolder() {
  static BatchRightFolder folder;
  return folder;
}

}  // namespace lentiva
