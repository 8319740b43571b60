/*
 * Runs the batch wizard as a set of controls without a window of its own. The constructor adds the
 * controls a job needs and fills them from the options; SetChecked, SetText and Select change a
 * control and, where the option must follow at once, the option too. A start button builds the
 * file list, then Command(kStartJob) leads to Start or StartLenticular, which checks the input and
 * hands a BatchJob to StartWorker. In a split run Start also writes a job file and launches a
 * second program, whose session enters through StartSecondProcess. Close ends the session and puts
 * back the anaglyph kinds that Start changed.
 */
#include "batch/batch_wizard.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <unistd.h>

#include "batch/batch_chain.h"
#include "batch/batch_lists.h"
#include "batch/batch_settings_file.h"
#include "batch/batch_start.h"
#include "batch/batch_state.h"
#include "batch/lenticular_image.h"
#include "core/decimal_text.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "core/temp_folder.h"
#include "formats/format_registry.h"
#include "platform/message_box.h"
#include "shell/edit/lenticular_result.h"
#include "shell/frame/command_line.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace fs = std::filesystem;
using platform::MessageBox;

namespace {

using K = WizardControlKind;
int JobIndex(MultiJobMode job) { return int(job); }

// The numbers are MultiJobMode values, so the lists in the constructor depend on the order of that
// enum.
bool IsIn(MultiJobMode job, std::initializer_list<int> jobs) {
  return std::find(jobs.begin(), jobs.end(), JobIndex(job)) != jobs.end();
}

// The returned string is always empty; the message is the whole effect.
std::string Warn(platform::WindowRef owner, int text, int caption = 2515) {
  MessageBox(owner, LoadResString(text), LoadResString(caption), platform::MB_ICONWARNING);
  return {};
}

}  // namespace

std::string WizardTitle(MultiJobMode job) {
  static const int kTitles[8] = {2605, 2690, 2605, 2435, 2440, 2441, 2442, 2443};
  // The mask keeps the index inside the eight titles whatever value the job has.
  return LoadResString(kTitles[JobIndex(job) & 7]);
}

std::vector<std::string> WizardFilters(MultiJobMode job) {
  if (job == MultiJobMode::ConvertFromList) return {"TXT File (*.TXT *.txt)", "All File (*)"};
  // The upper-case patterns, then the same in lower case.
  const std::vector<std::string_view> extensions = ExtensionsOf([](const FormatRow& row) { return row.batchInput; });
  std::string upper, lower;
  for (std::string_view e : extensions) {
    std::string low(e);
    LowerCaseDbcs(low);
    upper += "*." + std::string(e) + " ";
    lower += " *." + low;
  }
  // upper ends in a space that is cut here, and lower begins with one, so JPG and BMP give "*.JPG
  // *.BMP *.jpg *.bmp". Only the patterns follow the format table; the names in front are fixed
  // text.
  return {"JPS/DAS/BMI/JPG/STJ/BMP/TIF/GIF/PNG File (" + upper.substr(0, upper.size() - 1) + lower + ")"};
}

