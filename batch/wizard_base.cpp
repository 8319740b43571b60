/*
 * Carries a wizard session from picking folders, through running one batch job, to closing. The
 * wizard's window is reached only through the callbacks in host_. StartWorker opens the progress
 * log, switches the host's Cancel off and hands the job to runner_; BackFromJob switches Cancel on
 * again. The log is kept in log_ so that Refused can raise it while a job is active.
 */
#include "batch/wizard_base.h"

#include "batch/batch_lists.h"
#include "batch/batch_start.h"
#include "core/settings.h"
#include "platform/message_box.h"
#include "shell/base/frame_state.h"
#include "shell/base/frame_settings.h"

namespace lentiva {
using platform::MessageBox;

WizardSessionBase::WizardSessionBase(WizardHost host) : host_(std::move(host)) {}

void WizardSessionBase::BackFromJob() {
  if (host_.showCancel) host_.showCancel(true);
}

bool WizardSessionBase::Refused() {
  if (!runner_.Active()) return false;
  MessageBox(host_.owner, LoadResString(2610), LoadResString(2515), platform::MB_ICONWARNING);
  // The click raised the wizard: the running job's log, with its progress and
  // Stop, comes back in front of it.
  if (log_) log_->BringToFront();
  return true;
}

std::string WizardSessionBase::CurrentFolder() const {
  return WithTrailingSlash(host_.currentFolder ? host_.currentFolder() : std::string());
}

std::vector<std::string> WizardSessionBase::SelectedNames() const {
  return host_.selectedNames ? host_.selectedNames() : std::vector<std::string>{};
}

// An empty answer from the host leaves `holder` as it was, so the caller keeps its earlier folder.
bool WizardSessionBase::BrowseFolder(const std::string& title, std::string& holder) {
  if (!host_.browseFolder) return false;
  const std::string folder = host_.browseFolder(title, holder);
  if (folder.empty()) return false;
  holder = folder;
  return true;
}

bool WizardSessionBase::EnsureOutputFolderAsked(const std::string& folder) {
  const FolderCheck check = EnsureOutputFolder(folder, [&] {
    return MessageBox(host_.owner, FormatText(LoadResString(2614).c_str(), folder.c_str()), folder,
                      platform::MB_YESNO) == platform::IDYES;
  });
  // Only Failed brings this box; any other result that is neither Exists nor Created returns false
  // silently.
  if (check == FolderCheck::Failed) MessageBox(host_.owner, LoadResString(2615), folder, platform::MB_ICONWARNING);
  return check == FolderCheck::Exists || check == FolderCheck::Created;
}

void WizardSessionBase::RememberFolders(const std::string& outputFolder, const std::string& openFolder) {
  FrameState& f = frame();
  f.SaveFolder = WithTrailingSlash(outputFolder);
  f.OpenFolder = openFolder;
  WriteSettingString("SaveFolder", f.SaveFolder);
  WriteSettingString("OpenFolder", f.OpenFolder);
}

void WizardSessionBase::StartWorker(BatchJob job, BatchWorker worker, int multiLotHalf) {
  BatchLog* log = host_.openProgress ? host_.openProgress(multiLotHalf) : nullptr;
  // Without a log nothing has changed yet: Cancel stays as it was and no job starts.
  if (!log) return;
  log_ = log;
  if (host_.showCancel) host_.showCancel(false);
  runner_.Start(std::move(job), std::move(worker), *log);
}

bool WizardSessionBase::CloseSession() {
  if (closed_) return false;
  // Set before the box and the waits below, so a second call arriving meanwhile returns false
  // instead of stopping the runner twice.
  closed_ = true;
  if (runner_.Running()) {
    runner_.RequestStop();
    MessageBox(host_.owner, LoadResString(2608), LoadResString(2515), platform::MB_ICONWARNING);
    runner_.StopAndWait(host_.pump);
  }
  runner_.Reset(host_.pump);
  WriteSettingInt(kOpenPreview.key, previewOn_ ? 1 : 0);
  frame().openPreviewOn = previewOn_ ? 1 : 0;
  return true;
}

}  // namespace lentiva
