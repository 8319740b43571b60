/*
 * Moves the preferences between the global frame and shell state and plain value structs, so that
 * the pages need no knowledge of how a setting is packed. Each Read function turns the stored
 * numbers into the texts and switches a page shows. The matching Apply function parses the texts,
 * holds the numbers within their ranges, updates the state in memory and writes the settings.
 * Packed values, such as the sharpness, the barrel correction and the stereo window, are taken
 * apart in the one and put together in the other, so both sides must change together.
 */
#include "shell/system/preferences_pages.h"

#include <algorithm>
#include <cstdio>

#include "core/decimal_text.h"
#include "core/settings.h"
#include "shell/files/slide_show_open_dialog.h"
#include "shell/base/frame_settings.h"
#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "stereo/aligner_params.h"

namespace lentiva {
namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
int Clamp(int v, const StoredInt& rule) { return Clamp(v, rule.low, rule.high); }
// Keeps at most the first 259 bytes; shorter and empty texts pass unchanged.
std::string Cut(const std::string& text) { return text.substr(0, 259); }

// Ranges of the pages' own, narrower than what the store holds: the undo
// depth is offered as 1 - 99 (nUndoBC 0 to 98), the sharpening strength as
// the sharpening's own 0 - 64 and the alignment step as 1 - 100 pixels. A
// value the user left as shown is kept as stored.
constexpr int kUndoDepthMost = kUndoDepth.high;
constexpr int kAlignStepMost = 100;

}  // namespace

GeneralPageValues ReadGeneralPage() {
  FrameState& f = frame();
  ShellState& s = shell();
  GeneralPageValues v;
  v.pluginFolder = f.Susie32Plugin;
  v.editor = f.GaibuFile;
  v.exiftool = s.Exiftool;
  v.editWithEditor = f.GaibuHiki == 1;
  v.exifBackup = s.nExifToolBackup == 1;
  v.slideTime = std::to_string(f.SlideTime);
  v.soundPlayer = f.SlideSoundPlayer;
  v.largePhone = f.phoneImageHeight != 220;
  v.noPage = f.nNopage == 1;
  v.winMax = f.nWinMax == 1;
  v.rethum = s.nRethum == 1;
  v.undoDepth = std::to_string(f.nUndoBC + 1);
  return v;
}

bool ApplyGeneralPage(const GeneralPageValues& v, int undoCount, int redoCount) {
  FrameState& f = frame();
  ShellState& s = shell();
  // The two sizes are fixed pairs, and ReadGeneralPage tells them apart by the height alone:
  // whatever is not 220 shows as the large one.
  f.phoneImageWidth = v.largePhone ? 120 : 88;
  f.phoneImageHeight = v.largePhone ? 320 : 220;
  WriteSettingString("Docomo", v.largePhone ? "1" : "0");
  s.Exiftool = Cut(v.exiftool);
  f.Susie32Plugin = Cut(v.pluginFolder);
  f.GaibuFile = Cut(v.editor);
  WriteSettingString("Exiftool", s.Exiftool);
  WriteSettingString("Susie32Plugin", f.Susie32Plugin);
  WriteSettingString("GaibuFile", f.GaibuFile);
  // Stored as typed; in memory an interval of 0 would step without a pause.
  WriteSettingString("SlideTime", v.slideTime);
  f.SlideTime = SlideIntervalFromText(v.slideTime);
  f.SlideSoundPlayer = v.soundPlayer;
  WriteSettingString("SlideSoundPlayer", f.SlideSoundPlayer);
  f.nWinMax = v.winMax;
  s.nRethum = v.rethum;
  f.nNopage = v.noPage;
  s.nExifToolBackup = v.exifBackup;
  f.GaibuHiki = v.editWithEditor;
  WriteSettingInt("nWinMax", f.nWinMax);
  WriteSettingInt("nRethum", s.nRethum);
  WriteSettingInt("nNopage", f.nNopage);
  WriteSettingInt("nExifToolBackup", s.nExifToolBackup);
  WriteSettingInt("GaibuHiki", f.GaibuHiki);
  // An untouched text returns before any parsing, so a stored depth outside the offered range
  // survives an OK. With nUndoBC at 9 the page shows "10"; typing "20" stores 19, and the history
  // must then be emptied if either count is 19 or more.
  if (v.undoDepth == std::to_string(f.nUndoBC + 1)) return false;
  const int depth = Clamp(ParseInt(v.undoDepth), kUndoDepth.low + 1, kUndoDepthMost);
  // A text that differs can still mean the same depth, such as "010" for 10 or a number the clamp
  // brings back.
  if (depth == f.nUndoBC + 1) return false;
  f.nUndoBC = depth - 1;
  WriteSettingInt("nUndoBC", f.nUndoBC);
  return undoCount >= f.nUndoBC || redoCount >= f.nUndoBC;
}