BatchWizardSession::BatchWizardSession(MultiJobMode job, WizardHost host)
    : WizardSessionBase(std::move(host)), job_(job), options_(batch().options) {
  // Opening, in the order the options rely on.
  if (job_ == MultiJobMode::SecondProcess) {
    // The second half of a split run is an ordinary Convert wizard from here on. The flag keeps
    // the difference, which the preview box below depends on, and job_ must change before j is
    // taken from it.
    secondProcess_ = true;
    job_ = MultiJobMode::Convert;
  }
  // Start overwrites these two shell values with the kind of the chosen format; Close puts the
  // saved ones back.
  savedGrayKind_ = shell().grayAnaglyphKind;
  savedColorKind_ = shell().colorAnaglyphKind;
  ReadSettingString("MultiSettingFileName", settingsPath_);
  options_ = CaptureSharedHolders(options_);
  previewOn_ = ReadStoredInt(kOpenPreview) == 1;
  const FrameState& f = frame();
  // The frame's folders stand in only for empty ones, so a folder already in the options is kept.
  if (options_.RightImageFolder.empty()) options_.RightImageFolder = f.OpenFolder;
  if (options_.OutputFolder.empty()) options_.OutputFolder = f.SaveFolder;
  options_.OutputFolder = StripTrailingSlash(options_.OutputFolder);

  const MultiJobMode j = job_;
  const bool notList = j != MultiJobMode::ConvertFromList;
  // The list job and the second half of a split run never preview.
  if (notList && !secondProcess_) Add(kPreviewBox, K::Check, "Montrer l'aperçu");
  if (IsIn(j, {0})) {
    // The order of the labels is the numbering of InputFileType: entry 4, separate left and right
    // files, is the value tested for the right folder and for consecutive pairs.
    const char* inputs[6] = {"Côte-à-Côte", "Dessus-Dessous", "Entrelacé", "Anaglyphe", "Indépendant (G/D)", "GDG"};
    for (int i = 0; i < 6; ++i) Add(kInputSideBySide + i, K::Radio, inputs[i]);
    Add(kRightFolderOn, K::Check, "Dossier Img. droites : ");
    Add(kRightFolderEdit, K::Edit);
    Add(kRightFolderBrowse, K::Button, "Sélectionner...");
    Add(kOrientationLeft, K::List, "G");
    Add(kOrientationRight, K::List, "D");
  }
  if (IsIn(j, {0, 1})) {
    Add(kOutputTypeList, K::List, "Format de sortie");
    Add(kDasText, K::Text, "Ajustement et Édition non disponibles pour les fichiers DAS.");
  }
  if (j != MultiJobMode::Lenticular) {
    Add(kOutputExtList, K::List, "Type de fichier");
    Add(kOutputOptions, K::Button, "Param. fic. sortie");
  }
  if (IsIn(j, {0, 1, 3})) {
    Add(kAutoAlignBox, K::Check, "Alignement auto");
  }
  if (IsIn(j, {0, 1, 3, 4})) Add(kAutoAlignParams, K::Button, "Paramètres Align. auto");
  if (IsIn(j, {0, 1, 3})) {
    Add(kValueAlignBox, K::Check, "Valeurs d'alignement");
    Add(kChooseValues, K::Button, "Choisir valeurs");
    Add(kAutoCropBox, K::Check, "Recadrage auto après l'ajustement");
  }
  if (IsIn(j, {0, 1, 3, 6})) {
    Add(kSharpenBox, K::Check, "Netteté");
    Add(kSharpenEdit, K::Edit);
    // The unit is set after Add because Add stores a whole new control under the id.
    controls_[kSharpenEdit].unit = "0(Doux) -- 64(Dur)";
    Add(kColorBox, K::Check, "Ajust. auto des couleurs");
    Add(kColorLeft, K::Radio, "Réf. = G");
    Add(kColorRight, K::Radio, "Ref. = D");
    Add(kGammaBox, K::Check, "Gamma");
    Add(kGammaLeft, K::Edit, "L:");
    Add(kGammaRight, K::Edit, "D:");
    controls_[kGammaRight].unit = "0.01(Foncé) -- 5.00(Clair)";
    Add(kCropBox, K::Check, "Recadr.");
    Add(kCropLeft, K::Edit);
    Add(kCropTop, K::Edit);
    Add(kCropRight, K::Edit);
    Add(kCropBottom, K::Edit);
    Add(kResizeBox, K::Check, "Redim.");
    Add(kResizeWidth, K::Edit, "Larg.:");
    Add(kResizeHeight, K::Edit, "Hauteur:");
    Add(kKeepSizeBox, K::Check, "Conserver la taille spécifiée");
    Add(kFitCrop, K::Radio, "Recadrer");
    Add(kFitBorders, K::Radio, "Bordures");
    Add(kFitAbsolute, K::Radio, "Absolue");
    Add(kSaveBordersBox, K::Check, "Enregistrer bordures");
    Add(kAddTextBox, K::Check, "Ajouter texte");
    Add(kAddLogoBox, K::Check, "Ajouter image logo");
    Add(kSwapBox, K::Check, "Échanger G/D");
  }
  if (j == MultiJobMode::AutoRotate) Add(kKeepLastBox, K::Check, "Garder dernière image et prendre la moyenne");
  if (j == MultiJobMode::Lenticular) {
    Add(kLpiEdit, K::Edit, "Pas du réseau lenticulaire :");
    Add(kDpiEdit, K::Edit, "Résolution imprimante :");
    Add(kPrintWidthEdit, K::Edit, "Largeur impression :");
    controls_[kLpiEdit].unit = "LPI";
    controls_[kDpiEdit].unit = "DPI";
    controls_[kPrintWidthEdit].unit = "* 1/100 pouce";
    Add(kImageLimitText, K::Text);
    Add(kPrintSizeText, K::Text);
    Add(kOrderBox, K::Check, "Orientation image (de gauche à droite)");
  } else {
    Add(kOutputFolderEdit, K::Edit, "Dossier destination");
    Add(kOutputFolderBrowse, K::Button, "Sélectionner...");
    Add(kPrefixEdit, K::Edit, "Préfixe fic.: ");
    Add(kPrefixExample, K::Text);
  }
  if (IsIn(j, {0, 1, 3})) {
    Add(kLoadSettingsAsk, K::Button, "Restaure (Fic.)");
    Add(kLoadSettings, K::Button, "Restaure");
    Add(kSaveSettingsAsk, K::Button, "Enregistrer");
  }
  if (IsIn(j, {0, 1})) Add(kMultiLotBox, K::Check, "Multi lot");
  if (notList) {
    Add(kStartSelected, K::Button, "Convertir fic. sélectionnés");
    Add(kStartAll, K::Button, "Convertir tous les fichiers");
  } else {
    Add(kStartList, K::Button, "Convertir les fichiers");
  }
  if (j == MultiJobMode::Lenticular) {
    // Within this block fs is the frame state and hides the std::filesystem alias. The lenticular
    // values come from the frame, not from the batch options, and the three edits must hold their
    // text before UpdateLenticularTexts parses them.
    const FrameState& fs = frame();
    controls_[kOrderBox].checked = fs.nILorder == 1;
    controls_[kLpiEdit].text = std::to_string(fs.nILpich);
    controls_[kDpiEdit].text = std::to_string(fs.nIPdpi);
    controls_[kPrintWidthEdit].text = std::to_string(fs.nIPwidht);
    UpdateLenticularTexts();
  }
  // Filling comes after the last Add, since controls that do not exist yet would be passed over.
  Fill();
  initialising_ = false;
}

BatchWizardSession::~BatchWizardSession() { Close(); }

// Each id must be added once: a second Add would replace the control but list its id twice in
// order_.
void BatchWizardSession::Add(int id, WizardControlKind kind, const std::string& label) {
  WizardControl c;
  c.kind = kind;
  c.label = label;
  controls_[id] = c;
  order_.push_back(id);
}

// An id the job does not have is passed over, so the functions that show and hide groups can run
// for any job.
void BatchWizardSession::Show(int id, bool on) {
  if (Has(id)) controls_[id].visible = on;
}

