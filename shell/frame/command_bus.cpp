#include "shell/frame/command_bus.h"

#include <cstring>
#include "shell/state/shell_state.h"


namespace lentiva {
namespace {

// Commands that open a dialog, change or replace the pictures, save or print
// stop the slide show first. The page-flip setup keeps it running, and the
// loads that the slide show itself sends do not stop it.
bool StopsSlideShow(const CommandInfo& c) {
  if (c.id == 2050 || c.kind == CommandKind::Internal) return false;
  if (c.owner == CommandOwner::Open || c.owner == CommandOwner::Save || c.owner == CommandOwner::Edit) return true;
  return std::strstr(c.menuText, "...") != nullptr;
}

}  // namespace

void CommandBus::Send(int id, intptr_t param) {
  id &= 0xFFFF;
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
  if ((command->guards & kNeedsPair) && !(state_.leftLoaded && state_.rightLoaded)) return;
  if ((command->guards & kPairOnly) && state_.singleImageMode) return;
  if ((command->guards & kMouseTool) && state_.openGlWindowOpen) return;
  if (StopsSlideShow(*command)) shell().slideShowRunning = 0;

  if (auto it = handlers_.find(id); it != handlers_.end()) {
    it->second(id, param);
    return;
  }
  if (auto it = ownerHandlers_.find(command->owner); it != ownerHandlers_.end() && command->owner != CommandOwner::None)
    it->second(id, param);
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
  while (!queue_.empty()) {
    auto [id, param] = queue_.front();
    queue_.pop_front();
    Send(id, param);
    ++ran;
  }
  return ran;
}

}  // namespace lentiva
