// Loading the settings the main frame starts with: every stored value read
// once, each with its default and its accepted range, into the frame's state,
// shell() and the shared font.
#pragma once

#include <string>

#include "shell/frame/frame_state.h"

namespace lentiva {

struct StartEnvironment {
  std::string programFolder;  // folder of the program file, without final "/"
  int desktopWidth = 1024;    // for the page-flip size "desktop"
  int desktopHeight = 768;
};

// Fills `state` (and the shared values of shell()) from the settings store,
// and loads the import plug-ins of the plug-in folder (`Susie32Plugin`).
// Missing or out-of-range values take their defaults; nothing is reported.
void LoadFrameSettings(FrameState& state, const StartEnvironment& env);

// The view margin (`nWaku`) and the large thumbnails' size (`ExtraSize`) as a
// start reads them: 0-99 else 5, 1-2048 else 420. The preferences store what
// these give, so that the value in use is the one the next start shows.
int HeldPaneMargin(int typed);
int HeldThumbnailSize(int typed);

// The default font of the text tools, before the stored "LOGFONT" is read.
void SetDefaultLogFont();

// The outside keypoint matcher in the folder: 1 generatekeys.exe, 3
// sift_keypoint.exe, 2 autopano.exe, else 0 with the folder set to "Code Interne".
int DetectFeatureMatcher(std::string& folder);

}  // namespace lentiva
