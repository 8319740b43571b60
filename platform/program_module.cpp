#include "platform/program_module.h"

#include <dlfcn.h>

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

void* LoadProgramModule(const std::string& name, const char* symbol) {
  const std::string folder = RunningProgramFolder();
  // A name with a folder part could reach out of the program's folder.
  if (folder.empty() || name.empty() || name.find('/') != std::string::npos) return nullptr;
  const std::string path = folder + "/" + name;
  void* module = LoadTrustedLibrary(path);
  if (!module) return nullptr;
  if (void* entry = dlsym(module, symbol)) return entry;
  UnloadTrustedLibrary(module);
  return nullptr;
}

}  // namespace lentiva::platform