// The number of types offered depends on the job and the input type, so this runs at each Fill and
// again when the input type changes. It can change the option as well as the list.
void BatchWizardSession::FillExtList() {
  if (!Has(kOutputExtList)) return;
  WizardControl& c = controls_[kOutputExtList];
  const int count = OutputFileExtChoiceCount(job_, options_.InputFileType);
  c.items.clear();
  for (int i = 0; i < count; ++i) c.items.push_back(LoadResString(2861 + i));
  // A DAS type the list no longer offers becomes JPG.
  if (options_.OutputFileExt >= count) options_.OutputFileExt = 1;
  c.selection = options_.OutputFileExt;
}

// The three fit choices need both boxes on: resizing itself and keeping the given size.
void BatchWizardSession::ShowResizeControls() {
  const bool resize = options_.Resize == 1;
  Show(kKeepSizeBox, resize);
  for (int id = kFitCrop; id <= kFitAbsolute; ++id) Show(id, resize && options_.Absolute == 1);
}

void BatchWizardSession::ShowRightFolderControls() {
  const bool separate = options_.InputFileType == 4;
  Show(kRightFolderOn, separate);
  Show(kRightFolderEdit, separate && options_.RightImageFolderOn == 1);
  Show(kRightFolderBrowse, separate && options_.RightImageFolderOn == 1);
}

void BatchWizardSession::ShowOutputControls() {
  const OutputControlsVisibility v = OutputControlsFor(options_.OutputFileExt);
  Show(kOutputOptions, v.optionsButton);
  Show(kOutputTypeList, v.formatList);
  Show(kDasText, v.dasText);
}

// Reads its edits without a Has check, so it may run only for the lenticular job, which adds all
// five controls used here.
void BatchWizardSession::UpdateLenticularTexts() {
  const int lpi = ParseInt(controls_[kLpiEdit].text), dpi = ParseInt(controls_[kDpiEdit].text);
  const int width = ParseInt(controls_[kPrintWidthEdit].text);
  controls_[kImageLimitText].text = LenticularImageLimitText(lpi, dpi);
  controls_[kPrintSizeText].text = LenticularPrintSizeText(width, dpi);
}

// Carries the options into the controls; Read is the way back. Controls the job lacks are skipped,
// which leaves their options as they were.
void BatchWizardSession::Fill() {
  BatchOptions& o = options_;
  // Options read from a file can have both alignments on, which the boxes rule out; the automatic
  // one wins.
  if (o.AutoAlignment == 1 && o.ValueAlignOn == 1) o.ValueAlignOn = 0;
  auto check = [this](int id, bool on) {
    if (Has(id)) controls_[id].checked = on;
  };
  auto text = [this](int id, const std::string& t) {
    if (Has(id)) controls_[id].text = t;
  };
  if (Has(kOutputTypeList)) {
    WizardControl& c = controls_[kOutputTypeList];
    c.items.clear();
    for (int i = 0; i < kOutputTypeCount; ++i) c.items.push_back(OutputTypeText(i));
    // Only the shown selection is limited. An option of 40 shows entry 27 but stays 40, as Read
    // does not take the format from this list.
    c.selection = std::clamp(o.OutputFileType, 0, kOutputTypeCount - 1);
  }
  FillExtList();
  for (int id : {kOrientationLeft, kOrientationRight}) {
    if (!Has(id)) continue;
    WizardControl& c = controls_[id];
    c.items.clear();
    for (int i = 0; i < 6; ++i) c.items.push_back(LoadResString(2850 + i));
    // Unlike the format, the orientation is read back from its list, so a value limited here
    // replaces the option at the next Read.
    c.selection = std::clamp(id == kOrientationLeft ? o.InputOrientation_L : o.InputOrientation_R, 0, 5);
  }
  for (int i = 0; i < 6; ++i) check(kInputSideBySide + i, o.InputFileType == i);
  check(kRightFolderOn, o.RightImageFolderOn == 1);
  check(kAutoAlignBox, o.AutoAlignment == 1);
  check(kValueAlignBox, o.ValueAlignOn == 1);
  check(kAutoCropBox, o.nAutoCrop == 1);
  check(kSharpenBox, o.SharpenOn == 1);
  text(kSharpenEdit, std::to_string(o.Sharpen));
  // AutoColorAdjustment holds the box and its two choices in one number: 0 is off, 1 takes the
  // left image as reference, 2 the right.
  check(kColorBox, o.AutoColorAdjustment > 0);
  check(kColorLeft, o.AutoColorAdjustment == 1);
  check(kColorRight, o.AutoColorAdjustment == 2);
  Show(kColorLeft, o.AutoColorAdjustment > 0);
  Show(kColorRight, o.AutoColorAdjustment > 0);
  check(kGammaBox, o.GammaOn == 1);
  text(kGammaLeft, HundredthsText(o.Gamma_L));
  text(kGammaRight, HundredthsText(o.Gamma_R));
  check(kCropBox, o.Crop == 1);
  text(kCropLeft, std::to_string(o.CropLeft));
  text(kCropTop, std::to_string(o.CropTop));
  text(kCropRight, std::to_string(o.CropRight));
  text(kCropBottom, std::to_string(o.CropBottom));
  check(kResizeBox, o.Resize == 1);
  text(kResizeWidth, std::to_string(o.ResizeWidth));
  text(kResizeHeight, std::to_string(o.ResizeHeight));
  check(kKeepSizeBox, o.Absolute == 1);
  for (int i = 0; i < 3; ++i) check(kFitCrop + i, o.Absolute1 == i);
  check(kSaveBordersBox, o.SaveBorders == 1);
  check(kAddTextBox, o.AddText == 1);
  check(kAddLogoBox, o.AddLogo == 1);
  check(kSwapBox, o.Swap == 1);
  check(kKeepLastBox, o.autoRotateKeepLast == 1);
  // The split box follows the program's settings rather than the batch options, and Start writes
  // it back there.
  check(kMultiLotBox, ReadSettingInt("nMltdual") == 1);
  check(kPreviewBox, previewOn_);
  text(kOutputFolderEdit, o.OutputFolder);
  text(kRightFolderEdit, o.RightImageFolder);
  text(kPrefixEdit, o.FilePrefix);
  text(kPrefixExample, PrefixExampleText(o.FilePrefix));
  // Visibility follows the options, not the controls, and comes last because FillExtList above may
  // have changed the file type.
  ShowRightFolderControls();
  ShowOutputControls();
  ShowResizeControls();
}

