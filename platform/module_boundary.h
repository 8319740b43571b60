// What a call into one of the program's modules gives back. An exception
// must not leave a module: it would unwind through another library's frames,
// or end the program where it reaches a thread that a library made. Each
// exported function of a module runs its work through CatchAtModuleBoundary
// and hands the outcome to the caller as a value.
#pragma once

#include <new>
#include <system_error>

namespace lentiva::platform {

enum class ModuleResult : int {
  Ok = 0,
  OutOfMemory = 1,  // an allocation failed, or a thread could not be had for lack of memory
  Failed = 2,       // any other exception
};

// Runs `work` and says how it ended; nothing it throws goes further.
template <typename Work>
ModuleResult CatchAtModuleBoundary(Work&& work) noexcept {
  try {
    work();
    return ModuleResult::Ok;
  } catch (const std::bad_alloc&) {
    return ModuleResult::OutOfMemory;
  } catch (const std::system_error& e) {
    // A thread that cannot be created gives EAGAIN: its stack could not be mapped.
    const std::error_code code = e.code();
    return code == std::errc::resource_unavailable_try_again || code == std::errc::not_enough_memory
               ? ModuleResult::OutOfMemory
               : ModuleResult::Failed;
  } catch (...) {
    return ModuleResult::Failed;
  }
}

}  // namespace lentiva::platform
