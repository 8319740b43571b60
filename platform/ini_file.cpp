/*
 * Holds a settings file as a list of text lines and interprets them afresh on each lookup, so
 * lines that an edit does not touch keep their text. Load fills the list, Get and Set scan it from
 * the top while tracking whether the latest header names the wanted section, and Save joins the
 * lines again. The profile functions wrap this into a full load per call, plus an edit and a save
 * when writing, so nothing is cached between calls.
 */
#include "platform/ini_file.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/file_door.h"
#include "platform/safe_file.h"

namespace lentiva::platform {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string> SectionOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string::npos) return std::nullopt;
  // The name starts at index 1, hence close - 1 characters: for "[ab]" close is 3 and two are
  // taken. Text after the bracket is ignored.
  return Trim(t.substr(1, close - 1));
}

// Splits a "key = value" line; false for lines without "=".
bool SplitEntry(const std::string& line, std::string& key, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  value = Trim(line.substr(eq + 1));
  // The size test keeps a lone quote from counting as its own pair. Blanks inside the quotes
  // survive, since trimming came first.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  lines_.clear();
  // Looked at before it is opened: a folder or a FIFO is no settings file,
  // and opening a FIFO would wait for a writer.
  std::string text;
  if (!ReadWholeFile(path, text, kMaxIniFileBytes)) return false;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(line);
    // A last line without a newline is still kept, while a final newline adds no empty line after
    // it.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return true;
}

FileStatus IniFile::Save(const std::string& path) const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\r\n";
  return WriteFileAtomically(path, text);
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  bool inSection = false;
  for (const std::string& line : lines_) {
    if (auto name = SectionOf(line)) {
      inSection = EqualNoCase(*name, section);
      continue;
    }
    std::string k, v;
    if (inSection && SplitEntry(line, k, v) && EqualNoCase(k, key)) return v;
  }
  return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  bool inSection = false;
  size_t lastEntry = std::string::npos;  // insertion point inside the section
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = SectionOf(lines_[i])) {
      // The next header ends the search, so only the first section of this name is edited.
      if (inSection) break;
      inSection = EqualNoCase(*name, section);
      if (inSection) lastEntry = i;
      continue;
    }
    if (!inSection) continue;
    std::string k, v;
    if (SplitEntry(lines_[i], k, v) && EqualNoCase(k, key)) {
      // The key keeps the spelling found in the file, but blanks around it and quotes around the
      // old value go.
      lines_[i] = k + "=" + value;
      return;
    }
    // Blank lines do not move the insertion point: with the header at 0, an entry at 1 and a blank
    // at 2, the new key goes in at index 2, ahead of the blank.
    if (!Trim(lines_[i]).empty()) lastEntry = i;
  }
  if (lastEntry != std::string::npos) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastEntry) + 1, key + "=" + value);
    return;
  }
  lines_.push_back("[" + section + "]");
  lines_.push_back(key + "=" + value);
}

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultText) {
  IniFile ini;
  if (!ini.Load(path)) return defaultText;
  return ini.Get(section, key).value_or(defaultText);
}

FileStatus WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& value) {
  IniFile ini;
  // A file that is there but cannot be read is not replaced by one key.
  struct stat st {};
  // Load fails for a missing file too, but then stat fails as well, and writing goes on from an
  // empty document, which creates the file.
  if (!ini.Load(path) && ::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return FileStatus::Refused(Refusal::NotRegularFile, path);
    return FileStatus::SystemError(uint64_t(st.st_size) > kMaxIniFileBytes ? EFBIG : EIO, path);
  }
  ini.Set(section, key, value);
  return ini.Save(path);
}

FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes) {
  SafeFileWriter out(path, Existing::Agreed);
  if (out.Open() && out.Write(bytes.data(), bytes.size()) && out.Commit()) return FileStatus::Ok();
  // A writer that failed without the system's word still failed.
  return out.Status().ok() ? FileStatus::SystemError(EIO, path) : out.Status();
}

}  // namespace lentiva::platform
