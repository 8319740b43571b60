/*
 * Hands out the table of image routines, loading the module behind it on first use and keeping the
 * pointer for later calls. A table set for tests takes precedence over both the load and the check
 * for the module's file. Lack of memory, whether met by the load or by a routine, is noted at the
 * point where its result is read.
 */
#include "stereo/vision_library.h"

#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <string>

#include "core/out_of_memory.h"
#include "platform/program_module.h"

namespace lentiva {
namespace {

std::atomic<bool> replaced{false};
std::atomic<const VisionLibrary*> replacement{nullptr};

}  // namespace

const VisionLibrary* Vision() {
  if (replaced.load()) return replacement.load();
  // A load that failed is tried again with the next use: memory that ran out
  // while the module's libraries were mapped may be there now.
  static std::atomic<const VisionLibrary*> library{nullptr};
  static std::mutex loading;
  if (const VisionLibrary* loaded = library.load()) return loaded;
  // Threads that waited here look at `library` again, so a load that just succeeded is not
  // repeated.
  std::lock_guard<std::mutex> lock(loading);
  if (!library.load()) {
    VisionResult outcome = VisionResult::Failed;
    library.store(
        platform::LoadProgramModuleTable<VisionLibrary>(LENTIVA_VISION_MODULE_NAME, kVisionLibrarySymbol, &outcome));
    if (outcome == VisionResult::OutOfMemory) NoteOutOfMemory();
  }
  return library.load();
}

bool VisionDone(VisionResult result) {
  if (result == VisionResult::OutOfMemory) NoteOutOfMemory();
  return result == VisionResult::Ok;
}

bool VisionModuleInstalled() {
  if (replaced.load()) return replacement.load() != nullptr;
  const std::string folder = platform::RunningProgramFolder();
  struct stat st;
  return !folder.empty() && stat((folder + "/" + LENTIVA_VISION_MODULE_NAME).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ScopedVisionLibrary::ScopedVisionLibrary(const VisionLibrary* table) {
  // The table is stored before the flag, so Vision() cannot see the flag and miss the table.
  replacement.store(table);
  replaced.store(true);
}

ScopedVisionLibrary::~ScopedVisionLibrary() {
  replaced.store(false);
  replacement.store(nullptr);
}

}  // namespace lentiva
