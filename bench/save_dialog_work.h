#pragma once

// What the save dialog does before its OK, for the benchmarks that answer it:
// its session opens on what the command hands it (the size text, the
// thumbnail). And the anaglyph save's parameters, set alike in the window
// benchmark and in its whole-process child.

#include <benchmark/benchmark.h>

#include "shell/base/frame_state.h"
#include "shell/base/save_dialog_request.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"
#include "shell/state/shell_state.h"
#include "shell/state/window_alignment.h"
#include "stereo/alignment_values.h"

namespace lentiva::bench {

inline constexpr int kAnaglyphSaveQuality = 92;

inline void OpenSaveDialogSession(const SaveDialogRequest& request) {
  SaveState& s = saveState();
  const bool mpo = request.templateName == "SAVMPOPTION";
  SaveHookSession session = s.saveImage ? SaveHookSession(s.saveImage.get(), s.saveDialogKind, mpo)
                                        : SaveHookSession(s.saveSource.get(), s.saveDialogKind, mpo);
  benchmark::DoNotOptimize(session.sizeText().size());
}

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
