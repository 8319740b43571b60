/*
 * Turns the user's choices in the DAS, MPO and lossless JPEG dialogs into one job for a background
 * worker. The constructor fills the session's fields from the shared batch state, and the filter
 * or the lossless operation then sets the job mode through ApplyKind. That mode decides which
 * folder controls show and whether a job writes to one folder or two. Command collects the file
 * names, and Start stores the settings, checks the output folders, asks for confirmation and hands
 * a copy of the job to the worker. options_ and losslessJpegJob_ refer straight into batch(), so a
 * change through them is shared at once, before a job starts.
 */
#include "batch/container_wizard.h"

#include <algorithm>

#include "batch/batch_lists.h"
#include "batch/batch_start.h"
#include "batch/batch_state.h"
#include "core/settings.h"
#include "formats/file_lists.h"
#include "platform/message_box.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/run_flags.h"

namespace lentiva {
using platform::MessageBox;

namespace {

// Operations 0 and 6 build one picture out of a left and a right one. RunLosslessJpegWorker makes
// the same test to decide whether its files come in pairs, so the two must agree.
bool IsJoin(int op) { return op == 0 || op == 6; }

}  // namespace

// Command 2125, like a number not tested here, gives the DAS wizard.
ContainerWizardKind ContainerKindOfCommand(int command) {
  if (command == 2145) return ContainerWizardKind::Mpo;
  if (command == 2228) return ContainerWizardKind::Lossless;
  return ContainerWizardKind::Das;
}

ContainerWizardSession::ContainerWizardSession(ContainerWizardKind kind, WizardHost host)
    : WizardSessionBase(std::move(host)),
      kind_(kind),
      options_(batch().options),
      losslessJpegJob_(batch().losslessJpegJob) {
  // Indexed by the kind's integer value, so the titles must stay in the order of the enumerators.
  static const int kTitles[3] = {2578, 2420, 2819};
  title_ = LoadResString(kTitles[int(kind)]);
  const FrameState& f = frame();
  previewOn_ = ReadStoredInt(kOpenPreview) == 1;
  // Empty folders start where the program last opened and saved.
  if (options_.RightImageFolder.empty()) options_.RightImageFolder = f.OpenFolder;
  if (options_.OutputFolder.empty()) options_.OutputFolder = f.SaveFolder;
  // This writes the stripped folder back into the shared options, not only into the session.
  options_.OutputFolder = StripTrailingSlash(options_.OutputFolder);
  rightImageFolder_ = options_.RightImageFolder;
  outputFolder_ = options_.OutputFolder;
  // Without a right output folder of its own, the right picture starts out going to the same
  // folder as the left.
  rightOutputFolder_ = batch().rightOutputFolder.empty() ? outputFolder_ : batch().rightOutputFolder;
  swap_ = options_.Swap;
  copyAllMarkers_ = batch().losslessCopyMarkers;
  // Has to come last: it derives the mode from kind_, filterIndex_ and losslessJpegJob_.
  ApplyKind();
}

ContainerWizardSession::~ContainerWizardSession() { Close(); }

std::vector<std::string> ContainerWizardSession::filters() const {
  switch (kind_) {
    case ContainerWizardKind::Das:
      return {"Image files (JPG,BMP) (*.jpg *.jpeg *.bmp *.JPG *.JPEG *.BMP)", "BMP Files (*.bmp *.BMP)",
              "JPEG Files (*.jpg *.JPG)", "DAS Stereo files (*.das *.ios *.DAS *.IOS)"};
    case ContainerWizardKind::Mpo: {
      // String 2422: text|pattern|text|pattern|...
      std::vector<std::string> parts;
      std::string text = LoadResString(2422), part;
      for (char c : text) {
        // A part is stored only when its closing bar is met, so text after the last bar is
        // dropped. "JPEG|*.jpg|" gives two parts and the entry "JPEG (*.jpg *.JPG)".
        if (c == '|') {
          parts.push_back(part);
          part.clear();
        } else {
          part += c;
        }
      }
      std::vector<std::string> result;
      // Takes the parts as description and pattern pairs; a description left without a pattern
      // makes no entry.
      for (size_t k = 0; k + 1 < parts.size(); k += 2) {
        std::string upper = parts[k + 1];
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        result.push_back(parts[k] + " (" + parts[k + 1] + " " + upper + ")");
      }
      return result;
    }
    case ContainerWizardKind::Lossless:
      return {"Jpeg files (*.jpg *.jpeg *.JPG *.JPEG)"};
  }
  return {};
}

// Filter 4 stands for containers to take apart: mode 1 for DAS, mode 2 for MPO.
void ContainerWizardSession::ApplyKind() {
  if (kind_ == ContainerWizardKind::Das) batchFileJobMode_ = filterIndex_ == 4 ? 1 : 0;
  if (kind_ == ContainerWizardKind::Mpo) {
    batchFileJobMode_ = filterIndex_ == 4 ? 2 : 0;
    // Filters 1 and 2 mean both eyes sit in one picture. The worker passes this value minus 1 as
    // the swap when it cuts the picture, so filter 2 swaps the eyes. 0 means separate left and
    // right files.
    mpoInputKind_ = filterIndex_ == 1 || filterIndex_ == 2 ? filterIndex_ : 0;
  }
  if (kind_ == ContainerWizardKind::Lossless) batchFileJobMode_ = IsJoin(losslessJpegJob_) ? 0 : 1;
}

bool ContainerWizardSession::TwoFolders() const {
  switch (kind_) {
    case ContainerWizardKind::Das: return batchFileJobMode_ != 0;
    case ContainerWizardKind::Mpo: return batchFileJobMode_ == 2;
    // Only the split, operation 1, writes two files; the rotations write one each.
    case ContainerWizardKind::Lossless: return losslessJpegJob_ == 1;
  }
  return false;
}

bool ContainerWizardSession::Visible(int id) const {
  const bool two = TwoFolders();
  // True when left and right come as separate files, the one case where a right image folder has a
  // use. MPO with filter 3 qualifies; filters 1 and 2 do not.
  const bool pairs = kind_ == ContainerWizardKind::Lossless ? IsJoin(losslessJpegJob_)
                     : kind_ == ContainerWizardKind::Mpo  ? !two && mpoInputKind_ == 0
                                                          : !two;
  switch (id) {
    case kContainerLeftLabel: case kContainerRightLabel: case kContainerRightOutputEdit:
    case kContainerRightOutputBrowse:
      return two;
    case kContainerOutputLabel: return !two;
    case kRightFolderOn: return pairs;
    case kRightFolderEdit: case kRightFolderBrowse: return pairs && options_.RightImageFolderOn == 1;
    case kLosslessJoin: case kLosslessSplit: case kLosslessRotate90: case 3100: case 3101: case kLosslessRotateAuto:
    case kLosslessJoinLRL: case kLosslessSwap: case kLosslessCopyMarkers:
      return kind_ == ContainerWizardKind::Lossless;
    default: return true;
  }
}

bool ContainerWizardSession::Checked(int id) const {
  if (id == kPreviewBox) return previewOn_;
  if (id == kRightFolderOn) return options_.RightImageFolderOn == 1;
  if (id == kLosslessSwap) return swap_ == 1;
  if (id == kLosslessCopyMarkers) return copyAllMarkers_ == 1;
  // The operation ids run without a gap from 3097 to 3103, and the offset is the operation number:
  // 3098 gives 1, the split, and 3103 gives 6, the L-R-L join.
  if (id >= kLosslessJoin && id <= kLosslessJoinLRL) return losslessJpegJob_ == id - kLosslessJoin;
  return false;
}

std::string ContainerWizardSession::Text(int id) const {
  if (id == kRightFolderEdit) return rightImageFolder_;
  if (id == kOutputFolderEdit) return outputFolder_;
  if (id == kContainerRightOutputEdit) return rightOutputFolder_;
  return {};
}

void ContainerWizardSession::SelectFilter(int index) {
  if (kind_ == ContainerWizardKind::Lossless) return;
  filterIndex_ = index;
  ApplyKind();
  if (kind_ == ContainerWizardKind::Das)
    title_ = LoadResString(batchFileJobMode_ == 1 ? 2816 : batchFileJobMode_ == 2 ? 2419 : 2815);
  else
    title_ = LoadResString(batchFileJobMode_ == 2 ? 2419 : 2420);
}

void ContainerWizardSession::SetChecked(int id, bool on) {
  if (Refused()) return;
  if (id == kPreviewBox) previewOn_ = on;
  if (id == kRightFolderOn) options_.RightImageFolderOn = on ? 1 : 0;
  if (id == kLosslessSwap) swap_ = on ? 1 : 0;
  if (id == kLosslessCopyMarkers) copyAllMarkers_ = on ? 1 : 0;
  // The radio being switched off is ignored, so an operation stays chosen throughout.
  if (id >= kLosslessJoin && id <= kLosslessJoinLRL && on) {
    losslessJpegJob_ = id - kLosslessJoin;
    ApplyKind();
  }
}

void ContainerWizardSession::SetText(int id, const std::string& text) {
  if (Refused()) return;
  if (id == kRightFolderEdit) rightImageFolder_ = text;
  if (id == kOutputFolderEdit) outputFolder_ = text;
  if (id == kContainerRightOutputEdit) rightOutputFolder_ = text;
}

void ContainerWizardSession::Command(int id) {
  if (Refused()) return;
  const std::string folder = CurrentFolder();
  switch (id) {
    case kRightFolderBrowse: BrowseFolder("Please select Right image folder", rightImageFolder_); break;
    case kOutputFolderBrowse: BrowseFolder(LoadResString(2613), outputFolder_); break;
    case kContainerRightOutputBrowse: BrowseFolder(LoadResString(2613), rightOutputFolder_); break;
    case kStartSelected: {
      std::vector<std::string> files = BuildSelectionList(folder, SelectedNames());
      // A selection can hold other file types; the lossless operations take JPEG files only.
      if (kind_ == ContainerWizardKind::Lossless)
        std::erase_if(files, [](const std::string& n) {
          return !IsExtensionInCategory(n, ExtensionCategory::JpegOnly);
        });
      if (!files.empty()) Start(std::move(files), folder);
      break;
    }
    case kStartAll: {
      ExtensionCategory category = ExtensionCategory::JpegOnly;
      // Filters 1 to 4 become categories 5 to 8. The worker lists the right image folder with the
      // same offset, so both places must change together.
      if (kind_ == ContainerWizardKind::Das) category = ExtensionCategory(filterIndex_ + 4);
      if (kind_ == ContainerWizardKind::Mpo)
        category = filterIndex_ == 4 ? ExtensionCategory::MpoOnly : ExtensionCategory::JpegOrJps;
      ImageFileList list;
      BuildFileList(folder, category, list);
      Start(std::move(list.names), folder);
      break;
    }
    default: break;
  }
}

void ContainerWizardSession::Start(std::vector<std::string> files, const std::string& folder) {
  if (kind_ == ContainerWizardKind::Mpo) runFlags().mpoRecompress = 0;
  // Strips the caller's own string, so the field keeps the cleaned folder even when the check
  // fails.
  auto ensure = [this](std::string& holder) {
    holder = StripTrailingSlash(holder);
    return EnsureOutputFolderAsked(holder);
  };
  BatchState& held = batch();
  options_.RightImageFolder = rightImageFolder_;
  // The comma joins both assignments under the if: other kinds leave the shared swap and marker
  // settings alone.
  if (kind_ == ContainerWizardKind::Lossless) options_.Swap = swap_, held.losslessCopyMarkers = copyAllMarkers_;
  const bool ok = ensure(outputFolder_);
  // Stored before the result is tested, so the folder typed survives a start that stops here.
  options_.OutputFolder = outputFolder_;
  if (!ok) return;
  const bool two = TwoFolders();
  if (two) {
    const bool rightOk = ensure(rightOutputFolder_);
    held.rightOutputFolder = rightOutputFolder_;
    if (!rightOk) return;
  }
  std::string type;
  switch (kind_) {
    case ContainerWizardKind::Das: type = two ? "Jpeg/BMP" : "DAS"; break;
    case ContainerWizardKind::Mpo: type = two ? "Jpeg" : "MPO"; break;
    case ContainerWizardKind::Lossless:
      type = losslessJpegJob_ == 0 ? "Side-by-side" : losslessJpegJob_ == 6 ? "L-R-L"
             : losslessJpegJob_ == 1 ? "Stereo Pair" : "Rotation";
      break;
  }
  // The slash only separates the two folders in the question; this is not a path.
  const std::string folders = two ? outputFolder_ + "/" + rightOutputFolder_ : outputFolder_;
  if (MessageBox(host_.owner, FormatText(LoadResString(2616).c_str(), int(files.size()), type.c_str(), folders.c_str()),
                 LoadResString(2617), platform::MB_YESNO) != platform::IDYES)
    return;
  // Reached only after a yes, so a declined job does not change the remembered folders.
  RememberFolders(outputFolder_, folder);
  ContainerJob job;
  job.kind = kind_;
  job.owner = host_.owner;
  job.files = std::move(files);
  job.processFolder = folder;
  job.outputFolder = outputFolder_;
  job.rightOutputFolder = rightOutputFolder_;
  job.RightImageFolderOn = options_.RightImageFolderOn;
  job.RightImageFolder = rightImageFolder_;
  job.Swap = swap_;
  job.losslessJpegJob = losslessJpegJob_;
  job.batchFileJobMode = batchFileJobMode_;
  job.mpoInputKind = mpoInputKind_;
  job.openDialogFilterIndex = filterIndex_;
  job.copyAllMarkers = copyAllMarkers_;
  lastJob_ = job;
  // The lambda holds its own copy of the job, so later edits in the wizard do not reach a running
  // worker. The BatchJob is left empty because the container worker does not read it.
  StartWorker(BatchJob{}, [job](const BatchJob&, BatchWorkerContext& context) { RunContainerWorker(job, context); },
              0);
}

void ContainerWizardSession::Close() { CloseSession(); }

}  // namespace lentiva
