#include "platform/program_module.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/trusted_file.h"

namespace lentiva::platform {

std::string RunningProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return {};
  return program.parent_path().string();
}

bool LoadErrorIsOutOfMemory(const std::string& loaderError) {
  // The loader says a mapping failed without the system's error: the
  // module's own files passed the trust checks, so it is the address space
  // that ran out (a memory limit).
  for (const char* words : {"failed to map segment", "cannot map zero-fill pages", "cannot allocate memory",
                            "Cannot allocate memory", "out of memory"})
    if (loaderError.find(words) != std::string::npos) return true;
  return loaderError.find(std::strerror(ENOMEM)) != std::string::npos;
}

void* LoadProgramModule(const std::string& name, const char* symbol, ModuleResult* outcome) {
  if (outcome) *outcome = ModuleResult::Failed;
  const std::string folder = RunningProgramFolder();
  // A name with a folder part could reach out of the program's folder.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return nullptr;
  const std::string path = folder + "/" + name;
  dlerror();  // only this load's error is read below
  void* module = LoadTrustedLibrary(path);
  if (!module) {
    const char* error = dlerror();
    if (outcome && error && LoadErrorIsOutOfMemory(error)) *outcome = ModuleResult::OutOfMemory;
    return nullptr;
  }
  if (void* entry = dlsym(module, symbol)) {
    if (outcome) *outcome = ModuleResult::Ok;
    return entry;
  }
  UnloadTrustedLibrary(module);
  return nullptr;
}

}  // namespace lentiva::platform
