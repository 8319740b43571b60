#include "shell/frame/command_failure.h"

#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/state/pair_records.h"
#include "shell/base/command_bus.h"
#include "shell/base/frame_state.h"
#include "shell/base/ui_port.h"
#include "shell/base/undo_push.h"

namespace lentiva {

void InstallCommandFailure(CommandBus& bus, FrameState& state, UiPort& ui,
                           std::function<void(bool hasUndo, bool hasRedo)> updateUndoRedo) {
  bus.SetCheckpoint([&state, updateUndoRedo = std::move(updateUndoRedo)]() -> std::function<void()> {
    const int pushes = UndoPushesOutstanding();
    const int modified = state.imageModified;
    return [&state, updateUndoRedo, pushes, modified] {
      if (UndoPushesOutstanding() <= pushes) return;
      // The edit took its undo step and then failed: the step gives the eyes
      // back and the older steps return to their places.
      StereoPair& pair = pairRecords().stereoPair;
      while (UndoPushesOutstanding() > pushes) RestorePushedUndoState(pair, undoHistories());
      state.imageModified = modified;
      updateUndoRedo(pair.left->undoImage != nullptr, pair.left->redoImage != nullptr);
    };
  });
  bus.SetFailureReport([&ui](int, CommandFailure failure) {
    ui.MessageBox(CommandFailureText(failure), LoadResString(2505), platform::MB_OK | platform::MB_ICONWARNING);
  });
}

}  // namespace lentiva
