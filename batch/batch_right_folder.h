// Where the right images of separate pairs come from: a folder of their own
// (`RightImageFolderOn`, `RightImageFolder`). Kept while the program runs, for
// the batch dialogs that pair left files with right ones; not a setting.
#pragma once

#include <string>

namespace lentiva {

struct BatchRightFolder {
  int RightImageFolderOn = 0;
  std::string RightImageFolder;
};
BatchRightFolder& batchRightFolder();

}  // namespace lentiva
