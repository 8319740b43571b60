/*
 * Hands out one table of Qt Network calls, loading its module on the first use and keeping the
 * pointer in a static for later callers. The outcome of a load is recorded beside it for
 * NetworkLoadOutcome(). While a ScopedNetworkLibrary lives, its table and outcome answer instead
 * and no load is tried.
 */
#include "shell/system/network_library.h"

#include <atomic>
#include <mutex>

#include "platform/program_module.h"

namespace lentiva {
namespace {

std::atomic<bool> replaced{false};
std::atomic<const NetworkLibrary*> replacement{nullptr};
std::atomic<platform::ModuleResult> replacementOutcome{platform::ModuleResult::Failed};
std::atomic<platform::ModuleResult> lastOutcome{platform::ModuleResult::Failed};

}  // namespace

const NetworkLibrary* Network() {
  if (replaced.load()) return replacement.load();
  // A load that failed is tried again with the next use: memory that ran out
  // while the module was mapped may be there now.
  static std::atomic<const NetworkLibrary*> library{nullptr};
  static std::mutex loading;
  if (const NetworkLibrary* loaded = library.load()) return loaded;
  std::lock_guard<std::mutex> lock(loading);
  // Checked again under the lock, since another thread may have loaded the table while this one
  // waited.
  if (!library.load()) {
    platform::ModuleResult outcome = platform::ModuleResult::Failed;
    library.store(platform::LoadProgramModuleTable<NetworkLibrary>(LENTIVA_NETWORK_MODULE_NAME,
                                                                   kNetworkLibrarySymbol, &outcome));
    lastOutcome.store(library.load() ? platform::ModuleResult::Ok : outcome);
  }
  return library.load();
}

platform::ModuleResult NetworkLoadOutcome() {
  if (replaced.load()) return replacement.load() ? platform::ModuleResult::Ok : replacementOutcome.load();
  return lastOutcome.load();
}

ScopedNetworkLibrary::ScopedNetworkLibrary(const NetworkLibrary* table, platform::ModuleResult outcome) {
  replacementOutcome.store(outcome);
  replacement.store(table);
  // Raised last, so that a thread that sees it set also finds the outcome and the table in place.
  replaced.store(true);
}

ScopedNetworkLibrary::~ScopedNetworkLibrary() {
  replaced.store(false);
  replacement.store(nullptr);
}

}  // namespace lentiva
