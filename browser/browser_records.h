// The file browser's records and the arithmetic around them: which files are
// pictures and how each is loaded, listing a folder (the 2,000 cap, sorted
// without case), the column texts of the details view, sorting, the saved
// "Listview" layout, the row-snapped scrolling and the CSV export.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lentiva {

// How the thumbnail thread decodes a file.
enum BrowserLoaderKind : int {
  kBrowserBmp = 0,
  kBrowserJpeg = 1,
  kBrowserTiff = 2,
  kBrowserDas = 3,
  kBrowserGif = 4,
  kBrowserPng = 5,
  kBrowserPlugin = 100,
};

inline constexpr int kBrowserMaxFiles = 2000;
inline constexpr int kBrowserColumnCount = 17;

struct BrowserFileRecord {
  std::string name;       // empty in the single record of an empty folder
  uint64_t size = 0;      // kept whole; the list shows it all
  std::string extension;  // upper case, without the dot
  int64_t writeTime = 0;  // seconds since the epoch
  std::array<std::string, 13> fields;  // columns 5 to 17 of the details view
};

// The first entry of the table with which the path ends, ignoring case (no
// dot needed before it): "xJPG" is JPEG, ".tiff" TIFF, ".mpo" JPEG.
BrowserLoaderKind GetBrowserLoaderKind(std::string_view path);
// True when the path ends with a plug-in format (alternatives split at ";")
// or one of the built-in extensions.
bool IsBrowsablePicture(std::string_view path, const std::vector<std::string>& pluginExtensions);
// The extension as listed: the characters after the last dot among the last
// five characters of the name, in upper case; empty when there is none.
std::string RecordExtension(std::string_view name);

// The pictures of a folder (zero-byte files and folders skipped), at most
// 2,000 in the order the file system gives them, then sorted by name without
// case; one empty record when there is none.
std::vector<BrowserFileRecord> ListBrowserFolder(const std::string& folder,
                                                 const std::vector<std::string>& pluginExtensions);

// Column texts (0 name, 1 size, 2 type, 3 date, 4.. the extra fields); an
// empty record gives "Pas d'image" and nothing else.
std::string BrowserColumnText(const BrowserFileRecord& record, int column);
// 1234567 -> "1,234,567octet".
std::string FormatBrowserSize(uint64_t size);
// Local time as "YYYY/MM/DD hh:mm:ss".
std::string FormatBrowserDate(int64_t seconds);

// Sort order of the columns 0..3 (negative, 0, positive).
int CompareListItems(const BrowserFileRecord& a, const BrowserFileRecord& b, int column);
// 1 when `text` occurs in `name` ignoring case.
int NameContains(std::string_view text, std::string_view name);

// The "Listview" setting: thumbOnlyWithExif, exifColumnsShown, thumbnailSize,
// browserListMode, left, right, top, bottom, browserTreeWidth.
std::string FormatListviewSetting(const std::array<int, 9>& values);
std::array<int, 9> ParseListviewSetting(const std::string& text);

// The row of the thumbnail mode: thumbnail side + 43.
inline int ThumbnailRowHeight(int thumbnailSize) { return thumbnailSize + 43; }
// The scroll distance d from origin y0 snapped so that the new origin is a
// multiple of the row.
int SnapScrollDelta(int d, int y0, int row);
// The distance to the previous (negative direction) or next row boundary.
int RowBoundaryDelta(int direction, int y0, int row);

// The CSV export: the header (string ids 4 ..), then a line per row, each text
// followed by "," with commas turned into blanks, lines ending with "\r\n".
std::string BuildBrowserCsv(const std::vector<std::string>& titles,
                            const std::vector<std::vector<std::string>>& rows);

}  // namespace lentiva
