#pragma once

// The anaglyph save's parameters, set alike in the window benchmark and in
// its whole-process child.

#include "shell/base/frame_state.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace lentiva::bench {

inline constexpr int kAnaglyphSaveQuality = 92;

inline void SetAnaglyphSaveParameters() {
  FrameState& f = frame();
  f.nQuality = kAnaglyphSaveQuality;
  f.nTgtSize = {0, 0};
  f.nSamnail = 0;
  f.showSavedJpeg = 0;
  shell().jpegSampling = 0;
  shell().border.ShowBorder = 0;
  currentAlignment() = AlignmentValues{};
}

}  // namespace lentiva::bench
