#include "shell/system/network_library.h"

#include "platform/program_module.h"

namespace lentiva {

const NetworkLibrary* Network() {
  static const NetworkLibrary* const library = platform::LoadProgramModuleTable<NetworkLibrary>(
      LENTIVA_NETWORK_MODULE_NAME, kNetworkLibrarySymbol);
  return library;
}

}  // namespace lentiva
