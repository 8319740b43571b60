#include "shell/system/preferences_pages.h"

#include <algorithm>
#include <cstdio>

#include "core/decimal_text.h"
#include "core/settings.h"
#include "shell/files/slide_show_open_dialog.h"
#include "shell/frame/frame_settings.h"
#include "shell/frame/frame_state.h"
#include "shell/state/shell_state.h"

namespace lentiva {
namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); }
std::string Cut(const std::string& text) { return text.substr(0, 259); }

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
  int depth = Clamp(ParseInt(v.undoDepth), 1, 99);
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
  f.nWcent = Clamp(v.spacing, kThumbnailSpacing.low, kThumbnailSpacing.high);
  WriteSettingInt("nWcent", f.nWcent);
  f.ExtraSize = kThumbnailSize.Hold(ParseInt(v.thumbnailSize));
  WriteSettingInt("ExtraSize", f.ExtraSize);
  f.Listview[2] = f.ExtraSize;
  std::string list;
  for (int i = 0; i < 9; ++i) list += (i ? "," : "") + std::to_string(f.Listview[i]);
  WriteSettingString("Listview", list);
  f.nWaku = kPaneMargin.Hold(ParseInt(v.margin));
  WriteSettingInt("nWaku", f.nWaku);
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
    f.TrimingSize[i] = ParseInt(v.presets[i]);
    text += std::to_string(f.TrimingSize[i]) + ",";
  }
  WriteSettingString("TrimingSize", text);
}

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
  s.nAutopara = Clamp(v.inputKind, 0, 2);
  WriteSettingInt("nAutopara", s.nAutopara);
  f.nSharpness = Clamp(ParseInt(v.sharpness), 0, 64) + 100 * v.sharpen;
  WriteSettingInt("nSharpness", f.nSharpness);
  s.nBarrel = Clamp(ParseHundredths(v.barrelText) / 10, -900, 900) + 10000 * v.barrel + 5000;
  WriteSettingInt("nBarrel", s.nBarrel);
  s.APWindow = v.hideWindow;
  s.APSpeed = v.bestPrecision;
  s.nReport = v.report;
  WriteSettingInt("APWindow", s.APWindow);
  WriteSettingInt("APSpeed", s.APSpeed);
  WriteSettingInt("nReport", s.nReport);
  s.stereoWindowMode = Clamp(v.windowChoice, 0, 4);
  if (s.stereoWindowMode == 3) s.stereoWindowDeviation = Clamp(ParseHundredths(v.deviation) / 10, 0, 500);
  if (s.stereoWindowMode == 4) {
    s.nInfinity = ParseInt(v.infinity);
    WriteSettingInt("nInfinity", s.nInfinity);
  }
  WriteSettingInt("nDeviation", s.stereoWindowMode + 10 * s.stereoWindowDeviation);
  f.nAutoCrop = v.autoCrop;
  f.nKantyo = v.enlargedAdjust;
  s.nNotuserot = v.noRotation;
  WriteSettingInt("nAutoCrop", f.nAutoCrop);
  WriteSettingInt("nKantyo", f.nKantyo);
  WriteSettingInt("nNotuserot", s.nNotuserot);
  s.Autopano = Cut(v.matcherFolder);
  WriteSettingString("Autopano", s.Autopano);
  s.featureMatcherKind = DetectFeatureMatcher(s.Autopano);
  f.alignStep = Clamp(ParseInt(v.alignStep), 1, 100);
  WriteSettingInt("nAdjustv", f.alignStep);
}

}  // namespace lentiva
