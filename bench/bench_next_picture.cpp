// The next picture of a folder (2069) on 2 x 12 MP JPEG pairs, to the painted
// frame, beside opening a pair of the same folder (2072) to the painted frame
// in the same window. Runs the window offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/photo_eye.h"
#include "core/packed_dib.h"
#include "formats/jpeg_writer.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"

#include "bench/window_bench.h"

namespace {

using namespace lentiva;

constexpr int kW = 4000, kH = 3000;  // 12 MP per eye

using bench::QuietUi;

// Two pairs in one folder: a_L, a_R, b_L, b_R (2069 steps by a pair and wraps).
struct Folder {
  std::string path = std::filesystem::temp_directory_path() / "lentiva_bench_next/";
  Folder() {
    std::filesystem::create_directories(path);
    int shift = 0;
    for (const char* name : {"a_L.jpg", "a_R.jpg", "b_L.jpg", "b_R.jpg"}) {
      DibPtr eye = bench::PhotoEye(kW, kH, shift += 20);
      RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(eye.get()), kW, kH);
      SaveRgbAsJpeg(path + name, rgb.get(), kW, kH, JpegSaveKind::Colour, 90, JpegEncodeParams{}, NoProgress());
    }
  }
  ~Folder() { std::filesystem::remove_all(path); }
};

struct Window {
  Folder folder;
  std::unique_ptr<MainFrame> frame;
  Window() {
    frame = std::make_unique<MainFrame>(lentiva::frame(), std::make_unique<QuietUi>());
    frame->resize(1600, 1000);
    frame->show();
    QApplication::processEvents();
    Open("a");
  }
  ~Window() {
    frame.reset();
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
  }
  void Open(const std::string& base) {
    FrameState& f = lentiva::frame();
    f.leftFileName = folder.path + base + "_L.jpg";
    f.rightFileName = folder.path + base + "_R.jpg";
    frame->bus().Send(2072);
    frame->bus().DrainPosted();  // the start options and the fit
  }
  // What the screen gets: every shown pane drawn.
  void Paint() {
    ViewContainer* view = frame->viewContainer();
    for (int i = 0; i < 3; ++i)
      if (!view->pane(i)->geometry().isEmpty()) view->pane(i)->repaint();
  }
};

std::unique_ptr<Window> gWindow;  // made once, gone before the application

Window& TheWindow() {
  if (!gWindow) gWindow = std::make_unique<Window>();
  return *gWindow;
}

void BM_OpenPairToPaintedFrame(benchmark::State& state) {
  Window& w = TheWindow();
  bool b = true;
  for (auto _ : state) {
    w.Open(b ? "b" : "a");
    w.Paint();
    b = !b;
  }
  if (!pairRecords().BothLoaded()) state.SkipWithError("the pair did not open");
}
BENCHMARK(BM_OpenPairToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

void BM_NextPictureToPaintedFrame(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    const std::string before = pairRecords().stereoPair.left->path;
    w.frame->bus().Send(2069);
    w.frame->bus().DrainPosted();
    w.Paint();
    if (pairRecords().stereoPair.left->path == before) state.SkipWithError("2069 did not step");
  }
  if (!pairRecords().BothLoaded()) state.SkipWithError("the next pair did not open");
}
BENCHMARK(BM_NextPictureToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return lentiva::bench::RunWindowBenchmarks(argc, argv, [] { gWindow.reset(); });
}
