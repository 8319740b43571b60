// Modules of the program that are loaded with their first use rather than at
// start (each keeps a heavy library out of the program's own start). A module
// is taken only from the program file's own folder, where it is installed
// beside the program, and only as LoadTrustedLibrary takes it; without it
// the part it brings is missing.
#pragma once

#include <string>

#include "platform/module_boundary.h"

namespace lentiva::platform {

// The folder of the running program file, without final "/"; empty when it
// cannot be known.
std::string RunningProgramFolder();

// Loads the module `name` from the program's folder and returns its entry
// point `symbol`; null when the module is not there, is refused, does not
// load or lacks the symbol. A loaded module stays for the rest of the run.
// Safe to call from any thread. `outcome`, when given, says how the load
// ended: Ok, OutOfMemory when the memory ran out while the module was mapped,
// Failed otherwise (not there, refused, no such symbol).
void* LoadProgramModule(const std::string& name, const char* symbol, ModuleResult* outcome = nullptr);

// The table of calls a module gives through its entry point `symbol` (a
// function without arguments returning the table); null when not loaded.
template <typename Table>
const Table* LoadProgramModuleTable(const std::string& name, const char* symbol, ModuleResult* outcome = nullptr) {
  auto entry = reinterpret_cast<const Table* (*)()>(LoadProgramModule(name, symbol, outcome));
  return entry ? entry() : nullptr;
}

// Whether the dynamic loader's error text says that memory ran out: a segment
// or its zero-filled pages could not be mapped, or an allocation failed.
bool LoadErrorIsOutOfMemory(const std::string& loaderError);

}  // namespace lentiva::platform
