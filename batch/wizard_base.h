// What the batch wizard and the DAS, MPO and lossless JPEG wizards share: the
// host functions of their dialog, the job's runner, the preview switch, the
// refusal while a job runs, the folder questions and the close.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "platform/window_ref.h"

namespace lentiva {

// What the session needs of its dialog and of the program.
struct WizardHost {
  platform::WindowRef owner = nullptr;
  // The dialog's folder (with "/"), its selected names, its current file.
  std::function<std::string()> currentFolder;
  std::function<std::vector<std::string>()> selectedNames;
  std::function<std::string()> currentFile;
  // A folder browser; "" when cancelled.
  std::function<std::string(const std::string& title, const std::string& start)> browseFolder;
  // The settings file dialogs; "" when cancelled.
  std::function<std::string(bool save, const std::string& start)> settingsFileDialog;
  // A modal dialog of the wizard (SETVALUE, AUTOPANO, MSAVEBMP, MSAVETIF,
  // MSAVEJPG, MSAVEANA, MSAVEMPO, MULTIADJ): 0 OK, 1 Cancel.
  std::function<int(const std::string& name)> runDialog;
  // Opens the progress log for a job; the log lives until the next one.
  std::function<BatchLog*(int multiLotHalf)> openProgress;
  std::function<void(bool shown)> showCancel;
  std::function<void()> closeWizard;
  // The dialog's title (the lenticular build's progress).
  std::function<void(const std::string& title)> setTitle;
  // Moves the dialog's window to a place on the screen, and the screen's width.
  std::function<void(int x, int y)> moveDialog;
  std::function<int()> screenWidth;
  // Runs the event loop once (while waiting for the worker).
  std::function<void()> pump;
  std::function<bool(const std::vector<std::string>& argv)> startProgram;
};

class WizardSessionBase {
 public:
  WizardSessionBase(const WizardSessionBase&) = delete;
  WizardSessionBase& operator=(const WizardSessionBase&) = delete;

  bool previewOn() const { return previewOn_; }
  BatchRunner& runner() { return runner_; }
  // The progress log's "Retour": usable again.
  void BackFromJob();

 protected:
  explicit WizardSessionBase(WizardHost host);
  ~WizardSessionBase() = default;

  // While a job runs the user's commands are refused (message 2610): true then.
  bool Refused();
  // The dialog's folder with "/" and its selected names ("" and none without a dialog).
  std::string CurrentFolder() const;
  std::vector<std::string> SelectedNames() const;
  // Offers the folder browser starting at `holder`; a chosen folder replaces
  // it. True when one was chosen.
  bool BrowseFolder(const std::string& title, std::string& holder);
  // The output folder exists, or is made once the user agrees (message 2614,
  // 2615 when it cannot be made). True when it is there.
  bool EnsureOutputFolderAsked(const std::string& folder);
  // The folders of a started job become the program's save and open folders.
  static void RememberFolders(const std::string& outputFolder, const std::string& openFolder);
  // Opens the progress log and starts the worker on it; nothing without a log.
  void StartWorker(BatchJob job, BatchWorker worker, int multiLotHalf);
  // The first close: a running job stops after its file (message 2608) and
  // the preview switch is kept. False when the session was closed before.
  bool CloseSession();

  WizardHost host_;
  BatchRunner runner_;
  bool previewOn_ = false;

 private:
  bool closed_ = false;
  BatchLog* log_ = nullptr;  // the last job's log, which lives until the next one
};

}  // namespace lentiva