// Collects what the controls hold before a start or a save. The input type, colour reference, fit
// choice, right folder box, output format and file type are not read here: Command and Select put
// them into the options as they change.
void BatchWizardSession::Read() {
  BatchOptions& o = options_;
  auto on = [this](int id, int& holder) {
    if (Has(id)) holder = controls_[id].checked ? 1 : 0;
  };
  auto number = [this](int id, int& holder) {
    if (Has(id)) holder = ParseInt(controls_[id].text);
  };
  if (Has(kOrientationLeft)) o.InputOrientation_L = controls_[kOrientationLeft].selection;
  if (Has(kOrientationRight)) o.InputOrientation_R = controls_[kOrientationRight].selection;
  on(kAutoAlignBox, o.AutoAlignment);
  on(kValueAlignBox, o.ValueAlignOn);
  on(kAutoCropBox, o.nAutoCrop);
  on(kSharpenBox, o.SharpenOn);
  number(kSharpenEdit, o.Sharpen);
  on(kGammaBox, o.GammaOn);
  if (Has(kGammaLeft)) o.Gamma_L = ParseHundredths(controls_[kGammaLeft].text);
  if (Has(kGammaRight)) o.Gamma_R = ParseHundredths(controls_[kGammaRight].text);
  on(kCropBox, o.Crop);
  number(kCropLeft, o.CropLeft);
  number(kCropTop, o.CropTop);
  number(kCropRight, o.CropRight);
  number(kCropBottom, o.CropBottom);
  on(kResizeBox, o.Resize);
  number(kResizeWidth, o.ResizeWidth);
  number(kResizeHeight, o.ResizeHeight);
  // The resize sizes are brought into their stored range here, so a save gets them limited too.
  // Sharpen and the gammas are limited only at the start, by ApplyStartLimits.
  o.ResizeWidth = StoredRuleOf(kBatchOptionFields, &BatchOptions::ResizeWidth).Hold(o.ResizeWidth);
  o.ResizeHeight = StoredRuleOf(kBatchOptionFields, &BatchOptions::ResizeHeight).Hold(o.ResizeHeight);
  on(kKeepSizeBox, o.Absolute);
  on(kSaveBordersBox, o.SaveBorders);
  on(kAddTextBox, o.AddText);
  on(kAddLogoBox, o.AddLogo);
  on(kSwapBox, o.Swap);
  on(kKeepLastBox, o.autoRotateKeepLast);
  if (Has(kOutputFolderEdit)) o.OutputFolder = controls_[kOutputFolderEdit].text;
  if (Has(kRightFolderEdit)) o.RightImageFolder = controls_[kRightFolderEdit].text;
  if (Has(kPrefixEdit)) o.FilePrefix = CleanFilePrefix(controls_[kPrefixEdit].text);
}

void BatchWizardSession::SetChecked(int id, bool on) {
  if (!Has(id)) return;
  WizardControl& c = controls_[id];
  // A radio button goes off only when another of its group is chosen, so a request to clear one is
  // ignored.
  if (c.kind == K::Radio && !on) return;
  // Refused before the box takes the click: its options do not change under the job.
  if (Refused()) return;
  if (c.kind == K::Check || c.kind == K::Radio) c.checked = on;
  // The box already has its new state at this point, which is what Command looks at. Buttons
  // arrive here too, with no state to change.
  Command(id);
}

void BatchWizardSession::SetText(int id, const std::string& text) {
  if (!Has(id)) return;
  if (Refused()) return;
  controls_[id].text = text;
  if (id == kPrefixEdit) {
    // The edit keeps the text as typed, while the option and the example use the cleaned prefix.
    // Read cleans the edit's text again, so both ways give the same prefix.
    const std::string prefix = CleanFilePrefix(text);
    options_.FilePrefix = prefix;
    controls_[kPrefixExample].text = PrefixExampleText(prefix);
  }
  if ((id == kLpiEdit || id == kDpiEdit || id == kPrintWidthEdit) && !initialising_) UpdateLenticularTexts();
}

void BatchWizardSession::Select(int id, int index) {
  if (!Has(id)) return;
  if (Refused()) return;
  WizardControl& c = controls_[id];
  if (id == kOutputTypeList) {
    // While the file type is MPO the format stays fixed: the list is put back to the option after
    // the message.
    if (!SelectOutputFileType(options_, index)) {
      Warn(host_.owner, 2423);
      c.selection = options_.OutputFileType;
      return;
    }
    c.selection = index;
  } else if (id == kOutputExtList) {
    SelectOutputFileExt(options_, index);
    c.selection = index;
    // MPO sets the format to 1 inside SelectOutputFileExt, so the format list has to follow the
    // option.
    if (Has(kOutputTypeList)) controls_[kOutputTypeList].selection = options_.OutputFileType;
    ShowOutputControls();
  } else {
    // The orientation lists end here: their options change only when Read takes the selection.
    c.selection = index;
  }
}

