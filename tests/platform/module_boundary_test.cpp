// What leaves a module's exported function is a result: every exception its
// work throws is caught there and named by its cause.
#include "platform/module_boundary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace lentiva::platform {
namespace {

TEST(ModuleBoundary, EveryExceptionBecomesAResult) {
  struct Case {
    const char* name;
    std::function<void()> work;
    ModuleResult result;
  } cases[] = {
      {"returns", [] {}, ModuleResult::Ok},
      {"bad_alloc", [] { throw std::bad_alloc(); }, ModuleResult::OutOfMemory},
      {"thread creation", [] { throw std::system_error(EAGAIN, std::generic_category(), "thread"); },
       ModuleResult::OutOfMemory},
      {"ENOMEM", [] { throw std::system_error(ENOMEM, std::generic_category()); }, ModuleResult::OutOfMemory},
      {"other system error", [] { throw std::system_error(EINVAL, std::generic_category()); }, ModuleResult::Failed},
      // The thread library's own word for a thread it could not make.
      {"runtime_error", [] { throw std::runtime_error("pthread_create has failed"); }, ModuleResult::Failed},
      {"not an exception class", [] { throw 42; }, ModuleResult::Failed},
  };
  for (const Case& c : cases) EXPECT_EQ(CatchAtModuleBoundary(c.work), c.result) << c.name;
}

}  // namespace
}  // namespace lentiva::platform
