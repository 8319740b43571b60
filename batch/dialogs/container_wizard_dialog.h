// The DAS, MPO and lossless JPEG wizards: the program's file dialog with the
// folder and operation panel, and the progress log of a started job.
#pragma once

class QWidget;

namespace lentiva {

class ContainerWizardSession;
class FileDialogHost;

// Runs the wizard of a frame command (2125, 2145, 2228) modally.
void RunContainerWizard(QWidget* parent, int command);

// Test seam: called with the open wizard just before it runs.
void SetContainerWizardObserver(void (*observer)(FileDialogHost& dialog, ContainerWizardSession& session));

}  // namespace lentiva