// Handles a click on any control, whose new state is already in controls_. The start buttons call
// it again with kStartJob once their list is built, so all starts go through one case.
void BatchWizardSession::Command(int id) {
  if (Refused()) return;
  BatchOptions& o = options_;
  auto checked = [this](int i) { return Has(i) && controls_[i].checked; };
  switch (id) {
    case kPreviewBox:
      previewOn_ = checked(kPreviewBox);
      break;
    case kOutputFolderBrowse:
      if (BrowseFolder(LoadResString(2613), controls_[kOutputFolderEdit].text))
        o.OutputFolder = controls_[kOutputFolderEdit].text;
      break;
    case kRightFolderBrowse:
      if (BrowseFolder("Please select Right image folder", controls_[kRightFolderEdit].text))
        o.RightImageFolder = controls_[kRightFolderEdit].text;
      break;
    case kStartSelected:
      // An empty selection ends the click without a message; the whole folder below goes on to the
      // start whatever it contains.
      if (BuildSelection()) Command(kStartJob);
      break;
    case kStartAll:
      BuildWholeFolder();
      Command(kStartJob);
      break;
    case kStartList:
      if (BuildList()) Command(kStartJob);
      break;
    case kResizeBox:
      o.Resize = checked(kResizeBox);
      ShowResizeControls();
      break;
    case kKeepSizeBox:
      o.Absolute = checked(kKeepSizeBox);
      ShowResizeControls();
      break;
    case kFitCrop:
    case kFitBorders:
    case kFitAbsolute:
      // The ids of the three fit buttons follow each other, so the difference is the option's
      // value: 0 crop, 1 borders, 2 absolute.
      o.Absolute1 = id - kFitCrop;
      for (int i = 0; i < 3; ++i) controls_[kFitCrop + i].checked = o.Absolute1 == i;
      break;
    case kRightFolderOn:
      o.RightImageFolderOn = checked(kRightFolderOn);
      ShowRightFolderControls();
      break;
    case kSaveSettingsAsk:
      SettingsAs(true);
      break;
    case kSaveSettings:
      SaveSettings();
      break;
    case kLoadSettingsAsk:
      SettingsAs(false);
      break;
    case kLoadSettings:
      LoadSettings();
      break;
    case kChooseValues:
      if (host_.runDialog) host_.runDialog("SETVALUE");
      break;
    case kAutoAlignParams:
      if (host_.runDialog) {
        // The dialog works on the shared holders. The options go out to them before it opens and
        // come back after it closes; without the second step the dialog's changes would be missing
        // from the job.
        ApplySharedHolders(o);
        host_.runDialog("AUTOPANO");
        o = CaptureSharedHolders(o);
      }
      break;
    case kStartJob:
      if (job_ == MultiJobMode::Lenticular)
        StartLenticular();
      else
        Start();
      break;
    case kValueAlignBox:
      SetValueAlignment(o, checked(kValueAlignBox));
      // No Has check is needed, because the two alignment boxes are added for the same jobs.
      if (o.ValueAlignOn) controls_[kAutoAlignBox].checked = false;
      break;
    case kAutoAlignBox:
      SetAutoAlignment(o, checked(kAutoAlignBox));
      if (o.AutoAlignment && Has(kValueAlignBox)) controls_[kValueAlignBox].checked = false;
      break;
    case kOutputOptions:
      OutputOptions();
      break;
    case kColorBox:
      // Switching off clears both reference buttons, so switching on again finds the left one
      // clear and gives 2, the right image as reference.
      o.AutoColorAdjustment = checked(kColorBox) ? (checked(kColorLeft) ? 1 : 2) : 0;
      controls_[kColorLeft].checked = o.AutoColorAdjustment == 1;
      controls_[kColorRight].checked = o.AutoColorAdjustment == 2;
      Show(kColorLeft, o.AutoColorAdjustment > 0);
      Show(kColorRight, o.AutoColorAdjustment > 0);
      break;
    case kColorLeft:
    case kColorRight:
      // Relies on the left and right buttons having the two ids right after the box, which gives 1
      // and 2.
      o.AutoColorAdjustment = id - kColorBox;
      controls_[kColorLeft].checked = o.AutoColorAdjustment == 1;
      controls_[kColorRight].checked = o.AutoColorAdjustment == 2;
      break;
    default:
      if (id >= kInputSideBySide && id <= kInputLeftRightLeft && Has(id)) {
        o.InputFileType = id - kInputSideBySide;
        for (int i = 0; i < 6; ++i) controls_[kInputSideBySide + i].checked = o.InputFileType == i;
        // A right image folder has meaning only for separate files. Leaving it on would hide its
        // box yet still pair the files at the start.
        if (id != kInputSeparate) {
          o.RightImageFolderOn = 0;
          controls_[kRightFolderOn].checked = false;
        }
        ShowRightFolderControls();
        // The new input type can shorten the type list and turn DAS into JPG, so the list is
        // filled before the output controls are shown for the type that results.
        FillExtList();
        ShowOutputControls();
      }
      break;
  }
}

// Opens the option dialog that fits the file type. JPEG has two, one of them for the anaglyph
// formats. As with the alignment dialog, the options pass through the shared holders, out before
// and back after.
void BatchWizardSession::OutputOptions() {
  if (!host_.runDialog) return;
  ApplySharedHolders(options_);
  switch (OutputFormatRow(options_.OutputFileExt).writer) {
    case FormatCodec::Bmp: case FormatCodec::Png: case FormatCodec::Gif: host_.runDialog("MSAVEBMP"); break;
    case FormatCodec::Jpeg: host_.runDialog(IsAnaglyphOutputType(options_.OutputFileType) ? "MSAVEANA" : "MSAVEJPG"); break;
    case FormatCodec::Tiff: host_.runDialog("MSAVETIF"); break;
    case FormatCodec::Mpo: host_.runDialog("MSAVEMPO"); break;
    default: return;  // the DAS container has no options
  }
  options_ = CaptureSharedHolders(options_);
}

