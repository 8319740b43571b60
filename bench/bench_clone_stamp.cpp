// The clone brush while a stroke is drawn: one 200-pixel stamp on 1600 x 1000
// view eyes followed by the repaint of the stamped square, beside a whole
// screen copy and repaint, the repaint alone and the stamp alone. Runs the
// window offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "bench/photo_eye.h"
#include "core/clone_brush.h"
#include "shell/state/pair_records.h"
#include "shell/base/frame_state.h"
#include "shell/frame/main_frame.h"
#include "shell/view/view_container.h"
#include "shell/view/view_pane.h"
#include "shell/view/view_state.h"
#include "stereo/clone_stamp.h"
#include "stereo/view_builder.h"

#include "bench/window_bench.h"
#include "shell/state/shell_state.h"

namespace {

using namespace lentiva;

constexpr int kW = 1600, kH = 1000;


struct Window {
  std::unique_ptr<MainFrame> frame;
  ViewPane* right = nullptr;
  Window() {
    bench::LoadPhotoPair(kW, kH);
    frame = bench::ShownQuietFrame();
    shell().displayMode = 0;
    shell().zoomPercent = 100;
    frame->RebuildView(100, 0);
    QApplication::processEvents();
    RebuildCloneBrush(0, 200, 50, shell().zoomPercent);
    right = frame->viewContainer()->pane(2);
  }
};

std::unique_ptr<Window> gWindow;  // made once, gone before the application

Window& TheWindow() {
  if (!gWindow) gWindow = std::make_unique<Window>();
  return *gWindow;
}

ToolPoint StampPoint(int i) { return {200 + (i * 7) % 1200, 200 + (i * 3) % 600}; }

void Stamp(int i) {
  ViewState& v = viewState();
  const ToolPoint p = StampPoint(i);
  StampClonePreview(v.viewLeftImage.get(), v.viewRightImage.get(), p.x, p.y, cloneBrush().cloneBrushZoomedMask.get());
}

// What a stroke does per stamp: the container stamps the view and draws the
// stamped square again.
void BM_StampAndRepaint(benchmark::State& state) {
  Window& w = TheWindow();
  int i = 0;
  for (auto _ : state) {
    ToolOutcome o;
    o.stamp = StampPoint(i++);
    w.frame->viewContainer()->ApplyToolOutcome(o);
  }
}
BENCHMARK(BM_StampAndRepaint)->Unit(benchmark::kMillisecond);

// The former way, for comparison: a whole new screen copy and a whole repaint.
void BM_StampAndWholeCopy(benchmark::State& state) {
  Window& w = TheWindow();
  int i = 0;
  for (auto _ : state) {
    Stamp(i++);
    ++view().imageGeneration;
    w.right->repaint();
  }
}
BENCHMARK(BM_StampAndWholeCopy)->Unit(benchmark::kMillisecond);

void BM_RepaintOnly(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) w.right->repaint();
}
BENCHMARK(BM_RepaintOnly)->Unit(benchmark::kMillisecond);

void BM_StampOnly(benchmark::State& state) {
  TheWindow();
  int i = 0;
  for (auto _ : state) Stamp(i++);
}
BENCHMARK(BM_StampOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return lentiva::bench::RunWindowBenchmarks(argc, argv, [] { gWindow.reset(); });
}
