// Loading the settings the main frame starts with: every stored value read
// once, each with its default and its accepted range, into the frame's state,
// shell() and the shared font.
#pragma once

#include <span>
#include <string>

#include "core/stored_values.h"
#include "shell/frame/frame_state.h"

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

// The whole numbers the start reads straight into a field, each as its table
// says (the packed values, lists, texts and the page-flip size are read beside
// them).
std::span<const StoredField<FrameState>> FrameStoredValues();
std::span<const StoredField<ShellState>> ShellStoredValues();
std::span<const StoredField<AlignerSettings>> AlignerStoredValues();

// The default font of the text tools, before the stored "LOGFONT" is read.
void SetDefaultLogFont();

// The outside keypoint matcher in the folder: 1 generatekeys.exe, 3
// sift_keypoint.exe, 2 autopano.exe, else 0 with the folder set to "Code Interne".
int DetectFeatureMatcher(std::string& folder);

}  // namespace lentiva
