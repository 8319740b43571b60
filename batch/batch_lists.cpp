/*
 * Gathers the image names a batch job works through and puts them in order. The folder scan and
 * the selection share one test of the ending and one limit on the count. Sorting and pairing share
 * one comparison without regard to case, and the pairing's binary search depends on that.
 */
#include "batch/batch_lists.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "batch/batch_settings_file.h"
#include "core/settings.h"
#include "formats/file_bytes.h"
#include "formats/file_lists.h"
#include "formats/slide_show_list.h"
#include "platform/file_door.h"

namespace lentiva {
namespace fs = std::filesystem;

namespace {

bool KnownImageName(const std::string& name) {
  return IsExtensionInCategory(name, ExtensionCategory::AllKnown) != 0;
}

// A folder that cannot be opened gives an empty list, and an error while stepping ends the scan
// with the names found so far. The cap applies in reading order, before any sorting.
std::vector<std::string> KnownFolderFiles(const std::string& folder, size_t cap) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_regular_file(e2) || it->file_size(e2) == 0 || e2) continue;
    std::string name = it->path().filename().string();
    if (!KnownImageName(name)) continue;
    names.push_back(std::move(name));
    if (names.size() >= cap) break;
  }
  return names;
}

// Compares byte by byte, so digits have no numeric value: "img10" comes before "img2". The cast
// matters because tolower is undefined for negative values other than EOF.
int CompareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::string WithTrailingSlash(const std::string& folder) {
  // An empty folder stays empty, since a lone "/" would move a relative name to the root.
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

std::vector<std::string> BuildSelectionList(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  const std::string base = WithTrailingSlash(folder);
  for (const std::string& name : names) {
    if (kept.size() >= size_t(kMaxBatchFiles)) break;
    // A name holding "/" is dropped, so a selection cannot lead out of its folder.
    if (name.empty() || name.find('/') != std::string::npos || !KnownImageName(name)) continue;
    std::error_code ec;
    if (fs::is_regular_file(base + name, ec)) kept.push_back(name);
  }
  return kept;
}

std::vector<std::string> BuildWholeFolderList(const std::string& folder) {
  return KnownFolderFiles(folder, kMaxBatchFiles);
}

bool NameLessNoCase(const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; }

int CompareNamesDescending(const std::string& a, const std::string& b) {
  const int c = CompareNoCase(a, b);
  return c < 0 ? 1 : c > 0 ? -1 : 0;
}

void SortNamesNoCase(std::vector<std::string>& names, bool descending) {
  if (descending)
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return CompareNamesDescending(a, b) < 0; });
  else
    std::stable_sort(names.begin(), names.end(), NameLessNoCase);
}

// Sorts the caller's names too, so the result lines up with them only in their new order. With
// names {b.jpg, A.jpg} and a folder of a.jpg and c.jpg, names becomes {A.jpg, b.jpg} and the
// result {0, -1}.
std::vector<int> PairRightFolderFiles(const std::string& folder, std::vector<std::string>& names) {
  std::vector<std::string> listed = KnownFolderFiles(folder, kMaxBatchFiles);
  SortNamesNoCase(listed);
  SortNamesNoCase(names);
  std::vector<int> index;
  index.reserve(names.size());
  for (const std::string& name : names) {
    auto it = std::lower_bound(listed.begin(), listed.end(), name, NameLessNoCase);
    // The search gives the first name not less than the wanted one, so equality still has to be
    // checked.
    index.push_back(it != listed.end() && CompareNoCase(*it, name) == 0 ? int(it - listed.begin()) : -1);
  }
  return index;
}

int CountSlideShowListEntries(const std::string& listPath) {
  // Numbered as the job's reader numbers them (a byte-order mark, CR LF lines).
  // An unreadable list has no entries; the batch says nothing of it here.
  return std::max(CountSlideShowEntries(listPath).code(), 0);
}

}  // namespace lentiva
