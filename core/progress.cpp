/*
 * Bridges the plug-in callback to ProgressStop objects and supplies one shared silent reporter.
 */
#include "core/progress.h"

namespace lentiva {

ProgressStop& NoProgress() {
  class Silent : public ProgressStop {
   public:
    void Progress(int, ProgressPhase) override {}
  };
  static Silent silent;
  return silent;
}

int32_t SusieProgressCallback(int32_t num, int32_t denom, intptr_t data) {
  // num is widened to 64 bits first, so multiplying by 100 cannot overflow.
  if (auto* progress = reinterpret_cast<ProgressStop*>(data))
    progress->Progress(denom == 0 ? 0 : static_cast<int>(int64_t(num) * 100 / denom));
  return 0;
}

}  // namespace lentiva
