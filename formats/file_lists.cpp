// File-name endings and folder lists.
#include "formats/file_lists.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <strings.h>
#include <system_error>

#include "core/path_utils.h"
#include "formats/format_registry.h"

namespace lentiva {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings) {
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) { return EndsWithNoCase(name, e); });
}

bool EqualNoCase(std::string_view a, std::string_view b) { return a.size() == b.size() && EndsWithNoCase(a, b); }

bool LessNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(Lower(a[i])), cb = static_cast<unsigned char>(Lower(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names that differ only in case keep a fixed order
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Calls take(name) for each non-empty regular file of the folder that matches,
// until it has been called kMaxFolderListNames times. False when the folder
// cannot be read.
bool ForEachMatchingFile(const std::string& folder, ExtensionCategory category,
                         const std::function<void(std::string)>& take) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec);
  if (ec) return false;
  int count = 0;
  for (; it != fs::directory_iterator() && count < kMaxFolderListNames; it.increment(ec)) {
    if (ec) break;
    std::error_code fileEc;
    if (!it->is_regular_file(fileEc) || it->file_size(fileEc) == 0 || fileEc) continue;
    std::string name = it->path().filename().string();
    if (!IsExtensionInCategory(name, category)) continue;
    take(std::move(name));
    ++count;
  }
  return true;
}

}  // namespace

bool HasPictureExtension(const std::string& path) {
  const std::string ext = GetFileExtension(path);
  if (ext == GetFileNamePart(path)) return false;  // no extension
  return FormatOfExtension(ext) != nullptr;
}

bool IsListName(const std::string& name) {
  return GetFileExtension(name) != GetFileNamePart(name) && strcasecmp(GetFileExtension(name).c_str(), "txt") == 0;
}

ExtensionKind GetExtensionKind(std::string_view name) {
  const FormatRow* row = FormatOfEnding(name);
  return row ? row->kind : ExtensionKind::Other;
}

int IsExtensionInCategory(std::string_view name, ExtensionCategory category) {
  if (category == ExtensionCategory::Html) return EndsWithAny(name, {"HTM", "HTML"});
  const FormatRow* row = FormatOfEnding(name);
  if (!row || !row->folderList) return 0;
  const ExtensionKind kind = row->kind;
  switch (category) {
    case ExtensionCategory::SingleImage: return !IsStereoContainer(*row);
    case ExtensionCategory::JpegOrJps: return kind == ExtensionKind::Jpeg || kind == ExtensionKind::Jps;
    case ExtensionCategory::JpegOrBmp: return kind == ExtensionKind::Jpeg || kind == ExtensionKind::Bmp;
    case ExtensionCategory::BmpOnly: return kind == ExtensionKind::Bmp;
    case ExtensionCategory::JpegOnly: return kind == ExtensionKind::Jpeg;
    case ExtensionCategory::DasOrIos: return row->reader == FormatCodec::Das;
    case ExtensionCategory::MpoOnly: return kind == ExtensionKind::Mpo;
    default: return 1;
  }
}

FolderLists& folderLists() {
  static FolderLists lists;
  return lists;
}

int BuildFileList(const std::string& path, ExtensionCategory category, ImageFileList& list) {
  list.names.clear();
  list.index = 0;
  const std::string folder = FolderOf(path);
  ForEachMatchingFile(folder, category, [&](std::string name) { list.names.push_back(std::move(name)); });
  std::sort(list.names.begin(), list.names.end(), LessNoCase);
  const auto exact = std::find_if(list.names.begin(), list.names.end(),
                                  [&](const std::string& n) { return folder + n == path; });
  if (exact != list.names.end()) {
    list.index = int(exact - list.names.begin());
    return 1;
  }
  const auto folded = std::find_if(list.names.begin(), list.names.end(),
                                   [&](const std::string& n) { return EqualNoCase(folder + n, path); });
  if (folded != list.names.end()) list.index = int(folded - list.names.begin());
  return 1;
}

ImageListPosition BuildImageList(const std::string& path, ExtensionCategory category) {
  ImageFileList& list = folderLists().imageList;
  BuildFileList(path, category, list);
  return {list.count(), list.index};
}

int BuildPartnerImageList(const std::string& path, ExtensionCategory category) {
  return BuildFileList(path, category, folderLists().partnerImageList);
}

int CountFolderImages(const std::string& path, ExtensionCategory category) {
  int count = 0;
  if (!ForEachMatchingFile(FolderOf(path), category, [&](std::string) { ++count; })) return 0;
  return count;
}

}  // namespace lentiva
