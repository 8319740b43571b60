#include "stereo/vision_library.h"

#include <atomic>

#include "platform/program_module.h"

namespace lentiva {
namespace {

std::atomic<bool> replaced{false};
std::atomic<const VisionLibrary*> replacement{nullptr};

}  // namespace

const VisionLibrary* Vision() {
  if (replaced.load()) return replacement.load();
  static const VisionLibrary* const library = platform::LoadProgramModuleTable<VisionLibrary>(
      LENTIVA_VISION_MODULE_NAME, kVisionLibrarySymbol);
  return library;
}

ScopedVisionLibrary::ScopedVisionLibrary(const VisionLibrary* table) {
  replacement.store(table);
  replaced.store(true);
}

ScopedVisionLibrary::~ScopedVisionLibrary() {
  replaced.store(false);
  replacement.store(nullptr);
}

}  // namespace lentiva
