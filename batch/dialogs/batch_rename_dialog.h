// "Renommage en série": the program's file dialog with the rename panel.
#pragma once

class QWidget;

namespace lentiva {

class BatchRenameSession;
class FileDialogHost;

void RunBatchRenameDialog(QWidget* parent);

// Test seam: called with the open dialog just before it runs.
void SetBatchRenameObserver(void (*observer)(FileDialogHost& dialog, BatchRenameSession& session));

}  // namespace lentiva
