/*
 * Fills the codecs' parameters from the window's state and shows the statuses they give back. The
 * JPEG sampling is handed over as a pointer to a live variable: the window's own, or the one
 * ThreadJpegSampling picks for the calling thread.
 */
#include "shell/state/codec_params.h"

#include "core/settings.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {

namespace {
bool NoGhostRgbSetting() { return ReadSettingInt("NoghostRGB") != 0; }
}  // namespace

JpegEncodeParams JpegEncodeParamsOf(ShellState& state) { return {&state.jpegSampling, NoGhostRgbSetting()}; }

// The pointer may lead into a ThreadSamplingScope, so the parameters must not outlive that scope.
JpegEncodeParams ThreadJpegEncodeParams() { return {&ThreadJpegSampling(), NoGhostRgbSetting()}; }

namespace {
// Null means that the thread has no scope and uses the window's variable.
thread_local int* threadSampling = nullptr;
}  // namespace

int& ThreadJpegSampling() { return threadSampling ? *threadSampling : shell().jpegSampling; }

// Scopes nest: one of 2 inside one of 1 gives 2, and its end brings back 1. They must end in
// reverse order, on the thread that made them.
ThreadSamplingScope::ThreadSamplingScope(int value) : value_(value), saved_(threadSampling) {
  threadSampling = &value_;
}
ThreadSamplingScope::~ThreadSamplingScope() { threadSampling = saved_; }

DecodeOptions DecodeOptionsOf(const ShellState& state, ProgressStop& progress) {
  return {state.overlayKeyColour, state.lzwReadSwitch, &progress};
}

StereoFileLayout InputStereoLayoutOf(const ShellState& state) { return StereoFileLayout(state.inputStereoLayout); }

GifParams GifParamsOf(const ShellState& state) { return {state.nAniint}; }

LosslessParams ThreadLosslessParams(int copyAllMarkers, ProgressStop& progress) {
  return {copyAllMarkers == 1, ThreadJpegEncodeParams(), &progress, &UnownedBoxes()};
}

int ShowWriteStatus(platform::WindowRef owner, const Status& status) {
  ShowStatus(owner, status);
  return status.ok() ? 1 : 0;
}

SaveByTypeResult ShowSaveByTypeStatus(platform::WindowRef owner, const Status& status) {
  ShowStatus(owner, status);
  return SaveByTypeResult(status.code());
}

int ShowStatusCode(platform::WindowRef owner, const Status& status) {
  ShowStatus(owner, status);
  return status.code();
}

StatusSink& UnownedBoxes() {
  static BoxSink boxes(nullptr);
  return boxes;
}

}  // namespace lentiva
