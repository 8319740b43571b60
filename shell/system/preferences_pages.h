// The values of the preferences sheet's pages and how OK applies them: each
// page writes its settings at once; numbers are clamped as the pages show.
#pragma once

#include <array>
#include <string>

namespace lentiva {

struct GeneralPageValues {
  std::string pluginFolder, editor, exiftool;
  bool editWithEditor = false, exifBackup = false;
  std::string slideTime;  // tenths of a second, as typed
  std::string soundPlayer;  // SlideSoundPlayer
  bool largePhone = false;  // 320 x 120 instead of 220 x 88
  bool noPage = false, winMax = false, rethum = false;
  std::string undoDepth;  // nUndoBC + 1, as typed
};
GeneralPageValues ReadGeneralPage();
// Applies the page; true when the undo history is now deeper than allowed and
// must be emptied (command 2039).
bool ApplyGeneralPage(const GeneralPageValues& v, int undoCount, int redoCount);

struct ViewPageValues {
  int spacing = 0;  // nWcent
  unsigned background = 0;  // BorderBackground, red in the low byte
  std::string margin, thumbnailSize;
};
ViewPageValues ReadViewPage();
void ApplyViewPage(const ViewPageValues& v);

struct CropPageValues {
  bool twoStep = false, resizeAfterFree = false;
  std::array<std::string, 10> presets;
};
CropPageValues ReadCropPage();
void ApplyCropPage(const CropPageValues& v);

struct AlignPageValues {
  int inputKind = 0;  // nAutopara
  bool sharpen = false;
  std::string sharpness;
  bool barrel = false;
  std::string barrelText;
  bool hideWindow = false, bestPrecision = false, report = false;
  int windowChoice = 0;  // stereo-window choice 0-4
  std::string deviation, infinity;
  bool autoCrop = false, enlargedAdjust = false, noRotation = false;
  std::string matcherFolder, alignStep;
};
AlignPageValues ReadAlignPage();
void ApplyAlignPage(const AlignPageValues& v);

// The barrel correction as the page shows it: "%d.%d" or "-%d.%d" tenths.
std::string BarrelText(int nBarrel);
// The programs of these pages: Linux executables carry no ".EXE" pattern.
inline constexpr const char* kProgramFilter = "Application externe (*)";

}  // namespace lentiva
