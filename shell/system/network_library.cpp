#include "shell/system/network_library.h"

#include "platform/program_module.h"

namespace lentiva {

const NetworkLibrary* Network() {
  static const NetworkLibrary* const library = platform::LoadProgramModuleTable<NetworkLibrary>(
      LENTIVA_NETWORK_MODULE_NAME, LENTIVA_NETWORK_MODULE_BUILT, kNetworkLibrarySymbol);
  return library;
}

}  // namespace lentiva
