// A command that fails as a command: the frame's side of the bus's catch.
#pragma once

namespace lentiva {

class MainFrame;

// Before each handler the frame notes its undo pushes; a handler that lets an
// exception out has the pushes it made put back (the eyes and the undo steps
// as they were before it) and its failure said with caption 2505.
void InstallCommandFailure(MainFrame& frame);

}  // namespace lentiva
