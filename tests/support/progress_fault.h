// Memory that runs out in the middle of an operation: while one lives, the
// first progress report of the user-interface thread's operations throws
// std::bad_alloc, as an allocation at that point of the work would.
#pragma once

#include <new>

#include "platform/progress_sink.h"

namespace lentiva::test {

class ProgressFault : public platform::ProgressSink {
 public:
  ProgressFault() : previous_(platform::SetProgressSink(this)) {}
  ~ProgressFault() override { platform::SetProgressSink(previous_); }
  ProgressFault(const ProgressFault&) = delete;
  ProgressFault& operator=(const ProgressFault&) = delete;
  void StatusBarProgress(platform::WindowRef, int) override { Fail(); }
  void DialogProgress(platform::WindowRef, const std::string&, int) override { Fail(); }
  void TitleProgress(platform::WindowRef, const std::string&) override { Fail(); }
  int raised = 0;

 private:
  void Fail() {
    ++raised;
    throw std::bad_alloc();
  }
  platform::ProgressSink* previous_;
};

}  // namespace lentiva::test
