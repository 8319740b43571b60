#include "formats/slide_show_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <strings.h>

#include "core/path_utils.h"
#include "core/settings.h"
#include "core/stored_values.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/safe_file.h"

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
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::vector<ListLine> SplitLines(const std::string& bytes) {
  std::vector<ListLine> lines;
  size_t start = 0;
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

bool ReplaceList(const std::string& path, const std::string& bytes) {
  SafeFileWriter writer(path, platform::Existing::Agreed);
  return writer.Open() && writer.Write(bytes.data(), bytes.size()) && writer.Commit();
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

Status CannotWrite(int code = 1) { return Warning(2679, code); }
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
  std::string out;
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
  if (changed && !ReplaceList(listPath, out)) return CannotWrite();
  return Status::Ok(0);
}

}  // namespace

Status CountSlideShowEntries(const std::string& listPath, SoundLines sounds) {
  std::string bytes;
  if (!ReadListBytes(listPath, bytes)) return CannotRead();
  int count = 0;
  for (const ListLine& line : SplitLines(bytes)) {
    if (IsEntryLine(line.text)) {
      ++count;
      continue;
    }
    if (sounds != SoundLines::Start || strcasecmp(FirstField(line.text).c_str(), "sound") != 0) continue;
    FieldReader r(line.text);
    std::string word, program, argument;
    r.Next(word);
    if (!r.Next(program)) continue;  // nothing to start
    std::vector<std::string> argv{program};
    if (r.Next(argument)) argv.push_back(argument);
    StartProgram(argv);
  }
  return Status::Ok(count);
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
  for (size_t start = 0; start < bytes.size() && n <= k;) {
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
  // A comma or a line end in a name cannot be read back as that name.
  for (const std::string* name : {&leftFile, &rightFile})
    if (name->find_first_of(",\r\n") != std::string::npos) return CannotWrite();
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
  if (!ReplaceList(listPath, bytes)) return CannotWrite();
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
  int missing = 0;
  Status result;  // the missing partners' messages
  for (int i = 0; i < n; ++i) {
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
      if (i + 1 >= n) break;  // the ring below closes the last pair
      second = written(b.names[size_t(i + 1)]);
    }
    bytes += EntryLine(type, b.interval, b.swap, 0, 0, first, second, b.comment);
  }
  if (b.inputType == 5 && n >= 2)
    bytes += EntryLine(21, b.interval, b.swap, 0, 0, written(b.names.back()), written(b.names.front()), b.comment);
  if (!ReplaceList(b.listPath, bytes)) return Status::Failed(-1).Append(result).Append(CannotWrite(-1));
  return Status::Ok(n - missing).Append(result);
}

}  // namespace lentiva
