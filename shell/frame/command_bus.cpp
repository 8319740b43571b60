/*
 * Routes numbered commands to handlers, either at once through Send() or later through a queue
 * that DrainPosted() feeds back into Send(). Forwarding to the pane and the shift release come
 * before the lookup and guards, so they happen even for a command that is then refused.
 */
#include "shell/frame/command_bus.h"

#include "shell/state/shell_state.h"

namespace lentiva {

void CommandBus::Send(int id, intptr_t param) {
  id &= 0xFFFF;
  if (state_.viewToolState >= 1 && paneForwarder_) {
    paneForwarder_(id, param);
    // Other commands go on to be handled here as well.
    if (id == cmd::kEscape) return;
  }
  if (state_.shiftKeyDown == 1 && id != cmd::kCloneStroke) {
    if (shiftRelease_) shiftRelease_();
    state_.shiftKeyDown = 0;
  }
  const CommandInfo* command = FindCommand(id);
  if (!command) return;
  if ((command->guards & kNeedsPair) && !(state_.leftLoaded && state_.rightLoaded)) return;
  if ((command->guards & kPairOnly) && state_.singleImageMode) return;
  if ((command->guards & kMouseTool) && state_.openGlWindowOpen) return;
  if (command->guards & kStopsSlideShow) shell().slideShowRunning = 0;

  const Handler* found = nullptr;
  // A handler for the exact id wins over its owner's general one.
  if (auto it = handlers_.find(id); it != handlers_.end()) found = &it->second;
  else if (auto owned = ownerHandlers_.find(command->owner); owned != ownerHandlers_.end() && command->owner != CommandOwner::None)
    found = &owned->second;
  if (!found) return;
  // A copy: the handler may install another for its own id while it runs.
  const Handler handler = *found;
  ++running_;
  handler(id, param);
  // Once the outermost command is done, whatever it changed reaches the
  // windows that show the pair.
  if (--running_ == 0 && afterCommand_) afterCommand_(id);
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
  // Notifies only when the queue stops being empty; one drain takes all that follows.
  if (wasEmpty && postNotifier_) postNotifier_();
}

int CommandBus::DrainPosted() {
  int ran = 0;
  while (!queue_.empty()) {
    auto [id, param] = queue_.front();
    // Removed before sending, so a handler may post more, which this same loop then runs.
    queue_.pop_front();
    Send(id, param);
    ++ran;
  }
  return ran;
}

}  // namespace lentiva
