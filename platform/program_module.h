// Modules of the program that are loaded with their first use rather than at
// start (each keeps a heavy library out of the program's own start): a module
// is looked for beside the program file, as installed, then where the build
// made it.
#pragma once

#include <string>

namespace lentiva::platform {

// Loads the module `name` (from the program's folder, else from `builtPath`)
// and returns its entry point `symbol`; null when neither place gives it. A
// loaded module stays for the rest of the run. Safe to call from any thread.
void* LoadProgramModule(const std::string& name, const std::string& builtPath, const char* symbol);

// The table of calls a module gives through its entry point `symbol` (a
// function without arguments returning the table); null when not loaded.
template <typename Table>
const Table* LoadProgramModuleTable(const std::string& name, const std::string& builtPath, const char* symbol) {
  auto entry = reinterpret_cast<const Table* (*)()>(LoadProgramModule(name, builtPath, symbol));
  return entry ? entry() : nullptr;
}

}  // namespace lentiva::platform
