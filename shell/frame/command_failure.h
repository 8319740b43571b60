// A command that fails as a command: the frame's side of the bus's catch.
#pragma once

#include <functional>

namespace lentiva {

class CommandBus;
class UiPort;
struct FrameState;

// Before each handler the frame notes its undo pushes; a handler that lets an
// exception out has the pushes it made put back (the eyes and the undo steps
// as they were before it, `updateUndoRedo` shown) and its failure said on
// `ui` with caption 2505.
void InstallCommandFailure(CommandBus& bus, FrameState& state, UiPort& ui,
                           std::function<void(bool hasUndo, bool hasRedo)> updateUndoRedo);

}  // namespace lentiva
