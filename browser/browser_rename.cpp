#include "browser/browser_rename.h"

#include <algorithm>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "browser/browser_files.h"
#include "core/numbered_name.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/file_move.h"
#include "platform/message_box.h"

namespace lentiva {
namespace {

using namespace platform;

}  // namespace

int RenameOneFile(const std::string& folder, const std::string& oldName, const std::string& newName) {
  if (!IsBareFileName(newName) || !IsBareFileName(oldName)) return -1;
  if (strcasecmp(oldName.c_str(), newName.c_str()) == 0 && oldName == newName) return 0;
  std::string from = WithFinalSlash(folder) + oldName;
  std::string to = WithFinalSlash(folder) + newName;
  return MoveFileNoReplace(from, to) == MoveResult::Moved ? 1 : -1;
}

std::array<std::string, 7> RenameFieldsWithDefaults(std::array<std::string, 7> fields) {
  static const char* kDefaults[7] = {"_L", "_L", "_L.JPG", "_R.JPG", "Stereo", "_B.JPG", "0001"};
  for (int i = 0; i < 7; ++i)
    if (fields[i].empty()) fields[i] = kDefaults[i];
  return fields;
}

std::string RenamePreview(const std::array<std::string, 7>& fields) {
  NumberingStart start = ParseNumberingStart(fields[6]);
  std::string name = "IMG_0123.JPG";
  MakeNumberedName(name, fields[4], start.digits, fields[5], start.number);
  return "IMG_0123.JPG --> " + name;
}

int RenameSeriesFiles(const std::string& folderIn, std::vector<std::string> names, int mode,
                      const std::array<std::string, 7>& fields) {
  std::string folder = WithFinalSlash(folderIn);
  NumberingStart start = ParseNumberingStart(fields[6]);
  std::string number = start.number;
  if (mode == 3)
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
  int renamed = 0;
  for (const std::string& name : names) {
    std::string oldPath = folder + name;
    std::string newPath = oldPath;
    switch (mode) {
      case 0: InsertSuffixBeforeExtension(newPath, fields[0]); break;
      case 1: RemoveSuffixBeforeExtension(newPath, fields[1]); break;
      case 2: ReplaceTrailingSuffix(newPath, fields[2], fields[3]); break;
      default: {
        std::string numbered = name;
        MakeNumberedName(numbered, fields[4], start.digits, fields[5], number);
        IncrementDecimalText(number);
        newPath = folder + numbered;
        break;
      }
    }
    if (strcasecmp(newPath.c_str(), oldPath.c_str()) == 0) continue;
    // A name that would leave the folder is refused like a failed rename.
    std::string newName = newPath.substr(folder.size());
    if (newPath.compare(0, folder.size(), folder) != 0 || !IsBareFileName(newName)) {
      MessageBox(nullptr, LoadResString(2667), oldPath, MB_OK | MB_ICONWARNING);
      continue;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(newPath, ec)) {
      MessageBox(nullptr, LoadResString(2666), newPath, MB_OK | MB_ICONWARNING);
      continue;
    }
    MoveResult result = MoveFileNoReplace(oldPath, newPath);
    if (result == MoveResult::Moved) {
      ++renamed;
    } else if (result == MoveResult::TargetExists) {
      MessageBox(nullptr, LoadResString(2666), newPath, MB_OK | MB_ICONWARNING);
    } else {
      MessageBox(nullptr, LoadResString(2667), oldPath, MB_OK | MB_ICONWARNING);
    }
  }
  return renamed;
}

}  // namespace lentiva
