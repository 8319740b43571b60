/*
 * Turns a folder into the list of pictures the browser shows, and holds the text, sorting,
 * scrolling and export arithmetic that goes with it. ListBrowserFolder walks the directory, lets
 * IsBrowsablePicture filter the names, fills one record per file and sorts with CompareListItems,
 * the comparison the window uses again for its column titles. BrowserColumnText turns a record
 * into cell texts, and BuildBrowserCsv joins such texts into a file. The functions keep no state
 * of their own between calls.
 */
#include "browser/browser_records.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/format_registry.h"

namespace lentiva {
namespace {

// The browser shows the formats stepped through in folders, each with the
// loader of its reader.
const FormatRow* BrowsedFormat(std::string_view path) {
  const FormatRow* row = FormatOfEnding(path);
  // A known ending without folderList counts as no row at all, so callers need only one null test.
  return row && row->folderList ? row : nullptr;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  LowerCaseDbcs(out);
  return out;
}

}  // namespace

BrowserLoaderKind GetBrowserLoaderKind(std::string_view path) {
  const FormatRow* row = BrowsedFormat(path);
  // A path without a browsed row goes in as None and ends at the default, the plug-in loader, as
  // does a browsed format whose reader has no case here.
  switch (row ? row->reader : FormatCodec::None) {
    case FormatCodec::Bmp: return kBrowserBmp;
    case FormatCodec::Jpeg: case FormatCodec::Stj: case FormatCodec::Mpo: return kBrowserJpeg;
    case FormatCodec::Tiff: return kBrowserTiff;
    case FormatCodec::Das: return kBrowserDas;
    case FormatCodec::Gif: return kBrowserGif;
    case FormatCodec::Png: return kBrowserPng;
    default: return kBrowserPlugin;
  }
}

bool IsBrowsablePicture(std::string_view path, const std::vector<std::string>& pluginExtensions) {
  for (const std::string& entry : pluginExtensions) {
    size_t start = 0;
    // ".jpg;.jps" gives ".jpg" (semicolon at 4), then ".jps" from 5, where the missing semicolon
    // ends the loop. An entry that ends with ";" gives one last empty alternative, which is
    // skipped because every path ends with an empty text.
    while (start <= entry.size()) {
      size_t semi = entry.find(';', start);
      std::string_view alt = std::string_view(entry).substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      if (!alt.empty() && EndsWithNoCase(path, alt)) return true;
      if (semi == std::string::npos) break;
      start = semi + 1;
    }
  }
  return BrowsedFormat(path) != nullptr;
}

std::string RecordExtension(std::string_view name) {
  size_t from = name.size() > 5 ? name.size() - 5 : 0;
  size_t dot = name.rfind('.');
  // "photo.jpeg" has 10 characters, so the dot may stand at 5 or later and JPEG is listed; in
  // "a.class" the dot at 1 lies before 2 and the result is empty.
  if (dot == std::string_view::npos || dot < from) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::vector<BrowserFileRecord> ListBrowserFolder(const std::string& folder,
                                                 const std::vector<std::string>& pluginExtensions) {
  namespace fs = std::filesystem;
  std::vector<BrowserFileRecord> records;
  std::error_code ec;
  // The error_code forms keep an unreadable folder from throwing: the walk just ends with what was
  // found so far.
  for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec)) {
    // Counts accepted pictures, not directory entries, and comes before the sort.
    if (int(records.size()) >= kBrowserMaxFiles) break;
    std::error_code fileError;
    // The test follows symbolic links, so a link to a picture is listed like the picture.
    if (!it->is_regular_file(fileError)) continue;
    uint64_t size = it->file_size(fileError);
    if (fileError || size == 0) continue;
    std::string name = it->path().filename().string();
    if (!IsBrowsablePicture(name, pluginExtensions)) continue;
    BrowserFileRecord r;
    r.name = name;
    r.size = size;
    r.extension = RecordExtension(name);
    struct stat st {};
    if (stat(it->path().c_str(), &st) == 0) r.writeTime = st.st_mtime;
    records.push_back(std::move(r));
  }
  // The list is never empty: the nameless record gives the view a row to show its text in, and
  // callers know it by its empty name.
  if (records.empty()) records.emplace_back();
  std::stable_sort(records.begin(), records.end(),
                   [](const BrowserFileRecord& a, const BrowserFileRecord& b) { return CompareListItems(a, b, 0) < 0; });
  return records;
}

