// What the browser does to files: sending them to the desktop's trash, our
// own copy and move (copy then remove across devices, never replacing a file
// the user did not agree to lose), the clipboard in three forms (file
// managers' URI list and copy/cut list, and the browsers' own text), and the
// checks that keep a pasted list from naming files outside its folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace lentiva {

// The browsers' own clipboard type, holding the comma text.
inline constexpr const char* kBrowserClipboardMime = "application/x-lentiva-browser-files";
inline constexpr const char* kGnomeCopiedFilesMime = "x-special/gnome-copied-files";

// Moves the file to the trash in the user's absolute data folder
// (platform/user_folders.h), or for a file on another volume to that
// volume's own trash, with its ".trashinfo". True only when it is gone from
// its place and sits in the trash; the file is never deleted for good.
// `trashPath` receives where it went.
bool MoveFileToTrash(const std::string& path, std::string* trashPath = nullptr);

// Asked before a file is replaced (the target path); true replaces.
using ReplaceQuestion = std::function<bool(const std::string& target)>;

struct FileTransferResult {
  int done = 0;
  int skipped = 0;  // targets kept on the user's answer
  int failed = 0;
  std::vector<std::string> failedSources;  // the sources of `failed`, in order
  bool aborted() const { return done == 0; }
};

// Copies or moves each source. One source goes to `target` as a full path;
// several go into the folder `target`. A file is never copied onto itself.
FileTransferResult TransferFiles(const std::vector<std::string>& sources, const std::string& target, bool move,
                                 const ReplaceQuestion& askReplace);

// "CPBCPY," or "CPBMVE,", the folder with its trailing "/", ",", then each
// name followed by ",".
std::string BuildBrowserClipboardText(bool move, const std::string& folder, const std::vector<std::string>& names);
// The field at that index of a comma text; `commas` receives the number of
// commas in the whole text.
std::string GetCommaField(const std::string& text, int index, int* commas = nullptr);

// A list to paste: the full paths and whether the files move.
struct PasteList {
  bool move = false;
  std::vector<std::string> sources;
};
// The browsers' text, with its folder absolute and every name bare (no "/",
// not "." or ".."); nothing when the text is not one of ours or names a file
// outside its folder.
std::optional<PasteList> ParseBrowserClipboardText(const std::string& text);
// A file name as the user may give one: not empty, no "/", not "." or "..".
bool IsBareFileName(const std::string& name);

// Clipboard contents of a copy or cut, in all three forms.
QMimeData* MakeBrowserMimeData(bool move, const std::string& folder, const std::vector<std::string>& names);
// Reads our text first, then the copy/cut list, then the URI list (a copy);
// local files only.
std::optional<PasteList> ReadBrowserMimeData(const QMimeData* data);

}  // namespace lentiva
