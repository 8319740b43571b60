#include "shell/base/command_bus.h"

#include <new>

#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

CommandFailure FailureOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return CommandFailure::OutOfMemory;
  } catch (...) {
    return CommandFailure::Error;
  }
}

}  // namespace

std::string CommandFailureText(CommandFailure failure) {
  return failure == CommandFailure::OutOfMemory ? "Mémoire insuffisante : la commande n'a pas abouti."
                                                : "Erreur inattendue : la commande n'a pas abouti.";
}

void CommandBus::Send(int id, intptr_t param) {
  id &= 0xFFFF;
  // The pair is another thread's until its work is done.
  if (pairWork_ > 0) return;
  if (state_.viewToolState >= 1 && paneForwarder_) {
    paneForwarder_(id, param);
    if (id == cmd::kEscape) return;
  }
  if (state_.shiftKeyDown == 1 && id != cmd::kCloneStroke) {
    if (shiftRelease_) shiftRelease_();
    state_.shiftKeyDown = 0;
  }
  const CommandInfo* command = FindCommand(id);
  if (!command) return;
  if (beforeGuards_) beforeGuards_(id);
  if ((command->guards & kNeedsPair) && !(state_.leftLoaded && state_.rightLoaded)) return;
  if ((command->guards & kPairOnly) && state_.singleImageMode) return;
  if ((command->guards & kMouseTool) && state_.openGlWindowOpen) return;
  if (command->guards & kStopsSlideShow) shell().slideShowRunning = 0;

  const Handler* found = nullptr;
  if (auto it = handlers_.find(id); it != handlers_.end()) found = &it->second;
  else if (auto owned = ownerHandlers_.find(command->owner); owned != ownerHandlers_.end() && command->owner != CommandOwner::None)
    found = &owned->second;
  if (!found) return;
  // A copy: the handler may install another for its own id while it runs.
  const Handler handler = *found;
  ++running_;
  RunHandler(handler, id, param);
  // Once the outermost command is done, whatever it changed reaches the
  // windows that show the pair.
  if (--running_ == 0 && afterCommand_) {
    try {
      afterCommand_(id);
    } catch (...) {
      Report(id, FailureOfCurrentException());
    }
  }
}

void CommandBus::RunHandler(const Handler& handler, int id, intptr_t param) {
  // Each level catches for itself: a command sent from a dialog's or a
  // worker's wait runs inside the event loop, which no exception may cross.
  std::function<void()> putBack;
  try {
    if (checkpoint_) putBack = checkpoint_();
    handler(id, param);
    return;
  } catch (...) {
    const CommandFailure failure = FailureOfCurrentException();
    if (putBack) {
      // Putting back only moves what the command took.
      try {
        putBack();
      } catch (...) {
      }
    }
    Report(id, failure);
  }
}

void CommandBus::Report(int id, CommandFailure failure) {
  // Saying it may find no memory either: the command stays failed in silence
  // rather than ending the program.
  try {
    if (failureReport_) failureReport_(id, failure);
  } catch (...) {
  }
}

void CommandBus::EndPairWork() {
  // What was posted meanwhile runs now, in order.
  if (--pairWork_ == 0 && !queue_.empty() && postNotifier_) postNotifier_();
}

bool CommandBus::HasHandler(int id) const {
  const CommandInfo* command = FindCommand(id & 0xFFFF);
  if (!command) return false;
  return handlers_.count(command->id) != 0 ||
         (command->owner != CommandOwner::None && ownerHandlers_.count(command->owner) != 0);
}

void CommandBus::Post(int id, intptr_t param) {
  bool wasEmpty = queue_.empty();
  queue_.emplace_back(id, param);
  if (wasEmpty && postNotifier_) postNotifier_();
}

int CommandBus::DrainPosted() {
  int ran = 0;
  while (!queue_.empty() && pairWork_ == 0) {
    auto [id, param] = queue_.front();
    queue_.pop_front();
    Send(id, param);
    ++ran;
  }
  return ran;
}

}  // namespace lentiva
