/*
 * Joins a wizard's session to its window by filling the host's functions with lambdas, and sets up
 * the file dialog they work on. The lambdas hold the WizardWindow by reference and read its dialog
 * and session when called, so they can be connected before both are set, but the window must
 * outlive them.
 */
#include "batch/dialogs/wizard_window.h"

#include <QApplication>
#include <QStringList>

#include "shell/files/file_dialog_host.h"

namespace lentiva {

void ConnectWizardHost(WizardHost& host, WizardWindow& window) {
  host.currentFolder = [&window] { return window.dialog->CurrentFolder(); };
  host.selectedNames = [&window] { return window.dialog->SelectedNames(); };
  host.browseFolder = [&window](const std::string& title, const std::string& start) {
    return QFileDialog::getExistingDirectory(window.dialog, QString::fromStdString(title),
                                             QString::fromStdString(start),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog)
        .toStdString();
  };
  host.openProgress = [&window](int half) -> BatchLog* {
    // The old log is destroyed before the new one is made, so the two never stand side by side.
    window.progress.reset();
    window.progress = std::make_unique<BatchProgressDialog>(window.dialog, window.session->runner(), half);
    window.progress->setWindowFlag(Qt::Window, true);
    // An action other than CloseWizard goes back to the session.
    window.progress->onAction = [&window](ProgressAction action) {
      if (action == ProgressAction::CloseWizard)
        window.dialog->reject();
      else
        window.session->BackFromJob();
    };
    window.progress->show();
    return window.progress.get();
  };
  host.showCancel = [&window](bool shown) { window.dialog->SetCancelShown(shown); };
  // One call handles events for about 20 ms at most, so a busy loop must call it repeatedly.
  host.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
}

void PrepareWizardDialog(FileDialogHost& dialog, QFileDialog::FileMode mode, int width, int height) {
  dialog.setFileMode(mode);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.HideOk();
  dialog.resize(width, height);
}

QString JoinFilters(const std::vector<std::string>& filters) {
  QStringList list;
  for (const std::string& f : filters) list << QString::fromStdString(f);
  return list.join(";;");
}

}  // namespace lentiva
