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

}  // namespace lentiva
