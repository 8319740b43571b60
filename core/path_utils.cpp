// Path and file-name helpers. The index ranges below (which characters may be
// taken as a separator) are part of the behaviour other code relies on: for
// example a leading dot is never an extension separator for
// StripFileExtension or the suffix helpers.
#include "core/path_utils.h"

#include <QChar>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace lentiva {

namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

bool EndsWithNoCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::size_t start = text.size() - ending.size();
  for (std::size_t i = 0; i < ending.size(); ++i) {
    if (AsciiLower(text[start + i]) != AsciiLower(ending[i])) return false;
  }
  return true;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string WithFinalSlash(std::string_view folder) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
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

namespace {

// The code point of the well-formed UTF-8 sequence at text[i] and its length;
// length 0 for a byte that starts none (names may hold any bytes).
char32_t DecodeUtf8(std::string_view text, std::size_t i, std::size_t& length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  length = 0;
  if (b0 < 0x80) return length = 1, b0;
  const std::size_t n = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? (b0 < 0xF0 ? 3 : 0) : b0 >= 0xC2 ? 2 : 0;
  if (n == 0 || i + n > text.size()) return 0;
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  length = n;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

void LowerCaseDbcs(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c = DecodeUtf8(text, i, length);
    if (length == 0) {
      out += text[i++];  // a byte of no character stays as it is
      continue;
    }
    AppendUtf8(out, QChar::toLower(c));
    i += length;
  }
  text = std::move(out);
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
  if (!EndsWithNoCase(base, suffix)) return;
  // Erasing the suffix in place keeps the dot and the extension after it.
  name.erase(base.size() - suffix.size(), suffix.size());
}

void ReplaceTrailingSuffix(std::string& name, std::string_view old_ending,
                           std::string_view new_ending) {
  if (!EndsWithNoCase(name, old_ending)) return;
  name.replace(name.size() - old_ending.size(), old_ending.size(), new_ending);
}

std::string ClipUtf8(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // a continuation byte
  text.resize(end);
  return text;
}

int IsNotSjisLeadByte(unsigned char byte) {
  if (byte >= 0x81 && byte <= 0x9F) return 0;
  if (byte >= 0xE0 && byte <= 0xFC) return 0;
  return 1;
}

}  // namespace lentiva
