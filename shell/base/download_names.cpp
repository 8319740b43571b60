/*
 * Checks the names of downloaded files and turns the folder setting into an absolute path.
 * Rejected input comes back as an empty string, which DownloadFolderOf replaces with the home
 * folder.
 */
#include "shell/base/download_names.h"

#include "core/path_utils.h"
#include "formats/file_lists.h"
#include "platform/user_folders.h"

namespace lentiva {
namespace {

constexpr size_t kMaxFileName = 255;  // the longest name a folder holds

}  // namespace

std::string NormaliseDownloadFolder(const std::string& folder) {
  std::string f = folder;
  if (f.size() > 1 && f.back() == '/') f.pop_back();
  return f;
}

std::string ExpandDownloadFolder(const std::string& folder) {
  const std::string f = NormaliseDownloadFolder(folder);
  if (f == "~" || f.rfind("~/", 0) == 0) {
    const std::string home = platform::HomeFolder();
    if (home.empty() || home[0] != '/') return std::string();
    // "~" is handled apart because substr(2) would throw on a one-character text; "~/" has already
    // become "~" by here.
    return NormaliseDownloadFolder(f == "~" ? home : JoinPath(home, f.substr(2)));
  }
  return !f.empty() && f[0] == '/' ? f : std::string();
}

std::string SavedDownloadName(const std::string& name) {
  if (!IsPlainFileName(name)) return std::string();
  return HasPictureExtension(name) || IsListName(name) ? name : std::string();
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > kMaxFileName || name[0] == '.') return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up don't turn negative and count as control
  // characters.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\' || c == '/') return false;
  return true;
}

std::string DownloadFolderOf(const FrameState& s) {
  std::string folder = ExpandDownloadFolder(s.downloadFolder);
  return folder.empty() ? platform::HomeFolder() : folder;
}

}  // namespace lentiva