std::string FormatBrowserSize(uint64_t size) {
  std::string digits = std::to_string(size);
  std::string out;
  // A comma goes in where the digits left are a multiple of three: in 1234567 before the 2 (6
  // left) and the 5 (3 left). The test for i > 0 keeps "123" from starting with one.
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out + LoadResString(2719);
}

std::string FormatBrowserDate(int64_t seconds) {
  std::time_t t = std::time_t(seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char text[40];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string BrowserColumnText(const BrowserFileRecord& record, int column) {
  if (record.name.empty()) return column == 0 ? LoadResString(2718) : std::string();
  switch (column) {
    case 0: return record.name;
    case 1: return FormatBrowserSize(record.size);
    case 2: {
      std::string format = LoadResString(2720);
      // The placeholder is replaced as text, not by printf, so a resource without "%s" is returned
      // as it is.
      size_t at = format.find("%s");
      if (at != std::string::npos) format.replace(at, 2, record.extension);
      return format;
    }
    case 3: return FormatBrowserDate(record.writeTime);
    default:
      // Columns 4 to 16 map to fields 0 to 12, the whole array.
      if (column >= 4 && column < kBrowserColumnCount) return record.fields[column - 4];
      return {};
  }
}

int CompareListItems(const BrowserFileRecord& a, const BrowserFileRecord& b, int column) {
  switch (column) {
    // Compared, not subtracted: a difference of two 64-bit sizes would not fit the int result.
    case 1: return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    case 2: return strcasecmp(a.extension.c_str(), b.extension.c_str());
    case 3: return a.writeTime < b.writeTime ? -1 : a.writeTime > b.writeTime ? 1 : 0;
    default: return strcasecmp(a.name.c_str(), b.name.c_str());
  }
}

int NameContains(std::string_view text, std::string_view name) {
  return Lower(name).find(Lower(text)) != std::string::npos ? 1 : 0;
}

std::string FormatListviewSetting(const std::array<int, 9>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out;
}

std::array<int, 9> ParseListviewSetting(const std::string& text) {
  // Only non-empty parts overwrite these defaults: "1,,120" gives 1, 0, 120, 0, 0, 640, 0, 480,
  // 160.
  std::array<int, 9> v{0, 0, 160, 0, 0, 640, 0, 480, 160};
  size_t start = 0;
  for (size_t i = 0; i < v.size() && start <= text.size(); ++i) {
    size_t comma = text.find(',', start);
    std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) v[i] = ParseInt(part);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return v;
}

int SnapScrollDelta(int d, int y0, int row) {
  if (row <= 0) return d;
  int sum = d + y0;
  int e = sum / row;
  // With row 203, y0 100 and d 203 the sum is 303, so d becomes 203 - 100 = 103. With y0 500 and d
  // -203 the sum is 297, between two rows, so d becomes 406 - 500 = -94.
  if (d >= 0 || sum % row != 0) d = row * (d >= 0 ? e : e + 1) - y0;
  return d;
}

int RowBoundaryDelta(int direction, int y0, int row) {
  if (row <= 0) return 0;
  // The second modulo brings a negative remainder into 0 to row - 1. For y0 500 and row 203 the
  // rest is 94: back is -94, forward 109; on a boundary both are a full row.
  int rest = ((y0 % row) + row) % row;
  if (direction < 0) return -(rest ? rest : row);
  return row - rest;
}

std::string BuildBrowserCsv(const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows) {
  auto field = [](std::string text) {
    // A comma inside a text would shift the columns, and sizes do contain them: "1,234,567octet"
    // is written as "1 234 567octet".
    std::replace(text.begin(), text.end(), ',', ' ');
    return text + ",";
  };
  std::string out;
  for (const std::string& t : titles) out += field(t);
  out += "\r\n";
  for (const auto& row : rows) {
    for (const std::string& t : row) out += field(t);
    out += "\r\n";
  }
  return out;
}

}  // namespace lentiva
