// Path and file-name helpers: splitting and rebuilding paths, extensions and
// suffixes, and the stereo naming rules (partner file of one eye, common name
// of a pair).
//
// Names are UTF-8 and the separator is "/". Bytes are scanned plainly: no byte
// of a multi-byte UTF-8 character is below 0x80, so a "/" or "." found in the
// text is always a real separator.
#pragma once

#include <string>
#include <string_view>

namespace lentiva {

// The path up to and including its last "/"; the whole path when it has none.
std::string GetDirectoryPart(std::string_view path);

// `name` inside `folder`: one "/" between them whether or not the folder ends
// with one; an empty folder gives the name alone, an empty name the folder
// with its final "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder with one final "/", added when it is missing: an empty folder
// gives "/" (where JoinPath(folder, "") gives "").
std::string WithFinalSlash(std::string_view folder);

// What follows the last "/"; the whole path when it has none.
std::string GetFileNamePart(std::string_view path);

// 1 for a "/"-rooted path. Also 1 for the forms found in lists and settings
// written on Windows, when the path has at least 4 characters: a drive path
// (second and third characters ":" and "\"; the first is not tested) or a
// network path (starting with "\\"). Else 0.
int IsAbsolutePath(std::string_view path);

// The extension of the file-name part, without the dot; the whole file name
// when it has no dot. Dots in folder names do not count.
std::string GetFileExtension(std::string_view path);

// What follows the last "." of any text (not path-aware); the whole text when
// it has none.
std::string GetTextAfterLastDot(std::string_view text);

// The path cut before its last "." or "/", the first and last characters never
// being taken: "/dir/file.jpg" gives "/dir/file", "/dir/file" gives "/dir",
// ".jpg" and "a." stay as they are.
std::string StripFileExtension(std::string_view path);

// The text lowered as UTF-8: every capital letter made small ("Ñ" to "ñ"),
// one character for one; bytes that form no UTF-8 character are left alone.
void LowerCaseDbcs(std::string& text);

// The file-name part of the path with its left/right eye markers removed:
// "img_L.jpg", "img.L.jpg", "img_l.jpg" give "img.jpg"; "img2R.jpg" gives
// "img2.jpg"; "imgL.jpg" and "img_Lx.jpg" stay as they are.
std::string StripLeftRightMarker(std::string_view path);

// Forms the partner name of one eye in `destination` by swapping the L/R
// letter just before the last "." (case kept). Returns 1 when a partner name
// was formed, else 0 with `destination` holding a plain copy of `source`.
int SwapLeftRightLetter(const std::string& source, std::string& destination);

// "folder/file" becomes "folder/<subfolder>/file".
void InsertSubfolder(std::string& path, std::string_view subfolder);

// "base.ext" becomes "base<suffix>.ext"; a name without a dot gets the suffix
// at its end, and a final dot is lost ("abc." gives "abc<suffix>").
void InsertSuffixBeforeExtension(std::string& name, std::string_view suffix);

// Takes `suffix` away from the end of the base name (before the last dot),
// ignoring ASCII case; the name is left unchanged when the base does not end
// with it.
void RemoveSuffixBeforeExtension(std::string& name, std::string_view suffix);

// Replaces `old_ending` at the end of the name with `new_ending`, ignoring
// ASCII case; nothing changes when the name does not end with it.
void ReplaceTrailingSuffix(std::string& name, std::string_view old_ending,
                           std::string_view new_ending);

// True when `text` ends with `ending`, ASCII letters of either case being
// equal (any text ends with an empty ending).
bool EndsWithNoCase(std::string_view text, std::string_view ending);

// 0 for the Shift-JIS lead bytes 0x81-0x9F and 0xE0-0xFC, else 1.
int IsNotSjisLeadByte(unsigned char byte);

// The text in at most `limit` bytes, shortened before a UTF-8 character
// rather than inside one.
std::string ClipUtf8(std::string text, size_t limit);

}  // namespace lentiva
