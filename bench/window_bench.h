// What the benchmarks that drive the real window share: a user-interface port
// that answers every question with OK and shows nothing, a photo-like pair in
// the slots, the window shown on it, and a main that runs the benchmarks
// inside an offscreen application.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/photo_eye.h"
#include "bench/quiet_ui.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/base/ui_port.h"

namespace lentiva::bench {

// Both slots hold a photo-like eye of w x h, the right one shifted by 40.
inline void LoadPhotoPair(int w, int h) {
  PairRecords& pr = pairRecords();
  pr.slotRecordA.image = PhotoEye(w, h, 0);
  pr.slotRecordB.image = PhotoEye(w, h, 40);
  pr.slotRecordA.loaded = pr.slotRecordB.loaded = 1;
  frame().leftLoaded = frame().rightLoaded = 1;
}

// The main window, 1600 x 1000, shown with its first events handled.
inline std::unique_ptr<MainFrame> ShownQuietFrame() {
  auto window = std::make_unique<MainFrame>(frame(), std::make_unique<QuietUi>());
  window->resize(1600, 1000);
  window->show();
  QApplication::processEvents();
  return window;
}

// Runs the registered benchmarks; `beforeQuit` frees what needs the
// application (the window) while it still exists.
inline int RunWindowBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit = {}) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (beforeQuit) beforeQuit();
  return 0;
}

}  // namespace lentiva::bench
