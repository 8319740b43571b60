// The DAS, MPO and lossless JPEG wizards: which job the chosen file filter
// or operation makes, which folder controls show, the file lists and the
// start of the job's worker.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_wizard.h"
#include "batch/container_workers.h"
#include "batch/wizard_base.h"

namespace lentiva {

enum ContainerControlId : int {
  kContainerRightOutputEdit = 1411, kContainerRightOutputBrowse = 4230,
  kContainerOutputLabel = 3319, kContainerLeftLabel = 3317, kContainerRightLabel = 3318,
  kLosslessJoin = 3097, kLosslessSplit = 3098, kLosslessRotate90 = 3099, kLosslessRotateAuto = 3102,
  kLosslessJoinLRL = 3103, kLosslessSwap = 3141, kLosslessCopyMarkers = 3142,
};

// The wizard of a frame command 2125, 2145 or 2228.
ContainerWizardKind ContainerKindOfCommand(int command);

class ContainerWizardSession : public WizardSessionBase {
 public:
  ContainerWizardSession(ContainerWizardKind kind, WizardHost host);
  ~ContainerWizardSession();

  ContainerWizardKind kind() const { return kind_; }
  // The dialog's title and its filters ("text (patterns)").
  const std::string& title() const { return title_; }
  std::vector<std::string> filters() const;
  bool Visible(int id) const;
  bool Checked(int id) const;
  std::string Text(int id) const;
  int filterIndex() const { return filterIndex_; }
  int batchFileJobMode() const { return batchFileJobMode_; }
  int mpoInputKind() const { return mpoInputKind_; }
  int losslessJpegJob() const { return losslessJpegJob_; }
  const ContainerJob& lastJob() const { return lastJob_; }

  // The type filter picked (from 1).
  void SelectFilter(int index);
  void SetChecked(int id, bool on);
  void SetText(int id, const std::string& text);
  // Buttons: 1367, 1368, the folder choices.
  void Command(int id);
  void Close();
  // The wizard's window, owner of the questions (made after the session).
  void SetOwner(platform::WindowRef owner) { host_.owner = owner; }

 private:
  void ApplyKind();
  void Start(std::vector<std::string> files, const std::string& folder);
  bool TwoFolders() const;

  ContainerWizardKind kind_;
  std::string title_;
  int filterIndex_ = 1;
  int batchFileJobMode_ = 0, mpoInputKind_ = 1;
  // The session's holders (batch()): the swap, the right image folder and the
  // output folder are the batch options', the operation, the right output
  // folder and the marker copy the container wizards' own. The boxes and
  // edits below start from them and go back into them when a job starts.
  BatchOptions& options_;
  int& losslessJpegJob_;
  int swap_ = 0, copyAllMarkers_ = 0;
  std::string rightImageFolder_, outputFolder_, rightOutputFolder_;
  ContainerJob lastJob_;
};

}  // namespace lentiva