void BatchWizardSession::SaveSettings() {
  // Brings typed values into the options first; texts such as the sizes are otherwise not there
  // until a start.
  Read();
  if (settingsPath_.empty()) return;
  if (const platform::FileStatus saved = SaveBatchSettings(settingsPath_, options_); !saved)
    MessageBox(host_.owner, LoadResString(2626) + saved.Text(), LoadResString(2505), platform::MB_ICONWARNING);
}

void BatchWizardSession::LoadSettings() {
  // A file that cannot be loaded ends the call before the holders or the controls are touched.
  if (settingsPath_.empty() || !LoadBatchSettings(settingsPath_, options_)) return;
  options_.FilePrefix = CleanFilePrefix(options_.FilePrefix);
  // The holders get the loaded values before the controls are filled, so a dialog opened later
  // starts from the same options as the wizard shows.
  ApplySharedHolders(options_);
  Fill();
}

void BatchWizardSession::SettingsAs(bool save) {
  if (!host_.settingsFileDialog) return;
  const std::string path = host_.settingsFileDialog(save, settingsPath_);
  if (path.empty()) return;
  settingsPath_ = path;
  // The path is remembered before the file is written or read, so it stays the current one even
  // when that fails. An empty path, which ends the call above, changes nothing.
  WriteSettingString("MultiSettingFileName", path);
  if (save)
    SaveSettings();
  else
    LoadSettings();
}

bool BatchWizardSession::BuildSelection() {
  // nIAll_ tells where the list came from: 0 selected files, 1 the whole folder, 2 a list file.
  // Start, the job file and the choice of worker depend on it.
  wholeFolder_ = 0;
  nIAll_ = 0;
  processFolder_ = CurrentFolder();
  files_ = BuildSelectionList(processFolder_, SelectedNames());
  if (files_.empty()) return false;
  // Pairs of an earlier start are dropped even when no right folder is used now, as the job takes
  // this vector as it is.
  rightPairIndex_.clear();
  if (options_.RightImageFolderOn == 1) rightPairIndex_ = PairRightFolderFiles(processFolder_, files_);
  return true;
}

void BatchWizardSession::BuildWholeFolder() {
  wholeFolder_ = 1;
  nIAll_ = 1;
  processFolder_ = CurrentFolder();
  files_ = BuildWholeFolderList(processFolder_);
  rightPairIndex_.clear();
  if (options_.RightImageFolderOn == 1)
    for (size_t k = 0; k < files_.size(); ++k) rightPairIndex_.push_back(int(k));
}

