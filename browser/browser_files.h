// What the browser does to files: copy and move through the file door (a
// target that exists is replaced only when the user said so), and the
// clipboard in three forms (file managers' URI list and copy/cut list, and
// the browsers' own text, which says copy or cut).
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

// Asked before a file is replaced (the target path); true replaces.
using ReplaceQuestion = std::function<bool(const std::string& target)>;

struct FileTransferResult {
  int done = 0;
  int skipped = 0;  // targets kept on the user's answer
  int failed = 0;
  // One line per source of `failed`, in order: "source : why".
  std::vector<std::string> failures;
  bool aborted() const { return done == 0; }
};

// Copies or moves each source. One source goes to `target` as a full path;
// several, or a target ending with "/", go into that folder. A file is never
// copied onto itself, a link is moved as the link, and a folder or a FIFO
// standing at a target is never replaced. A file standing at a target is
// asked about once, and only that very file is replaced on Yes. The copies
// are one set: they land together when every one was written, else none
// does (each source is then named). Each move is one rename.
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
// A file name as the user may give one: not empty, no "/", not "." or "..".
bool IsBareFileName(const std::string& name);

// Clipboard contents of a copy or cut, in all three forms.
QMimeData* MakeBrowserMimeData(bool move, const std::string& folder, const std::vector<std::string>& names);
// The files are always those of the copy/cut list or the URI list, whole
// local addresses (our text cannot hold a name with a comma, so no name is
// ever read from it); copy or cut is our text's tag, else the copy/cut
// list's word, else a copy.
std::optional<PasteList> ReadBrowserMimeData(const QMimeData* data);

}  // namespace lentiva
