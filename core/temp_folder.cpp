#include "core/temp_folder.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/folder_hold.h"
#include "platform/private_dir.h"

namespace lentiva {
namespace {

constexpr int kRotation = 6;         // lva_tmp0 .. lva_tmp5, as the counter runs
constexpr int kFurtherFolders = 58;  // past six live runs: lva_tmp6 and on, the counter untouched

std::mutex runMutex;
std::string& RunName() {
  static std::string name;
  return name;
}
// The folders this process holds, by name (tests switch the run's name; a
// folder taken once stays this process's until it is removed).
struct Held {
  std::unique_ptr<platform::FolderHold> hold;
  bool madeUntold = false;  // made by this run, and CreateTempFolder has not said so yet
};
std::map<std::string, Held>& Holds() {
  static std::map<std::string, Held> holds;
  return holds;
}

// Takes `name` for this process (runMutex held); false when another live run
// holds it or it cannot be had.
bool HoldLocked(const std::string& base, const std::string& name) {
  if (Holds().count(name)) return true;
  platform::FolderHold::Outcome outcome;
  auto hold = platform::FolderHold::Take(JoinPath(base, name), &outcome);
  if (!hold) return false;
  Holds()[name] = Held{std::move(hold), outcome == platform::FolderHold::Outcome::Made};
  return true;
}

}  // namespace

void SetRunTempFolderName(const std::string& name) {
  std::lock_guard<std::mutex> lock(runMutex);
  RunName() = name;
}

std::string RunTempFolderName() {
  std::lock_guard<std::mutex> lock(runMutex);
  return RunName();
}

std::string AdvanceTempFolderNumber() {
  std::string text;
  ReadSettingString("TmpFolderNum", text);
  long long n = static_cast<long long>(ParseInt(text)) + 1;
  if (n < 0 || n > 5) n = 0;
  const std::string base = platform::PrivateTempBase();
  int taken = int(n);
  std::string name = "lva_tmp" + std::to_string(n);
  if (!base.empty()) {
    std::lock_guard<std::mutex> lock(runMutex);
    for (int i = 0; i < kRotation + kFurtherFolders; ++i) {
      const int number = i < kRotation ? int((n + i) % kRotation) : i;
      const std::string candidate = "lva_tmp" + std::to_string(number);
      if (!HoldLocked(base, candidate)) continue;
      taken = i < kRotation ? number : taken;
      name = candidate;
      break;
    }
  }
  // At once: a second run started now must see this folder as taken.
  WriteSettingInt("TmpFolderNum", taken);
  SetRunTempFolderName(name);
  return name;
}

int CreateTempFolder(std::string& path) {
  path.clear();
  const std::string base = platform::PrivateTempBase();
  if (base.empty()) return 0;
  std::lock_guard<std::mutex> lock(runMutex);
  const std::string name = RunName();
  if (name.empty()) return 0;
  if (!HoldLocked(base, name)) return 0;
  path = JoinPath(base, name) + "/";
  Held& held = Holds()[name];
  const bool made = held.madeUntold;
  held.madeUntold = false;
  return made ? 1 : 0;
}

void RemoveTempFolder() {
  std::unique_ptr<platform::FolderHold> hold;
  {
    std::lock_guard<std::mutex> lock(runMutex);
    auto it = Holds().find(RunName());
    if (it == Holds().end()) return;
    hold = std::move(it->second.hold);
    Holds().erase(it);
  }
  hold->RemoveAndRelease();
}

}  // namespace lentiva