bool BatchWizardSession::BuildList() {
  wholeFolder_ = 0;
  nIAll_ = 2;
  // For a list job processFolder_ holds the path of the list file, not a folder. Code that needs a
  // folder has to take its parent, as Start does for RememberFolders.
  processFolder_ = host_.currentFile ? host_.currentFile() : std::string();
  std::error_code ec;
  if (processFolder_.empty() || fs::is_directory(processFolder_, ec)) return false;
  if (!fs::is_regular_file(processFolder_, ec) || ::access(processFolder_.c_str(), R_OK) != 0) {
    // A name typed for a list that is not there: told, not passed over in silence.
    MessageBox(host_.owner, LoadResString(2681), LoadResString(2505), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  const int count = CountSlideShowListEntries(processFolder_);
  // The names stay empty: only their number counts here, for the question and the range of the
  // job. A negative count is taken as 0 so that it does not become a huge size.
  files_.assign(size_t(std::max(count, 0)), std::string());
  return count > 0;
}

// Takes a built file list to a running worker. The options are read and limited first, then the
// folder is settled, and only then is the user asked; a refusal on the way returns before any
// worker starts, though options and settings changed so far stay changed.
void BatchWizardSession::Start() {
  BatchOptions& o = options_;
  Read();
  // Output format: the anaglyph kind of the format.
  const AnaglyphKindAtStart kind = OutputTypeAnaglyphKind(o.OutputFileType);
  if (kind.family == 'g') shell().grayAnaglyphKind = kind.kind;
  if (kind.family == 'c') shell().colorAnaglyphKind = kind.kind;
  // The choice is made anew at each start. Yes moves the work from AutoAlignment to
  // batchUseCosima, so the two are not on together; the box stays ticked, and the next Read turns
  // AutoAlignment on again, which brings the question back.
  o.batchUseCosima = 0;
  if (o.AutoAlignment == 1 && shell().cosimaAvailable == 1 &&
      MessageBox(host_.owner, "Do you want to use Cosima ?\n[YES] --> Cosima\n[NO] --> Autopano",
                 "Select Cosima or Autopano", platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES)
    o.AutoAlignment = 0, o.batchUseCosima = 1;
  frame().nAutoCrop = o.nAutoCrop;
  WriteSettingInt("nAutoCrop", o.nAutoCrop);
  o.Sharpen = StoredRuleOf(kBatchOptionFields, &BatchOptions::Sharpen).Hold(o.Sharpen);
  // The gammas come from the typed text where the edits exist. Jobs without them pass the option
  // through the same text form, so 125 goes as "1.25" and is parsed back.
  ApplyStartLimits(o, Has(kGammaLeft) ? controls_[kGammaLeft].text : HundredthsText(o.Gamma_L),
                   Has(kGammaRight) ? controls_[kGammaRight].text : HundredthsText(o.Gamma_R));
  // Shows the value after limiting, so the wizard and the job agree.
  if (Has(kSharpenEdit)) controls_[kSharpenEdit].text = std::to_string(o.Sharpen);
  // Called for its effect on the options, the clearing of positions that are not used; the
  // returned flags are not kept.
  DeriveAlignmentFlags(o);

  if (!EnsureOutputFolderAsked(o.OutputFolder)) return;
  if (Has(kOutputFolderEdit)) controls_[kOutputFolderEdit].text = o.OutputFolder;

  if (job_ == MultiJobMode::AdjustXYCrop) {
    // Sorting comes before the points are laid out, because point k belongs to file k. A value of
    // -1 marks a point or crop edge not set yet.
    SortNamesNoCase(files_);
    adjustPoints_.assign(files_.size(), {-1, -1});
    adjustCrop_ = {-1, -1, -1, -1};
    // The start ends here when there is no dialog to run or when it returns 1.
    if (!host_.runDialog || host_.runDialog("MULTIADJ") == 1) return;
  }
  if (multiLotHalf_ == 2) {
    PlaceMultiLotDialog();
    // The job file's list carries no pairs, so the second process builds them itself, by position
    // for a whole folder or a list and by PairRightFolderFiles for a selection.
    if (o.RightImageFolderOn == 1) {
      rightPairIndex_.clear();
      if (nIAll_ != 0)
        for (size_t k = 0; k < files_.size(); ++k) rightPairIndex_.push_back(int(k));
      else
        rightPairIndex_ = PairRightFolderFiles(processFolder_, files_);
    }
  } else {
    // The second process skips this branch: the first has already asked for both. Here 1 means
    // this process takes the first half, 0 that it does the whole list.
    multiLotHalf_ = Has(kMultiLotBox) && controls_[kMultiLotBox].checked ? 1 : 0;
    if (Has(kMultiLotBox)) WriteSettingInt("nMltdual", multiLotHalf_);
    if (MessageBox(host_.owner, StartConfirmationText(int(files_.size()), o.OutputFileExt, o.OutputFolder),
                   LoadResString(2617), platform::MB_YESNO) != platform::IDYES) {
      multiLotHalf_ = 0;
      return;
    }
  }
  if (multiLotHalf_ == 1) {
    std::string temp;
    CreateTempFolder(temp);
    const std::string jobFile = temp.empty() ? std::string() : temp + "multi.2nd";
    MultiLotList list{processFolder_, nIAll_, files_};
    // With no temporary folder there is no file name and nothing is written. The Ok stands in for
    // the result, and the test below catches the empty name by itself.
    const platform::FileStatus saved = jobFile.empty() ? platform::FileStatus::Ok() : SaveMultiLotFile(jobFile, o, list);
    if (jobFile.empty() || !saved) {
      // Without its job file a second instance would convert nothing useful.
      // The door's reason names the file, as for the settings file.
      MessageBox(host_.owner, LoadResString(2626) + (saved.ok() ? jobFile : saved.Text()), LoadResString(2505),
                 platform::MB_ICONWARNING);
      // Back at 0, MultiLotRange gives this process {0, count}, so a failed split still converts
      // the whole list here.
      multiLotHalf_ = 0;
    } else if (!host_.startProgram || !host_.startProgram({shell().programPath, jobFile})) {
      // A second program that does not start has the same result: this process takes over both
      // halves.
      multiLotHalf_ = 0;
    } else {
      PlaceMultiLotDialog();
    }
  }
  // For a list start the remembered folder is the one the list file lies in, with the slash added
  // that parent_path leaves off.
  RememberFolders(o.OutputFolder,
                  nIAll_ == 2 ? fs::path(processFolder_).parent_path().string() + "/" : processFolder_);

  BatchJob job;
  job.job = job_;
  job.files = files_;
  job.processFolder = processFolder_;
  job.nIAll = nIAll_;
  job.wholeFolder = wholeFolder_;
  job.rightPairIndex = rightPairIndex_;
  // The second process holds the same files and options, so it reaches the same split. 7
  // consecutive files split at 3, lowered to 2, which keeps the first pair together: {0, 2} and
  // {2, 7}.
  const auto [first, last] = MultiLotRange(int(files_.size()), multiLotHalf_, ConsecutivePairs(o));
  job.first = first;
  job.last = last;
  job.multiLotHalf = multiLotHalf_;
  job.options = o;
  job.adjustPoints = adjustPoints_;
  job.adjustCrop = adjustCrop_;
  // The copy must be taken before the job is moved into StartWorker.
  lastJob_ = job;
  // A Convert job started from a list file runs with the list worker, since its file names are
  // empty and processFolder_ names the list.
  MultiJobMode kindOfWorker = job_ == MultiJobMode::Convert && nIAll_ == 2 ? MultiJobMode::ConvertFromList : job_;
  StartWorker(std::move(job), BatchWorkerFor(kindOfWorker), multiLotHalf_);
}

// The two halves' wizards side by side: the first at the screen's left, the
// second at its right.
void BatchWizardSession::PlaceMultiLotDialog() {
  if (!host_.moveDialog) return;
  const int screenWidth = host_.screenWidth ? host_.screenWidth() : 0;
  // On a screen 1920 wide the second wizard goes to x = 1140. A screen narrower than 780, or an
  // unknown width, gives 0 instead of a negative place.
  host_.moveDialog(multiLotHalf_ == 2 ? std::max(screenWidth - 780, 0) : 0, 0);
}

void BatchWizardSession::StartLenticular() {
  const int lpi = ParseInt(controls_[kLpiEdit].text), dpi = ParseInt(controls_[kDpiEdit].text);
  const int width = ParseInt(controls_[kPrintWidthEdit].text);
  // Missing or zero values and an empty file list end the start without a message; values that are
  // present but out of range get one below.
  if (lpi <= 0 || dpi <= 0 || width <= 0 || files_.empty()) return;
  // Settings out of their range, or a print no picture can hold, are told
  // before anything is read or made, and are not kept.
  if (const std::string refusal = LenticularSettingsRefusal(lpi, dpi, width); !refusal.empty()) {
    MessageBox(host_.owner, refusal, LoadResString(2515), platform::MB_ICONWARNING);
    return;
  }
  FrameState& f = frame();
  f.nILorder = controls_[kOrderBox].checked ? 1 : 0;
  f.nILpich = lpi;
  f.nIPdpi = dpi;
  f.nIPwidht = width;
  WriteSettingInt("nILorder", f.nILorder);
  WriteSettingInt("nILpich", lpi);
  WriteSettingInt("nIPdpi", dpi);
  WriteSettingInt("nIPwidht", width);
  // The sort uses the order box just stored in nILorder, and the builder gets the files in the
  // resulting order.
  SortNamesNoCase(files_, f.nILorder == 1);
  lastJob_.files = files_;
  lastJob_.processFolder = processFolder_;
  // The previous print goes before the new one is built, both the frame's and one still waiting
  // here. A stopped or failed build therefore leaves no older print behind.
  lenticularImage().reset();
  lenticularBuilt_.reset();

  BatchJob job;
  job.job = MultiJobMode::Lenticular;
  job.files = files_;
  job.processFolder = processFolder_;
  job.first = 0;
  job.last = int(files_.size());
  // The print is built on the job's thread, heard by the log's Stop; the
  // frame gets it when the wizard closes.
  auto build = [this, lpi, dpi, width](const BatchJob& j, BatchWorkerContext& context) {
    using Clock = std::chrono::steady_clock;
    // This body runs on the worker's thread and uses the session through this, so the session must
    // outlive it; Close relies on CloseSession for that. The three numbers are captured by value
    // because StartLenticular has returned by then.
    const auto start = Clock::now();
    BatchLog& log = context.log();
    log.Clear();
    log.Append(WizardTitle(MultiJobMode::Lenticular) +
               FormatText(" : %d LPI, %d DPI, %d/100 pouce\r\n\r\n", lpi, dpi, width));
    const int n = int(j.files.size());
    LenticularBuild made = BuildLenticularImage(
        j.processFolder, j.files, lpi, dpi, width, BatchMemoryLimit(), context.progress(),
        [&](int v, const std::string& path) { log.Append(BatchEntryLine(v + 1, n, path) + "\r\n"); });
    if (made.end == LenticularEnd::Built) {
      log.Append(FormatText("Image lenticulaire : %d x %d points, %d vues placées.\r\n\r\n",
                            int(GetDibWidth(made.image.get())), int(GetDibHeight(made.image.get())), made.placed));
    } else {
      log.Append(made.reason + "\r\n\r\n");
      // A stop was asked for, and answered already (2606).
      if (made.end != LenticularEnd::Stopped)
        context.MessageBox(made.reason, LoadResString(2515), platform::MB_ICONWARNING);
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    log.Append(FormatText(LoadResString(2860).c_str(), int(ms)));
    // Empty unless the build succeeded. It is written on the worker's thread and read in Close
    // after that thread has ended, so the order in Close must stay.
    lenticularBuilt_ = std::move(made.image);
  };
  StartWorker(std::move(job), std::move(build), 0);
}

// Entry of the second process: takes options and list from the job file and starts without waiting
// for a click. LoadSettings also fills the controls, which matters because Start reads the options
// back from them.
void BatchWizardSession::StartSecondProcess(const std::string& jobFile) {
  // The job starts with no question: only from the file the first half wrote.
  if (!IsOwnJobFile(jobFile)) {
    MessageBox(host_.owner, NotOwnJobFileText(jobFile), LoadResString(2505), platform::MB_ICONWARNING);
    if (host_.closeWizard) host_.closeWizard();
    return;
  }
  MultiLotList list;
  // LoadSettings reads from settingsPath_, so the job file takes its place for the moment. The
  // user's own path is read back further down, so that a later save does not go into the job file.
  settingsPath_ = jobFile;
  LoadSettings();
  if (!LoadMultiLotList(jobFile, list)) return;
  processFolder_ = list.processFolder;
  nIAll_ = list.nIAll;
  if (nIAll_ == 2) {
    // Only the worker follows the new job; the controls remain those of Convert. The entries are
    // counted again from the list file.
    job_ = MultiJobMode::ConvertFromList;
    files_.assign(size_t(std::max(CountSlideShowListEntries(processFolder_), 0)), std::string());
  } else {
    files_ = list.files;
  }
  ReadSettingString("MultiSettingFileName", settingsPath_);
  // Must be set before the command: it makes Start skip the question and take the second range.
  multiLotHalf_ = 2;
  Command(kStartJob);
}

// The options stay for the next opening. The batch alignment values among
// them need no neutralising here: automatic alignment writes only the job's
// own copy of them, never the user's.
void BatchWizardSession::Close() {
  // CloseSession comes first; when it returns false, the print and the anaglyph kinds are left as
  // they are.
  if (!CloseSession()) return;
  // The job's thread has ended: its print goes to the frame.
  if (lenticularBuilt_) lenticularImage() = std::move(lenticularBuilt_);
  shell().grayAnaglyphKind = savedGrayKind_;
  shell().colorAnaglyphKind = savedColorKind_;
}

}  // namespace lentiva
