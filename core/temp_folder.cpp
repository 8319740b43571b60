#include "core/temp_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <mutex>

#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/private_dir.h"

namespace lentiva {
namespace {

std::mutex runNameMutex;
std::string& RunName() {
  static std::string name;
  return name;
}

}  // namespace

void SetRunTempFolderName(const std::string& name) {
  std::lock_guard<std::mutex> lock(runNameMutex);
  RunName() = name;
}

std::string RunTempFolderName() {
  std::lock_guard<std::mutex> lock(runNameMutex);
  return RunName();
}

std::string AdvanceTempFolderNumber(std::function<void()>& writeBack) {
  std::string text;
  ReadSettingString("TmpFolderNum", text);
  long long n = static_cast<long long>(ParseInt(text)) + 1;
  if (n < 0 || n > 5) n = 0;
  writeBack = [n] { WriteSettingInt("TmpFolderNum", static_cast<int>(n)); };
  std::string name = "lva_tmp" + std::to_string(n);
  SetRunTempFolderName(name);
  return name;
}

std::string AdvanceTempFolderNumber() {
  std::function<void()> writeBack;
  std::string name = AdvanceTempFolderNumber(writeBack);
  writeBack();
  return name;
}

int CreateTempFolder(std::string& path) {
  path.clear();
  std::string base = platform::PrivateTempBase();
  if (base.empty()) return 0;
  const std::string name = RunTempFolderName();
  if (name.empty()) return 0;
  std::string folder = JoinPath(base, name);
  if (mkdir(folder.c_str(), 0700) == 0) {
    path = folder + "/";
    return 1;
  }
  // An existing folder is reused only when it is still ours and private.
  if (errno == EEXIST && platform::IsPrivateFolder(folder)) path = folder + "/";
  return 0;
}

void RemoveTempFolder() {
  const std::string name = RunTempFolderName();
  std::string base = platform::PrivateTempBase();
  if (name.empty() || base.empty()) return;
  platform::RemoveTreeNoFollow(JoinPath(base, name));
}

}  // namespace lentiva