ViewPageValues ReadViewPage() {
  FrameState& f = frame();
  return {f.nWcent, shell().border.BorderBackground, std::to_string(f.nWaku), std::to_string(f.ExtraSize)};
}

void ApplyViewPage(const ViewPageValues& v) {
  FrameState& f = frame();
  // Stored with the "border" setting when that is next written.
  shell().border.BorderBackground = v.background;
  f.nWcent = Clamp(v.spacing, kThumbnailSpacing);
  WriteSettingInt("nWcent", f.nWcent);
  f.ExtraSize = kThumbnailSize.Hold(ParseInt(v.thumbnailSize));
  WriteSettingInt("ExtraSize", f.ExtraSize);
  // The third list entry mirrors the large thumbnail size, so it has to be set before the list is
  // joined and written.
  f.Listview[2] = f.ExtraSize;
  std::string list;
  for (int i = 0; i < 9; ++i) list += (i ? "," : "") + std::to_string(f.Listview[i]);
  WriteSettingString("Listview", list);
  f.nWaku = kPaneMargin.Hold(ParseInt(v.margin));
  WriteSettingInt("nWaku", f.nWaku);
  // The margin in use follows the setting only while no border is shown; otherwise the new value
  // waits in nWaku.
  if (shell().border.ShowBorder == 0) f.paneMargin = f.nWaku;
}

CropPageValues ReadCropPage() {
  FrameState& f = frame();
  CropPageValues v;
  v.twoStep = f.n2action == 1;
  v.resizeAfterFree = f.nTrimress == 1;
  for (int i = 0; i < 10; ++i) v.presets[i] = std::to_string(f.TrimingSize[i]);
  return v;
}

void ApplyCropPage(const CropPageValues& v) {
  FrameState& f = frame();
  f.n2action = v.twoStep;
  f.nTrimress = v.resizeAfterFree;
  WriteSettingInt("n2action", f.n2action);
  WriteSettingInt("nTrimress", f.nTrimress);
  std::string text;
  for (int i = 0; i < 10; ++i) {
    f.TrimingSize[i] = kCropPresetSide.Hold(ParseInt(v.presets[i]));
    // A comma follows each number, the last one too, unlike the "Listview" text above.
    text += std::to_string(f.TrimingSize[i]) + ",";
  }
  WriteSettingString("TrimingSize", text);
}

// The last four digits hold the tenths shifted by 5000, so that negative corrections fit: 15012
// gives 12 and "1.2", 4997 gives -3 and "-0.3". The sign is printed apart, because -3 / 10 is 0
// and would lose it.
std::string BarrelText(int nBarrel) {
  int tenths = nBarrel % 10000 - 5000;
  char text[32];
  std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", std::abs(tenths) / 10, std::abs(tenths) % 10);
  return text;
}

