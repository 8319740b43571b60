/*
 * Renames files inside one folder, singly or as a series. Both ways check the new name with
 * IsBareFileName and rename through RenameNoReplace, so the refusal of an existing target sits in
 * one place. The series builds each new path by its mode and, when numbering, carries a counter
 * text from file to file. A single rename hands its failure back as text, while the series shows a
 * message and goes on.
 */
#include "browser/browser_rename.h"

#include <algorithm>
#include <strings.h>

#include "browser/browser_files.h"
#include "core/numbered_name.h"
#include "core/path_utils.h"
#include "core/settings.h"
#include "platform/file_door.h"
#include "platform/message_box.h"

namespace lentiva {
namespace {

using namespace platform;

// The new name must be new: a file, a link, a folder or a FIFO there is kept.
FileStatus RenameNoReplace(const std::string& from, const std::string& to) {
  return MoveFile(from, to, Existing::Refuse);
}

}  // namespace

int RenameOneFile(const std::string& folder, const std::string& oldName, const std::string& newName,
                  std::string* why) {
  if (!IsBareFileName(newName) || !IsBareFileName(oldName)) {
    if (why) *why = FileStatus::Refused(Refusal::BadName, newName).Text();
    return -1;
  }
  // Must come before the rename, which would find the file itself standing at the target name. A
  // change of case alone is not the same name here, though the series skips it.
  if (oldName == newName) return 0;
  const FileStatus status = RenameNoReplace(WithFinalSlash(folder) + oldName, WithFinalSlash(folder) + newName);
  if (status) return 1;
  if (why) *why = status.Text();
  return -1;
}

std::array<std::string, 7> RenameFieldsWithDefaults(std::array<std::string, 7> fields) {
  static const char* kDefaults[7] = {"_L", "_L", "_L.JPG", "_R.JPG", "Stereo", "_B.JPG", "0001"};
  for (int i = 0; i < 7; ++i)
    if (fields[i].empty()) fields[i] = kDefaults[i];
  return fields;
}

std::string RenamePreview(const std::array<std::string, 7>& fields) {
  // Uses the same parsing and naming calls as the numbered series, so the preview follows its
  // rules.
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
  // The order decides which file gets which number. The names came by value, so the caller's list
  // keeps its order.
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
        // Advances before the checks below, so a skipped file still uses up its number: from 0001,
        // if the second file is refused, the third gets 0003.
        IncrementDecimalText(number);
        newPath = folder + numbered;
        break;
      }
    }
    // A suffix that was not there to remove or replace leaves the path as it was; such a file is
    // passed over without a message or a count.
    if (strcasecmp(newPath.c_str(), oldPath.c_str()) == 0) continue;
    // A name that would leave the folder is refused like a failed rename.
    std::string newName = newPath.substr(folder.size());
    // The texts of the fields go into the name, so the result must still start with the folder and
    // be a bare name after it.
    if (newPath.compare(0, folder.size(), folder) != 0 || !IsBareFileName(newName)) {
      MessageBox(nullptr, LoadResString(2667), oldPath, MB_OK | MB_ICONWARNING);
      continue;
    }
    const FileStatus status = RenameNoReplace(oldPath, newPath);
    if (status) {
      ++renamed;
    } else if (status.refusal == Refusal::TargetExists) {
      MessageBox(nullptr, LoadResString(2666), newPath, MB_OK | MB_ICONWARNING);
    } else {
      MessageBox(nullptr, LoadResString(2667) + "\n\n" + status.Text(), oldPath, MB_OK | MB_ICONWARNING);
    }
  }
  return renamed;
}

}  // namespace lentiva
