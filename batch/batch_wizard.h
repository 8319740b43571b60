// The batch wizard's working state: the controls of the job's options panel
// by their ids, what each command does to the options, the file lists, and
// the start of a job. The Qt panel inside the file dialog shows the controls
// and hands every click to the session; the dialog itself reaches the
// session through the host functions.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/batch_runner.h"
#include "batch/wizard_base.h"
#include "core/packed_dib.h"

namespace lentiva {

enum WizardControlId : int {
  kPreviewBox = 1231, kPreviewPicture = 1232,
  kStartSelected = 1367, kStartAll = 1368, kStartList = 1369,
  kInputSideBySide = 3097, kInputSeparate = 3101, kInputLeftRightLeft = 3102,
  kRightFolderOn = 1424, kRightFolderEdit = 1425, kRightFolderBrowse = 1426,
  kOrientationLeft = 3631, kOrientationRight = 3632,
  kOutputTypeList = 3633, kOutputExtList = 3634, kOutputOptions = 3131, kDasText = 1427,
  kAutoAlignBox = 3439, kAutoAlignParams = 3068, kValueAlignBox = 3109, kChooseValues = 3064, kAutoCropBox = 3440,
  kSharpenBox = 1377, kSharpenEdit = 3115,
  kColorBox = 3436, kColorLeft = 3437, kColorRight = 3438,
  kGammaBox = 3112, kGammaLeft = 3116, kGammaRight = 3119,
  kCropBox = 3266, kCropLeft = 3128, kCropTop = 3129, kCropRight = 3135, kCropBottom = 3136,
  kResizeBox = 1373, kResizeWidth = 3113, kResizeHeight = 3114, kKeepSizeBox = 3235,
  kFitCrop = 3373, kFitBorders = 3374, kFitAbsolute = 3375,
  kSaveBordersBox = 3234, kAddTextBox = 3194, kAddLogoBox = 3195, kSwapBox = 3141,
  kOutputFolderEdit = 1410, kOutputFolderBrowse = 1269, kPrefixEdit = 3282, kPrefixExample = 3283,
  kLoadSettingsAsk = 3066, kLoadSettings = 3065, kSaveSettingsAsk = 3062, kSaveSettings = 3063,
  kMultiLotBox = 3140, kKeepLastBox = 1395,
  kLpiEdit = 1445, kDpiEdit = 1446, kPrintWidthEdit = 1448, kImageLimitText = 1447, kPrintSizeText = 1449,
  kOrderBox = 1413,
  kStartJob = 3071,
};

enum class WizardControlKind { Check, Radio, Edit, List, Button, Text };

struct WizardControl {
  WizardControlKind kind = WizardControlKind::Button;
  std::string label;
  // Shown after an edit: its unit or range.
  std::string unit;
  bool visible = true;
  bool checked = false;
  int selection = 0;
  std::string text;
  std::vector<std::string> items;
};

// The title of a job's wizard.
std::string WizardTitle(MultiJobMode job);
// The file-dialog filters of a job ("text (pattern)" entries).
std::vector<std::string> WizardFilters(MultiJobMode job);

class BatchWizardSession : public WizardSessionBase {
 public:
  BatchWizardSession(MultiJobMode job, WizardHost host);
  ~BatchWizardSession();

  MultiJobMode job() const { return job_; }
  bool secondProcess() const { return secondProcess_; }
  int multiLotHalf() const { return multiLotHalf_; }
  bool Has(int id) const { return controls_.count(id) != 0; }
  const WizardControl& control(int id) const { return controls_.at(id); }
  // Ids of the controls in panel order.
  const std::vector<int>& order() const { return order_; }
  BatchOptions& options() { return options_; }
  const BatchJob& lastJob() const { return lastJob_; }
  std::string settingsPath() const { return settingsPath_; }
  // The list being started and, for the X/Y adjustment, its points and crop.
  const std::vector<std::string>& files() const { return files_; }
  const std::string& processFolder() const { return processFolder_; }
  std::vector<std::array<int, 2>>& adjustPoints() { return adjustPoints_; }
  std::array<int, 4>& adjustCrop() { return adjustCrop_; }

  // The user's input: a box or radio clicked, an edit changed, a list choice,
  // a button. Commands are refused (message 2610) while a job runs.
  void SetChecked(int id, bool on);
  void SetText(int id, const std::string& text);
  void Select(int id, int index);
  void Command(int id);

  // The second process of a split run: loads the job file and starts.
  void StartSecondProcess(const std::string& jobFile);
  // Closing the wizard: a running job stops after its file (message 2608),
  // the shared state the wizard changed is put back, and the lenticular
  // print the job built becomes the frame's to show (lenticularImage).
  void Close();

 private:
  void Add(int id, WizardControlKind kind, const std::string& label = {});
  void PlaceMultiLotDialog();
  void Show(int id, bool on);
  void Fill();
  void Read();
  void FillExtList();
  void ShowResizeControls();
  void ShowRightFolderControls();
  void ShowOutputControls();
  void UpdateLenticularTexts();
  bool BuildSelection();
  void BuildWholeFolder();
  bool BuildList();
  void Start();
  void StartLenticular();
  void SaveSettings();
  void LoadSettings();
  // The settings file asked for, kept as the wizard's, then saved or loaded.
  void SettingsAs(bool save);
  void OutputOptions();

  MultiJobMode job_;
  std::map<int, WizardControl> controls_;
  std::vector<int> order_;
  // The session's options (batch().options): what the user set outlives the wizard.
  BatchOptions& options_;
  BatchJob lastJob_;
  std::vector<std::string> files_;
  std::string processFolder_;
  int nIAll_ = 0, wholeFolder_ = 0;
  std::vector<int> rightPairIndex_;
  std::vector<std::array<int, 2>> adjustPoints_;
  std::array<int, 4> adjustCrop_{-1, -1, -1, -1};
  bool secondProcess_ = false;
  int multiLotHalf_ = 0;
  bool initialising_ = true;
  std::string settingsPath_;
  int savedGrayKind_ = 0, savedColorKind_ = 0;
  // The lenticular print the last job built: written by the job's thread,
  // read once it has ended.
  DibPtr lenticularBuilt_;
};

}  // namespace lentiva
