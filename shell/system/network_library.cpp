#include "shell/system/network_library.h"

#include <atomic>

#include "platform/program_module.h"

namespace lentiva {
namespace {

std::atomic<bool> replaced{false};
std::atomic<const NetworkLibrary*> replacement{nullptr};

}  // namespace

const NetworkLibrary* Network() {
  if (replaced.load()) return replacement.load();
  static const NetworkLibrary* const library = platform::LoadProgramModuleTable<NetworkLibrary>(
      LENTIVA_NETWORK_MODULE_NAME, kNetworkLibrarySymbol);
  return library;
}

ScopedNetworkLibrary::ScopedNetworkLibrary(const NetworkLibrary* table) {
  replacement.store(table);
  replaced.store(true);
}

ScopedNetworkLibrary::~ScopedNetworkLibrary() {
  replaced.store(false);
  replacement.store(nullptr);
}

}  // namespace lentiva
