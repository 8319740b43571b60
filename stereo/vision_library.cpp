#include "stereo/vision_library.h"

#include "platform/program_module.h"

namespace lentiva {

const VisionLibrary* Vision() {
  static const VisionLibrary* const library = platform::LoadProgramModuleTable<VisionLibrary>(
      LENTIVA_VISION_MODULE_NAME, kVisionLibrarySymbol);
  return library;
}

}  // namespace lentiva
