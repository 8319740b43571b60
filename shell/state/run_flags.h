// Flags the batch sets while it runs and the window's commands read: whether
// a multi-image job runs, and whether the MPO container recompresses its eyes.
#pragma once

#include <atomic>

namespace lentiva {

struct RunFlags {
  std::atomic<int> multiImageJobRunning{0};
  int seriesRowCount = 0;
  int mpoRecompress = 0;
};

RunFlags& runFlags();

}  // namespace lentiva
