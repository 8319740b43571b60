/*
 * Holds one process-wide sink pointer, swapped and read atomically but never deleted here, and
 * computes the dialog bar's width.
 */
#include "platform/progress_sink.h"

#include <algorithm>
#include <atomic>

namespace lentiva::platform {
namespace {
std::atomic<ProgressSink*> installedSink{nullptr};
}

ProgressSink* SetProgressSink(ProgressSink* sink) { return installedSink.exchange(sink); }
ProgressSink* GetProgressSink() { return installedSink.load(); }

int DialogBarFill(int percent, int areaWidth) {
  // Multiplied as long long so the product cannot overflow int: 50 percent of 200 pixels gives
  // 10000 / 99 = 101.
  long long fill = static_cast<long long>(percent) * areaWidth / 99;
  return static_cast<int>(std::clamp<long long>(fill, 0, areaWidth));
}

}  // namespace lentiva::platform
