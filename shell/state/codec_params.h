// The codecs' parameters as the window's state and settings give them, and
// the showing of what the writers report.
#pragma once

#include "core/status.h"
#include "formats/codec_state.h"
#include "formats/gif_writer.h"
#include "formats/jpeg_writer.h"
#include "formats/lossless_jpeg.h"
#include "formats/save_by_type.h"
#include "formats/stereo_layout.h"
#include "platform/window_ref.h"
#include "shell/state/shell_state.h"
#include "shell/state/ui_progress.h"

namespace lentiva {

// The encoder's parameters from the window's state: its sampling variable
// (which a save without subsampling leaves at 0, as the encoder keeps it)
// and the setting NoghostRGB as it is now.
JpegEncodeParams JpegEncodeParamsOf(ShellState& state);
// The same for a batch thread: the sampling variable the calling thread uses
// (its own while the batch has given it one).
JpegEncodeParams ThreadJpegEncodeParams();

// The sampling variable of the calling thread: the window's, or the one of
// the innermost ThreadSamplingScope alive on the thread (the batch's entries
// encode side by side, each with its own, and its MPO join with 2).
int& ThreadJpegSampling();
class ThreadSamplingScope {
 public:
  explicit ThreadSamplingScope(int value);
  ~ThreadSamplingScope();
  ThreadSamplingScope(const ThreadSamplingScope&) = delete;
  ThreadSamplingScope& operator=(const ThreadSamplingScope&) = delete;

 private:
  int value_;
  int* saved_;
};

// The readers' options from the window's state, reporting to `progress`.
DecodeOptions DecodeOptionsOf(const ShellState& state, ProgressStop& progress);
// How a pasted picture holds both eyes.
StereoFileLayout InputStereoLayoutOf(const ShellState& state);
// The animated GIF's frame time.
GifParams GifParamsOf(const ShellState& state);
// The lossless operations of a batch thread: "copy all markers" as given,
// new thumbnails encoded with the thread's sampling reporting to `progress`,
// their messages shown at once without an owner.
LosslessParams ThreadLosslessParams(int copyAllMarkers, ProgressStop& progress);

// Shows the status's messages on `owner`, in order; 1 when it is ok, else 0
// (the writers' old result).
int ShowWriteStatus(platform::WindowRef owner, const Status& status);
// The same for a save by type: its result, kept in the status's code.
SaveByTypeResult ShowSaveByTypeStatus(platform::WindowRef owner, const Status& status);

// Shows the status's messages on `owner`, in order; its code.
int ShowStatusCode(platform::WindowRef owner, const Status& status);
// A sink that shows each message at once, without an owner.
StatusSink& UnownedBoxes();

}  // namespace lentiva
