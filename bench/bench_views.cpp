// The view of the main window on a pair of 12-megapixel eyes: one zoom step
// (rebuild of the view images and repaint of the panes) with fast scaling, and
// with the resampled build that follows it when resampling is on, and the time from opening two JPEG files to the first
// painted frame. Runs the window offscreen.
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
#include "shell/view/view_state.h"
#include "stereo/view_builder.h"

#include "bench/window_bench.h"
#include "shell/state/shell_state.h"

namespace {

using namespace lentiva;

constexpr int kW = 4000, kH = 3000;  // 12 MP per eye

using bench::PhotoEye;


void PaintPanes(MainFrame& window) {
  ViewContainer* view = window.viewContainer();
  for (int i = 0; i < 3; ++i)
    if (!view->pane(i)->geometry().isEmpty()) benchmark::DoNotOptimize(view->pane(i)->grab());
}

void BM_ZoomStep(benchmark::State& state) {
  const int quality = int(state.range(0));
  bench::LoadPhotoPair(kW, kH);
  auto window = bench::ShownQuietFrame();
  shell().nZResample = quality;
  shell().displayMode = 0;
  shell().zoomPercent = 20;
  bool in = true;
  for (auto _ : state) {
    // A step in and out alternately, so that the zoom stays near 20 %.
    shell().fastRenderPending = 0;
    window->bus().Send(in ? 2004 : 2005);
    if (quality) {
      // The resampled build that follows once the steps stop.
      shell().fastRenderPending = 0;
      window->RebuildView(shell().zoomPercent, shell().displayMode);
    }
    PaintPanes(*window);
    in = !in;
  }
  state.SetLabel(quality ? "fast step, then the resampled build" : "fast scaling");
  window.reset();
  ClearImageSlot(pairRecords().slotRecordA);
  ClearImageSlot(pairRecords().slotRecordB);
}
BENCHMARK(BM_ZoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_OpenPairToFirstFrame(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() / "lentiva_bench_views/";
  std::filesystem::create_directories(folder);
  const std::string left = folder + "bench_L.jpg", right = folder + "bench_R.jpg";
  for (auto [path, shift] : {std::pair{left, 0}, std::pair{right, 40}}) {
    DibPtr eye = PhotoEye(kW, kH, shift);
    RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(eye.get()), kW, kH);
    SaveRgbAsJpeg(path, rgb.get(), kW, kH, JpegSaveKind::Colour, 90, JpegEncodeParams{}, NoProgress());
  }
  for (auto _ : state) {
    frame() = FrameState{};
    auto window = bench::ShownQuietFrame();
    FrameState& f = frame();
    f.leftFileName = left;
    f.rightFileName = right;
    f.openedFromCommandLine = 1;
    window->bus().Send(2072);
    window->bus().DrainPosted();  // the start options and the fit
    PaintPanes(*window);
    state.PauseTiming();
    window.reset();
    ClearImageSlot(pairRecords().slotRecordA);
    ClearImageSlot(pairRecords().slotRecordB);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenPairToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return lentiva::bench::RunWindowBenchmarks(argc, argv); }
