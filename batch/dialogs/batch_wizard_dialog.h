// The batch wizard window: the program's file dialog with the job's options
// panel and preview under the file list, the progress log of a started job,
// and the hook that takes the frame's wizard commands there.
#pragma once

#include <string>

#include "batch/batch_options.h"

class QWidget;

namespace lentiva {

class BatchWizardSession;
class FileDialogHost;

// Shows the wizard of the job modally. With a job file the wizard runs the
// second half of a split run at once.
void RunBatchWizard(QWidget* parent, MultiJobMode job, const std::string& secondProcessFile = {});

// Ends a second process once its wizard has closed: the hidden main window is
// closed (its shutdown runs) and then the event loop ends.
void EndSecondProcess(QWidget* mainWindow);

// The job of a frame command (2121, 2120, 2119, 2261-2265).
MultiJobMode JobOfWizardCommand(int command);

// Installs the wizards behind the frame's commands.
void InstallBatchWizards();

// Test seam: called with the open wizard just before it runs.
void SetBatchWizardObserver(void (*observer)(FileDialogHost& dialog, BatchWizardSession& session));

}  // namespace lentiva
