#include "shell/state/aligner_state.h"

#include "shell/state/codec_params.h"
#include "shell/state/run_flags.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"
#include "shell/state/ui_progress.h"
#include "shell/state/window_alignment.h"

namespace lentiva {

AlignerSettings AlignerSettingsOf(const ShellState& sh, const RunFlags& runs) {
  AlignerSettings s = sh.aligner;
  s.multiImage = runs.multiImageJobRunning == 1;
  s.seriesRowCount = runs.seriesRowCount;
  return s;
}

AlignerState WindowAlignerState() {
  const ShellState& sh = shell();
  AlignerState state;
  state.values = currentAlignment();
  state.camera = {sh.alignFocalLength, sh.alignFieldOfView, sh.alignCanvasHeight, sh.alignReversePerspective};
  state.autoAlignMode = sh.autoAlignMode;
  state.recompute = sh.autoAlignRecompute;
  state.fit = threadAlignerFit();
  return state;
}

void WriteWindowAlignerState(const AlignerState& state) {
  ShellState& sh = shell();
  currentAlignment() = state.values;
  sh.alignFocalLength = state.camera.focalLength;
  sh.alignFieldOfView = state.camera.fieldOfView;
  sh.alignCanvasHeight = state.camera.canvasHeight;
  sh.alignReversePerspective = state.camera.reversePerspective;
  sh.autoAlignMode = state.autoAlignMode;
  sh.autoAlignRecompute = state.recompute;
  threadAlignerFit() = state.fit;
}

namespace {

using Aligner = Status (*)(const AlignInput&, const AlignerSettings&, AlignerState&, ProgressStop&);

int RunOnWindow(Aligner aligner, WindowRef owner, const std::string& leftPath, const PackedDib* left,
                const PackedDib* right, ProgressStop& progress, int seriesIndex = 0) {
  BoxSink boxes(owner);
  AlignerState state = WindowAlignerState();
  const Status status = aligner(AlignInput{leftPath, left, right, seriesIndex, &boxes, JpegEncodeParamsOf(shell())},
                                AlignerSettingsOf(shell(), runFlags()), state, progress);
  WriteWindowAlignerState(state);
  return status.ok() ? 0 : 1;
}

}  // namespace

int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right, ProgressStop& progress, int seriesIndex) {
  return RunOnWindow(RunAutoAlignment, owner, leftPath, left, right, progress, seriesIndex);
}

int RunWindowCosimaAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                             const PackedDib* right, ProgressStop& progress) {
  return RunOnWindow(RunCosimaAlignment, owner, leftPath, left, right, progress);
}

int RunWindowAutoAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                           const PackedDib* right) {
  return RunWindowAutoAlignment(owner, leftPath, left, right, UiProgress());
}

int RunWindowCosimaAlignment(WindowRef owner, const std::string& leftPath, const PackedDib* left,
                             const PackedDib* right) {
  return RunWindowCosimaAlignment(owner, leftPath, left, right, UiProgress());
}

}  // namespace lentiva
