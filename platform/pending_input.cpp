/*
 * Keeps one shared input probe under a mutex and asks it on request.
 */
#include "platform/pending_input.h"

#include <mutex>

namespace lentiva::platform {
namespace {

std::mutex probeMutex;
PendingInputProbe& InputProbe() {
  static PendingInputProbe probe;
  return probe;
}

}  // namespace

void SetReductionInputProbe(PendingInputProbe probe) {
  std::lock_guard<std::mutex> lock(probeMutex);
  InputProbe() = std::move(probe);
}

bool ReductionInputPending(WindowRef window) {
  PendingInputProbe probe;
  {
    std::lock_guard<std::mutex> lock(probeMutex);
    probe = InputProbe();
  }
  // The copy is called after unlocking, so a probe may install another without deadlock.
  return probe && probe(window);
}

}  // namespace lentiva::platform
