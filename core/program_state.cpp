#include "core/program_state.h"

namespace lentiva {

ShellState& shell() {
  static ShellState state;
  return state;
}

BatchState& batch() {
  static BatchState state;
  return state;
}

namespace {
thread_local int* threadJpegSampling = nullptr;
}

int& jpegSampling() { return threadJpegSampling ? *threadJpegSampling : shell().jpegSampling; }

ScopedJpegSampling::ScopedJpegSampling(int value) : value_(value), saved_(threadJpegSampling) {
  threadJpegSampling = &value_;
}
ScopedJpegSampling::~ScopedJpegSampling() { threadJpegSampling = saved_; }

void StepExifClock() {
  auto& t = shell().mpoExifDateTime;
  int seconds = t[3] * 3600 + t[4] * 60 + t[5];
  if (seconds >= 23 * 3600 + 59 * 60 + 59) return;
  ++seconds;
  t[3] = seconds / 3600;
  t[4] = seconds / 60 % 60;
  t[5] = seconds % 60;
}

}  // namespace lentiva
