// Loading the settings the main frame starts with: every stored value read
// once, each with its default and its accepted range, into the frame's state,
// shell() and the shared font.
#pragma once

#include <climits>
#include <span>
#include <string>

#include "core/decoration_settings.h"
#include "core/stored_values.h"
#include "formats/stereo_layout.h"
#include "platform/settings_store.h"
#include "shell/base/frame_state.h"

namespace lentiva {

struct ShellState;
struct AlignerSettings;

struct StartEnvironment {
  std::string programFolder;  // folder of the program file, without final "/"
  int desktopWidth = 1024;    // for the page-flip size "desktop"
  int desktopHeight = 768;
};

// Fills `state` (and the shared values of shell()) from the settings store,
// and loads the import plug-ins of the plug-in folder (`Susie32Plugin`).
// Missing or out-of-range values take their defaults; nothing is reported.
void LoadFrameSettings(FrameState& state, const StartEnvironment& env);

// The stored values a dialog also takes in. The preferences hold what the user
// typed to the same rule, so that the value in use is the one the next start
// shows: the view margin, the large thumbnails' size, the slide-show interval
// (tenths of a second), the thumbnails' spacing and each side of the custom
// page-flip size (n3DSizew, n3DSizeh; one of 0 or less asks for no custom size).
inline constexpr StoredInt kPaneMargin{"nWaku", 5, 0, 99, 5};
inline constexpr StoredInt kPageFlipCustomSide{"n3DSizew", 0, 1, 16384};
inline constexpr StoredInt kThumbnailSize{"ExtraSize", 420, 1, 2048, 420};
inline constexpr StoredInt kSlideInterval{"SlideTime", 30, 1, 3600, 30};
inline constexpr StoredInt kThumbnailSpacing{"nWcent", 0, 0, 2, 0};
// The undo depth less one: the histories hold kUndoHistorySize entries, so a
// last entry outside 0-99 takes the default.
inline constexpr StoredInt kUndoDepth{"nUndoBC", 98, 0, 99, 98};
// Sharpening after an alignment, packed as 100 x on + a strength of the
// sharpening's own range.
inline constexpr StoredInt kAlignSharpness{"nSharpness", 30, 0, 100 + kSharpenAmount.high, 30};
// The step of the arrow keys' nudges, in pixels.
inline constexpr StoredInt kAlignStep{"nAdjustv", 4, 1, INT_MAX, 4};
// The size of the printed cards' texts, 1 to 5.
inline constexpr StoredInt kPrintTextSize{"nFsize", 5, 1, 5, 5};
// What is shown after a save: five check boxes, a decimal digit each (the web
// page, the animated GIF, the JPEG, the PNG, the GIF).
inline constexpr StoredInt kShowSavedPages{"nJhtm", 11, 0, 11111, 11};
// A side of the five preset crops (width, height; 0 is no crop).
inline constexpr StoredInt kCropPresetSide{"TrimingSize", 0, 0, kMaxDibSide};
// The gap between the images stacked on a printed page, in millimetres.
inline constexpr StoredInt kPrintGap{"nMulprmgn", 10, 0, 100};
// The page-flip driver: the setup's four radios (Win3D, NVIDIA, OpenGL, 3D
// Vision); any other value is the default's.
inline constexpr StoredInt kPageFlipDriver{"nVidia", 1, 0, 3, 1};
// The open dialogs' and the batch dialogs' preview switch: on only when 1.
inline constexpr StoredInt kOpenPreview{"nOpenPreview", 0, 0, 1, 0};

// The whole numbers the start reads straight into a field, each as its table
// says (the packed values, lists, texts and the page-flip size are read beside
// them).
std::span<const StoredField<FrameState>> FrameStoredValues();
std::span<const StoredField<ShellState>> ShellStoredValues();
std::span<const StoredField<AlignerSettings>> AlignerStoredValues();
// The frame's other stored whole numbers, read beside the tables above or by
// the dialogs when they open (the packed values' parts have rules of their
// own where they are unpacked).
std::span<const StoredInt> FrameOtherStoredValues();

// The settings store's word that written settings are not kept, as the user
// reads it, and its report: a warning box, once until settings are kept again
// (installed at start-up, before the first setting is written).
std::string SettingsNotKeptText(const platform::StoreProblem& problem);
void InstallSettingsNotKeptReport();

// The default font of the text tools, before the stored "LOGFONT" is read.
void SetDefaultLogFont();

// The outside keypoint matcher in the folder: 1 generatekeys.exe, 3
// sift_keypoint.exe, 2 autopano.exe, else 0 with the folder set to "Code Interne".
int DetectFeatureMatcher(std::string& folder);

// HOLO: a stored angle outside 0..100 becomes 20; "nHolo" of the two values.
int OpenedHoloAngle(int angle);

// The layout code a recent file is stored with ("FileTypeHistory"): a stereo
// file's layout (side by side to single image), a pair of files, or a picture
// opened alone; any other code reads as side by side.
inline constexpr int kSingleImageHistoryCode = 25;
inline constexpr int kRecentLayoutCodes[] = {
    int(StereoFileLayout::SideBySide),   int(StereoFileLayout::OverUnder),
    int(StereoFileLayout::Interlaced),   int(StereoFileLayout::AnaglyphGrey),
    int(StereoFileLayout::RotatedOverUnder), int(StereoFileLayout::AnaglyphColour),
    int(StereoFileLayout::TriDeltaHH),   int(StereoFileLayout::TriDeltaBB),
    int(StereoFileLayout::LeftRightLeft), int(StereoFileLayout::SingleImage),
    int(StereoFileLayout::SeparateFiles), kSingleImageHistoryCode,
};
inline constexpr StoredInt kRecentLayoutCode{
    .key = "FileTypeHistory", .fallback = 0, .outside = 0, .allowed = kRecentLayoutCodes};

// True when the letters added to a chosen name keep the derived name whole and
// in the chosen name's folder: no folder separator (a "/", or the "\" of a
// name written on Windows) and no control character (a NUL cuts the name).
bool EyeLettersStayInFolder(const std::string& letters);

// The alternation interval every timer uses: nAniint limited to 10..600.
int ClampedAnimationInterval(int nAniint);

}  // namespace lentiva
