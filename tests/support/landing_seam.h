// Plays another program between the file door's check and its rename, and
// lists what the door may have left beside its targets.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/safe_file.h"

namespace lentiva::test {

// Installs a landing seam for the length of a scope.
class LandingSeamScope {
 public:
  explicit LandingSeamScope(std::function<void(const std::string& to)> beforeRename, bool noExchange = false,
                            std::function<void(const std::string& to)> step = nullptr) {
    platform::SetLandingTestSeam({std::move(beforeRename), noExchange, std::move(step)});
  }
  ~LandingSeamScope() { platform::SetLandingTestSeam({}); }
  LandingSeamScope(const LandingSeamScope&) = delete;
  LandingSeamScope& operator=(const LandingSeamScope&) = delete;
};

// While it lives, every sync of a written file fails with `syncError` (ENOSPC:
// a full disk) and every landing's rename with `renameError` (EPERM: an
// immutable file at the target), for the commands' tests of what they say.
class DiskFailureScope {
 public:
  DiskFailureScope(int syncError, int renameError) {
    platform::LandingTestSeam seam;
    seam.syncError = syncError;
    seam.renameError = renameError;
    platform::SetLandingTestSeam(std::move(seam));
  }
  ~DiskFailureScope() { platform::SetLandingTestSeam({}); }
  DiskFailureScope(const DiskFailureScope&) = delete;
  DiskFailureScope& operator=(const DiskFailureScope&) = delete;
};

// The door's temporaries and kept files in `dir` (none once an operation ended).
// A name given in `users` is the user's own and not counted.
inline std::vector<std::string> DoorLeftovers(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".lvtmp-") != std::string::npos || name.find(".lvold-") != std::string::npos) names.push_back(name);
  }
  return names;
}

}  // namespace lentiva::test
