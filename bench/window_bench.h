// What the benchmarks that drive the real window share: a user-interface port
// that answers every question with OK and shows nothing, a photo-like pair in
// the slots, the window shown on it, the window opening a pair's files and
// saving it through its save dialog, and a main that runs the benchmarks
// inside an offscreen application.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/photo_eye.h"
#include "bench/quiet_ui.h"
#include "bench/save_dialog_work.h"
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

// The quiet port with the save dialog's work: its session opens on what the
// command hands it (the size text, the thumbnail), and OK chooses `out`.
class SavingUi : public QuietUi {
 public:
  std::string out;
  SaveDialogResult RunSaveDialog(const SaveDialogRequest& request) override {
    OpenSaveDialogSession(request);
    return SaveDialogResult{out, 1};
  }
};

// The main window on a SavingUi, 1600 x 1000, shown.
struct SavingWindow {
  SavingUi* ui = nullptr;
  std::unique_ptr<MainFrame> window;
  SavingWindow() {
    auto port = std::make_unique<SavingUi>();
    ui = port.get();
    window = std::make_unique<MainFrame>(frame(), std::move(port));
    window->resize(1600, 1000);
    window->show();
    QApplication::processEvents();
  }
  ~SavingWindow() {
    window.reset();
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
  }
  // The whole command on the pair dir/left.jpg, dir/right.jpg: the open
  // (2072), `prepare`, then each of `commands`, the last one the save, whose
  // dialog chooses `out`. The open's share of the time goes to *open. False
  // when the pair did not open.
  bool OpenAndSave(const std::string& dir, const std::string& out, const std::function<void()>& prepare,
                   const std::vector<int>& commands, double* open) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    FrameState& f = frame();
    f.leftFileName = dir + "left.jpg";
    f.rightFileName = dir + "right.jpg";
    f.imageModified = 0;
    window->bus().Send(2072);
    window->bus().DrainPosted();
    *open += std::chrono::duration<double>(Clock::now() - t0).count();
    if (!pairRecords().BothLoaded()) return false;
    if (prepare) prepare();
    ui->out = out;
    for (int id : commands) {
      window->bus().Send(id);
      window->bus().DrainPosted();
    }
    return true;
  }
};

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
