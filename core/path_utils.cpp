// Path and file-name helpers. The index ranges below (which characters may be
// taken as a separator) are part of the behaviour other code relies on: for
// example a leading dot is never an extension separator for
// StripFileExtension or the suffix helpers.
#include "core/path_utils.h"

#include <cstddef>

namespace lentiva {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::size_t start = text.size() - ending.size();
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (AsciiLower(text[start + i]) != AsciiLower(ending[i])) return false;
  }
  return true;
}

bool IsEyeLetter(char c) { return c == 'L' || c == 'R' || c == 'l' || c == 'r'; }

// Byte at `i`, or NUL past the end (the names are walked as C strings).
char At(std::string_view s, std::size_t i) { return i < s.size() ? s[i] : '\0'; }

// Last "." among the characters from the last back to the second, as the
// suffix helpers split base and extension.
std::size_t SuffixDot(std::string_view name) {
  for (std::size_t i = name.size(); i-- > 1;) {
    if (name[i] == '.') return i;
  }
  return kNotFound;
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string GetDirectoryPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == kNotFound) return std::string(path);
  return std::string(path.substr(0, slash + 1));
}

std::string GetFileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == kNotFound) return std::string(path);
  return std::string(path.substr(slash + 1));
}

int IsAbsolutePath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return 1;
  if (path.size() < 4) return 0;
  if (path[1] == ':' && path[2] == '\\') return 1;
  if (path[0] == '\\' && path[1] == '\\') return 1;
  return 0;
}

std::string GetFileExtension(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
  const std::size_t dot = name.rfind('.');
  if (dot == kNotFound) return std::string(name);
  return std::string(name.substr(dot + 1));
}

std::string GetTextAfterLastDot(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == kNotFound) return std::string(text);
  return std::string(text.substr(dot + 1));
}

std::string StripFileExtension(std::string_view path) {
  // From the second-to-last character back to the second.
  for (std::size_t i = path.size() >= 2 ? path.size() - 2 : 0; i >= 1; --i) {
    if (path[i] == '.' || path[i] == '/') return std::string(path.substr(0, i));
  }
  return std::string(path);
}

void LowerCaseDbcs(std::string& text) {
  for (char& c : text) c = AsciiLower(c);
}

std::string StripLeftRightMarker(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  std::string result;
  result.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // "_L." or ".L.": drop separator and letter, keep the dot.
    if ((name[i] == '_' || name[i] == '.') && IsEyeLetter(At(name, i + 1)) &&
        At(name, i + 2) == '.') {
      i += 2;
    }
    // "2L.": keep the digit, drop the letter.
    if (name[i] >= '0' && name[i] <= '9' && IsEyeLetter(At(name, i + 1)) &&
        At(name, i + 2) == '.') {
      result += name[i];
      i += 2;
    }
    result += name[i];
  }
  return result;
}

int SwapLeftRightLetter(const std::string& source, std::string& destination) {
  destination = source;
  const std::size_t dot = destination.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == destination.size()) return 0;
  char& letter = destination[dot - 1];
  switch (letter) {
    case 'L': letter = 'R'; return 1;
    case 'R': letter = 'L'; return 1;
    case 'l': letter = 'r'; return 1;
    case 'r': letter = 'l'; return 1;
    default: return 0;
  }
}

void InsertSubfolder(std::string& path, std::string_view subfolder) {
  const std::string file_name = GetFileNamePart(path);
  // The cut looks from the second-to-last character back to the second, so a
  // trailing "/" is not the one cut after.
  std::size_t cut = kNotFound;
  for (std::size_t i = path.size() >= 2 ? path.size() - 2 : 0; i >= 1; --i) {
    if (path[i] == '/') {
      cut = i + 1;
      break;
    }
  }
  if (cut == kNotFound) {
    // Root-level or bare names: keep whatever folder part there is.
    const std::size_t slash = path.rfind('/');
    cut = slash == std::string::npos ? 0 : slash + 1;
  }
  path.resize(cut);
  path.append(subfolder);
  path += '/';
  path += file_name;
}

void InsertSuffixBeforeExtension(std::string& name, std::string_view suffix) {
  const std::size_t dot = SuffixDot(name);
  if (dot == kNotFound) {
    name.append(suffix);
    return;
  }
  const std::string extension = name.substr(dot + 1);
  name.resize(dot);
  name.append(suffix);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
}

void RemoveSuffixBeforeExtension(std::string& name, std::string_view suffix) {
  const std::size_t dot = SuffixDot(name);
  const std::string_view base =
      dot == kNotFound ? std::string_view(name) : std::string_view(name).substr(0, dot);
  if (!EndsWithIgnoringCase(base, suffix)) return;
  // Erasing the suffix in place keeps the dot and the extension after it.
  name.erase(base.size() - suffix.size(), suffix.size());
}

void ReplaceTrailingSuffix(std::string& name, std::string_view old_ending,
                           std::string_view new_ending) {
  if (!EndsWithIgnoringCase(name, old_ending)) return;
  name.replace(name.size() - old_ending.size(), old_ending.size(), new_ending);
}

int IsNotSjisLeadByte(unsigned char byte) {
  if (byte >= 0x81 && byte <= 0x9F) return 0;
  if (byte >= 0xE0 && byte <= 0xFC) return 0;
  return 1;
}

}  // namespace lentiva
