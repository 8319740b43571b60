#include "platform/program_module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace lentiva::platform {

void* LoadProgramModule(const std::string& name, const std::string& builtPath, const char* symbol) {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  for (const std::string& place : {error ? std::string() : (program.parent_path() / name).string(), builtPath}) {
    if (place.empty()) continue;
    void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) continue;
    if (void* entry = dlsym(module, symbol)) return entry;
    dlclose(module);
  }
  return nullptr;
}

}  // namespace lentiva::platform