AlignPageValues ReadAlignPage() {
  FrameState& f = frame();
  AlignerSettings& s = shell().aligner;
  AlignPageValues v;
  v.inputKind = s.nAutopara;
  // The hundreds carry the switch and the rest the strength: 132 shows as on with 32.
  v.sharpen = f.nSharpness >= 100;
  v.sharpness = std::to_string(f.nSharpness % 100);
  v.barrel = s.nBarrel >= 10000;
  v.barrelText = BarrelText(s.nBarrel);
  v.hideWindow = s.APWindow == 1;
  v.bestPrecision = s.APSpeed == 1;
  v.report = s.nReport == 1;
  v.windowChoice = s.stereoWindowMode;
  v.deviation = std::to_string(s.stereoWindowDeviation / 10) + "." + std::to_string(s.stereoWindowDeviation % 10);
  v.infinity = std::to_string(s.nInfinity);
  v.autoCrop = f.nAutoCrop == 1;
  v.enlargedAdjust = f.nKantyo == 1;
  v.noRotation = s.nNotuserot == 1;
  v.matcherFolder = s.Autopano;
  v.alignStep = std::to_string(f.alignStep);
  return v;
}

void ApplyAlignPage(const AlignPageValues& v) {
  FrameState& f = frame();
  AlignerSettings& s = shell().aligner;
  // Taken before anything is changed, since the sharpness and the step are compared below with the
  // texts the page showed.
  const AlignPageValues shown = ReadAlignPage();
  s.nAutopara = Clamp(v.inputKind, kInputPairKind);
  WriteSettingInt(kInputPairKind.key, s.nAutopara);
  // A strength beyond the offered range stays as stored unless the user changed the number or the
  // switch.
  if (v.sharpness != shown.sharpness || v.sharpen != shown.sharpen)
    f.nSharpness = Clamp(ParseInt(v.sharpness), kSharpenAmount) + 100 * v.sharpen;
  WriteSettingInt(kAlignSharpness.key, f.nSharpness);
  // Packs the switch and the shifted tenths as BarrelText expects them: a held value of 12 becomes
  // 5012, or 15012 with the correction on.
  s.nBarrel = kBarrelTenths.Hold(ParseHundredths(v.barrelText) / 10) + 10000 * v.barrel + 5000;
  WriteSettingInt(kBarrelSetting.key, s.nBarrel);
  s.APWindow = v.hideWindow;
  s.APSpeed = v.bestPrecision;
  s.nReport = v.report;
  WriteSettingInt("APWindow", s.APWindow);
  WriteSettingInt("APSpeed", s.APSpeed);
  WriteSettingInt("nReport", s.nReport);
  s.stereoWindowMode = Clamp(v.windowChoice, kDeviationChoice);
  // Only the number belonging to the chosen mode is read; the other keeps its old value, ready for
  // when its mode is chosen again.
  if (s.stereoWindowMode == 3) s.stereoWindowDeviation = kDeviationTenths.Hold(ParseHundredths(v.deviation) / 10);
  if (s.stereoWindowMode == 4) {
    s.nInfinity = kFarPointSpacing.Hold(ParseInt(v.infinity));
    WriteSettingInt("nInfinity", s.nInfinity);
  }
  // The mode takes the last digit and the deviation the digits above it: mode 3 with 25 tenths is
  // written as 253.
  WriteSettingInt(kStereoWindowSetting.key, s.stereoWindowMode + 10 * s.stereoWindowDeviation);
  f.nAutoCrop = v.autoCrop;
  f.nKantyo = v.enlargedAdjust;
  s.nNotuserot = v.noRotation;
  WriteSettingInt("nAutoCrop", f.nAutoCrop);
  WriteSettingInt("nKantyo", f.nKantyo);
  WriteSettingInt("nNotuserot", s.nNotuserot);
  s.Autopano = Cut(v.matcherFolder);
  WriteSettingString("Autopano", s.Autopano);
  // Runs after the write, so the setting holds the text of the page, and the matcher kind in
  // memory follows the new folder.
  s.featureMatcherKind = DetectFeatureMatcher(s.Autopano);
  if (v.alignStep != shown.alignStep) f.alignStep = Clamp(ParseInt(v.alignStep), kAlignStep.low, kAlignStepMost);
  WriteSettingInt(kAlignStep.key, f.alignStep);
}

}  // namespace lentiva
