#pragma once

// What the save dialog does before its OK, for the benchmarks that answer it:
// its session opens on what the command hands it (the size text, the
// thumbnail).

#include <benchmark/benchmark.h>

#include "shell/base/save_dialog_request.h"
#include "shell/files/save_commands.h"
#include "shell/files/save_dialog_hooks.h"

namespace lentiva::bench {

inline void OpenSaveDialogSession(const SaveDialogRequest& request) {
  SaveState& s = saveState();
  const bool mpo = request.templateName == "SAVMPOPTION";
  SaveHookSession session = s.saveImage ? SaveHookSession(s.saveImage.get(), s.saveDialogKind, mpo)
                                        : SaveHookSession(s.saveSource.get(), s.saveDialogKind, mpo);
  benchmark::DoNotOptimize(session.sizeText().size());
}

}  // namespace lentiva::bench
