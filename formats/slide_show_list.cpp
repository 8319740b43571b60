#include "formats/slide_show_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <strings.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"
#include "formats/file_bytes.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "platform/file_door.h"

namespace lentiva {
namespace {

using namespace platform;

// One line of a list: its text without the line end, and the end it had, so
// that lines left alone are written back byte for byte.
struct ListLine {
  std::string text;
  std::string ending;
};

bool ReadListBytes(const std::string& path, std::string& bytes) {
  // Only a regular file is a list: a folder or a FIFO is refused unread.
  return platform::ReadWholeFile(path, bytes, kMaxWholeFileBytes).ok();
}

// The UTF-8 byte-order mark some editors put before a list's first line: it
// is no part of that line, and a rewrite keeps it where it was.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
size_t ByteOrderMarkSize(std::string_view bytes) {
  return bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
}

std::vector<ListLine> SplitLines(const std::string& bytes) {
  std::vector<ListLine> lines;
  size_t start = ByteOrderMarkSize(bytes);
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    ListLine line;
    if (end == std::string::npos) {
      line.text = bytes.substr(start);
      start = bytes.size();
    } else {
      line.text = bytes.substr(start, end - start);
      line.ending = "\n";
      start = end + 1;
    }
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.ending.insert(0, "\r");
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Every change of a list is the user's command to change that very list
// (append, remove, write the alignment, build into it).
FileStatus ReplaceList(const std::string& path, const std::string& bytes) {
  return WriteWholeFile(path, bytes, Existing::Agreed);
}

// Fields as the lists have always been read: commas separate, and a run of
// commas counts as one separator.
class FieldReader {
 public:
  explicit FieldReader(const std::string& text) : text_(text) {}
  bool Next(std::string& field) {
    while (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
    if (pos_ >= text_.size()) return false;
    size_t comma = text_.find(',', pos_);
    if (comma == std::string::npos) comma = text_.size();
    field = text_.substr(pos_, comma - pos_);
    pos_ = std::min(comma + 1, text_.size());
    return true;
  }
  std::string Rest() const { return text_.substr(std::min(pos_, text_.size())); }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

std::string FirstField(const std::string& line) { return line.substr(0, line.find(',')); }

int ToInt(const std::string& text) { return LimitStoredValue(std::strtoll(text.c_str(), nullptr, 10), INT_MIN, INT_MAX); }

// The one rule every reader numbers entries by: a first field of digits and
// blanks only, reading as 1 to 29.
bool IsEntryLine(std::string_view line) {
  const std::string first(line.substr(0, line.find(',')));
  bool digit = false;
  for (char c : first) {
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c != ' ' && c != '\t')
      return false;
  }
  if (!digit) return false;
  const int type = ToInt(first);
  return type >= 1 && type <= 29;
}

// A day, in tenths of a second: the longest a picture is shown.
constexpr int kMaxInterval = 864000;

bool IsWellFormed(const std::string& line) { return std::count(line.begin(), line.end(), ',') >= 5; }

// The fields of a well-formed entry line as written (names untouched).
void ParseEntry(const std::string& line, SlideShowEntry& e) {
  FieldReader r(line);
  std::string f;
  r.Next(f);
  const int t = ToInt(f);
  e.type = t;
  if (r.Next(f)) e.interval = LimitStoredValue(ToInt(f), 0, kMaxInterval);
  if (r.Next(f)) e.swap = ToInt(f);
  if (t > 9) {
    if (r.Next(f)) e.offsetX = LimitStoredOffset(ToInt(f));
    if (r.Next(f)) e.offsetY = LimitStoredOffset(ToInt(f));
    e.type = t - 10;
  }
  if (r.Next(f)) e.firstFile = f;
  if (t == 5 || t == 21) {
    if (r.Next(f)) e.secondFile = f;
  } else {
    e.secondFile = e.firstFile;
  }
  std::string comment = r.Rest();
  while (!comment.empty() && comment.back() == ',') comment.pop_back();
  e.comment = comment;
  if (t == 5) e.type = 11;
}

std::string EntryLine(int type, int interval, int swap, int x, int y, const std::string& first,
                      const std::string& second, const std::string& comment) {
  // A line end inside a comment would start a line of its own (even a sound line).
  std::string oneLine = comment;
  std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
  std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
  std::ostringstream out;
  out << type << ',' << interval << ',' << swap << ',' << x << ',' << y << ',' << first << ',';
  if (type == 21) out << second << ',';
  out << oneLine << ",\r\n";
  return out.str();
}

// A warning captioned 2505.
Status Warning(int textId, int code) { return Status::Message({textId, {}, 2505, {}, MB_OK | MB_ICONWARNING}, code); }

// 2679, with the reason when the write itself failed.
Status CannotWrite(int code = 1, const FileStatus& why = FileStatus::Ok()) {
  if (why.ok()) return Warning(2679, code);
  return Status::Message({0, LoadResString(2679) + "\n" + why.Text(), 2505, {}, MB_OK | MB_ICONWARNING}, code);
}
Status CannotRead() { return Warning(2681, 0); }

std::string WithSlashes(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// An entry line as the readers give it; false when it is malformed.
bool ReadEntryLine(const std::string& line, SlideShowEntry& entry) {
  if (!IsWellFormed(line)) return false;
  ParseEntry(line, entry);
  entry.firstFile = WithSlashes(entry.firstFile);
  entry.secondFile = WithSlashes(entry.secondFile);
  return true;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Rewrites the entries that `pick` chooses (by their number from 0); the
// others and every other line stay as they were.
template <typename Pick>
Status RewriteEntries(const std::string& listPath, int layout, int swap, int x, int y, std::string& comment, bool drop,
                      Pick pick) {
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotWrite();
  if (swap) {
    x = -x;
    y = -y;
  }
  const int newType = layout + 11;
  std::string out = bytes.substr(0, ByteOrderMarkSize(bytes));
  int n = 0;
  bool changed = false;
  for (const ListLine& line : SplitLines(bytes)) {
    if (!IsEntryLine(line.text) || !pick(n++)) {
      out += line.text + line.ending;
      continue;
    }
    if (!IsWellFormed(line.text)) {
      // Nothing can be read from it; removing it still removes its number.
      if (drop) changed = true;
      else out += line.text + line.ending;
      continue;
    }
    SlideShowEntry e;
    ParseEntry(line.text, e);
    comment = e.comment;
    changed = true;
    if (!drop) out += EntryLine(newType, e.interval, swap, x, y, e.firstFile, e.secondFile, e.comment);
  }
  if (!changed) return Status::Ok(0);
  if (const FileStatus written = ReplaceList(listPath, out); !written) return CannotWrite(1, written);
  return Status::Ok(0);
}

// A name the readers give back as written: a comma ends the field, a line end
// the line, and a backslash is read as the separator of lists written on
// Windows, so a name holding one would come back as another file.
bool NameReadsBack(const std::string& name) { return name.find_first_of(",\\\r\n") == std::string::npos; }

// The word for names left out of a list because they cannot be read back.
Status UnwritableNames(const std::vector<std::string>& names) {
  std::string text =
      "Ces noms de fichiers ne peuvent pas figurer dans une liste de diaporama (virgule, barre oblique inverse ou "
      "saut de ligne) ; leurs entrées n'ont pas été écrites :";
  constexpr size_t kShown = 20;
  for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\n" + names[i];
  if (names.size() > kShown) text += "\n(" + std::to_string(names.size() - kShown) + " de plus)";
  return Status::Message({0, text, 2505, {}, MB_OK | MB_ICONWARNING}, 1);
}

}  // namespace

Status CountSlideShowEntries(const std::string& listPath) {
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotRead();
  int count = 0;
  for (const ListLine& line : SplitLines(bytes))
    if (IsEntryLine(line.text)) ++count;
  return Status::Ok(count);
}

bool IsSoundFileName(const std::string& path) {
  static const char* const kAudio[] = {"wav", "mp3", "ogg", "oga", "opus", "flac", "m4a",
                                       "aac", "wma", "mid", "midi", "aif", "aiff"};
  const std::string name = GetFileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = name.substr(dot + 1);
  return std::any_of(std::begin(kAudio), std::end(kAudio),
                     [&ext](const char* a) { return strcasecmp(ext.c_str(), a) == 0; });
}

std::vector<std::string> SlideShowSoundFiles(const std::string& listPath) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return files;
  std::error_code ec;
  const fs::path listFolder = fs::absolute(fs::path(listPath), ec).parent_path();
  if (ec) return files;
  const fs::path folder = fs::canonical(listFolder, ec);
  if (ec) return files;
  for (const ListLine& line : SplitLines(bytes)) {
    if (strcasecmp(FirstField(line.text).c_str(), "sound") != 0) continue;
    // "sound,program,file,": the program field is the list's wish and is never
    // used; only the file goes to the player the user chose.
    FieldReader r(line.text);
    std::string word, program, argument;
    if (!r.Next(word) || !r.Next(program) || !r.Next(argument)) continue;
    const std::string name = WithSlashes(argument);
    fs::path path(name);
    if (!path.is_absolute()) path = listFolder / path;
    // Every link resolved: the file itself, not a name, must lie in the folder.
    const fs::path real = fs::canonical(path, ec);
    if (ec) continue;
    const auto inside = std::mismatch(folder.begin(), folder.end(), real.begin(), real.end());
    if (inside.first != folder.end() || inside.second == real.end()) continue;
    if (!fs::is_regular_file(fs::status(real, ec)) || ec) continue;
    if (!IsSoundFileName(real.string())) continue;
    files.push_back(real.string());
  }
  return files;
}

Status SlideShowList::Load(const std::string& listPath) {
  entries_.clear();
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotRead();
  for (ListLine& line : SplitLines(bytes))
    if (IsEntryLine(line.text)) entries_.push_back(std::move(line.text));
  return Status::Ok();
}

bool SlideShowList::Entry(int k, SlideShowEntry& entry) const {
  entry.offsetX = entry.offsetY = 0;
  return k >= 0 && k < Count() && ReadEntryLine(entries_[size_t(k)], entry);
}

Status ReadSlideShowEntry(const std::string& listPath, int k, SlideShowEntry& entry) {
  entry.offsetX = entry.offsetY = 0;
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotRead();
  // Up to entry k only, without a copy of the other lines.
  int n = 0;
  for (size_t start = ByteOrderMarkSize(bytes); start < bytes.size() && n <= k;) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t stop = end;
    if (stop > start && bytes[stop - 1] == '\r') --stop;
    const std::string_view text(bytes.data() + start, stop - start);
    start = end + 1;
    if (!IsEntryLine(text) || n++ != k) continue;
    return ReadEntryLine(std::string(text), entry) ? Status::Ok() : Status::Failed();
  }
  return Status::Failed();
}

Status AppendSlideShowEntry(const std::string& listPath, const std::string& leftFile, const std::string& rightFile,
                            int layout, int interval, int swap, int offsetX, int offsetY, const std::string& comment) {
  for (const std::string* name : {&leftFile, &rightFile})
    if (!NameReadsBack(*name)) return UnwritableNames({*name});
  std::string first = leftFile, second = rightFile;
  if (swap) {
    std::swap(first, second);
    offsetX = -offsetX;
    offsetY = -offsetY;
  }
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotWrite();
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  bytes += EntryLine(layout + 11, interval, swap, offsetX, offsetY, first, second, comment);
  if (const FileStatus written = ReplaceList(listPath, bytes); !written) return CannotWrite(1, written);
  return Status::Ok(0);
}

Status RewriteSlideShowEntry(const std::string& listPath, int index, int layout, int swap, int offsetX, int offsetY,
                             std::string& comment, bool drop) {
  return RewriteEntries(listPath, layout, swap, offsetX, offsetY, comment, drop,
                        [index](int n) { return n == index; });
}

Status RewriteAllSlideShowEntries(const std::string& listPath, int layout, int swap, int offsetX, int offsetY,
                                  std::string& comment) {
  return RewriteEntries(listPath, layout, swap, offsetX, offsetY, comment, false, [](int) { return true; });
}

Status BuildSlideShowList(SlideListBuild b) {
  if (b.listPath.empty()) return Warning(2677, -1);
  const int n = int(b.names.size());
  if (b.inputType == 4 && !b.rightFolderOn && n % 2 != 0) return Warning(2678, -1);
  std::string bytes;
  std::error_code ec;
  if (std::filesystem::exists(b.listPath, ec) && !ReadListBytes(b.listPath, bytes)) return CannotWrite(-1);
  if (!bytes.empty() && bytes.back() != '\n') bytes += "\r\n";
  std::sort(b.names.begin(), b.names.end(),
            [](const std::string& l, const std::string& r) { return strcasecmp(l.c_str(), r.c_str()) < 0; });
  auto written = [&b](const std::string& name) {
    std::string w = b.fullPath ? b.folder + name : name;
    if (b.lowerCase) LowerCaseDbcs(w);
    return w;
  };
  const int type = b.inputType <= 3 ? b.inputType + 11 : 21;
  std::vector<std::string> unwritable;  // as they would be written
  int leftOut = 0;                      // chosen files without an entry for that
  if (b.inputType == 5) {
    // The ring is made of the names that can be written.
    std::vector<std::string> kept;
    for (std::string& name : b.names) {
      if (NameReadsBack(written(name))) {
        kept.push_back(std::move(name));
      } else {
        unwritable.push_back(written(name));
        ++leftOut;
      }
    }
    b.names = std::move(kept);
  }
  const int count = int(b.names.size());
  int missing = 0;
  Status result;  // the missing partners' messages
  for (int i = 0; i < count; ++i) {
    const std::string first = written(b.names[size_t(i)]);
    std::string second;
    if (b.inputType == 4 && b.rightFolderOn) {
      second = JoinPath(b.rightFolder, GetFileNamePart(first));
      if (!IsFile(second)) {
        std::string partner;
        if (!SwapLeftRightLetter(second, partner) || !IsFile(partner)) {
          result.Add({0, "Not find pair image file!", 0, first, MB_OK});
          ++missing;
          continue;
        }
        second = partner;
      }
    } else if (b.inputType == 4) {
      second = written(b.names[size_t(++i)]);
    } else if (b.inputType == 5) {
      if (i + 1 >= count) break;  // the ring below closes the last pair
      second = written(b.names[size_t(i + 1)]);
    }
    // A pair is written whole or not at all: half of it would pair the wrong files.
    if (!NameReadsBack(first) || !NameReadsBack(second)) {
      for (const std::string& name : {first, second})
        if (!NameReadsBack(name)) unwritable.push_back(name);
      leftOut += b.inputType == 4 && !b.rightFolderOn ? 2 : 1;
      continue;
    }
    bytes += EntryLine(type, b.interval, b.swap, 0, 0, first, second, b.comment);
  }
  if (b.inputType == 5 && count >= 2)
    bytes += EntryLine(21, b.interval, b.swap, 0, 0, written(b.names.back()), written(b.names.front()), b.comment);
  if (!unwritable.empty()) result.Add(UnwritableNames(unwritable).messages().front());
  if (const FileStatus written = ReplaceList(b.listPath, bytes); !written)
    return Status::Failed(-1).Append(result).Append(CannotWrite(-1, written));
  return Status::Ok(n - missing - leftOut).Append(result);
}

}  // namespace lentiva
