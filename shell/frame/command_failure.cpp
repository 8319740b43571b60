#include "shell/frame/command_failure.h"

#include <functional>

#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/files/pair_records.h"
#include "shell/frame/command_bus.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/ui_port.h"
#include "shell/frame/undo_push.h"

namespace lentiva {

void InstallCommandFailure(MainFrame& frame) {
  CommandBus& bus = frame.bus();
  bus.SetCheckpoint([&frame]() -> std::function<void()> {
    const int pushes = UndoPushesOutstanding();
    const int modified = frame.state().imageModified;
    return [&frame, pushes, modified] {
      if (UndoPushesOutstanding() <= pushes) return;
      // The edit took its undo step and then failed: the step gives the eyes
      // back and the older steps return to their places.
      StereoPair& pair = pairRecords().stereoPair;
      while (UndoPushesOutstanding() > pushes) RestorePushedUndoState(pair, undoHistories());
      frame.state().imageModified = modified;
      frame.UpdateUndoRedoButtons(pair.left->undoImage != nullptr, pair.left->redoImage != nullptr);
    };
  });
  bus.SetFailureReport([&frame](int, CommandFailure failure) {
    frame.ui().MessageBox(CommandFailureText(failure), LoadResString(2505), platform::MB_OK | platform::MB_ICONWARNING);
  });
}

}  // namespace lentiva
