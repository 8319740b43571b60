/*
 * Turns settings and INI values into numbers, fonts and strings and back. Numbers are decimal text
 * in both places and are read through ParseInt, so malformed text gives a number, not an error.
 * ReadStoredInt and ReadSettingFont also hold what they read to the rules of stored values.
 */
#include "core/settings.h"

#include <cctype>
#include <cstring>
#include <climits>
#include <vector>

#include "core/stored_values.h"
#include "core/text_band.h"
#include "platform/ini_file.h"
#include "platform/settings_store.h"
#include "resources/string_table.h"

namespace lentiva {

int32_t WriteSettingString(const std::string& name, const std::string& text) {
  return platform::StoreWriteText(name, text);
}

int32_t ReadSettingString(const std::string& name, std::string& text) { return platform::StoreReadText(name, text); }

int ReadSettingInt(const std::string& name) {
  std::string text;
  ReadSettingString(name, text);
  return ParseInt(text);
}

int ReadStoredInt(const StoredInt& value) {
  std::string text;
  ReadSettingString(value.key, text);
  // Only empty text gives the fallback; text without digits parses to 0 and is then held to the
  // rule. With a range of 1 to 10 and no `outside`, "abc" reads as 1 and "25" as 10.
  return text.empty() ? value.fallback : value.Hold(ParseInt(text));
}

int32_t WriteSettingInt(const std::string& name, int value) { return WriteSettingString(name, std::to_string(value)); }

void WriteSettingFont(const std::string& name, const LogFont& font) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&font);
  platform::StoreWriteBinary(name, std::vector<uint8_t>(bytes, bytes + sizeof(LogFont)));
}

int32_t ReadSettingFont(const std::string& name, LogFont& target) {
  std::vector<uint8_t> bytes;
  int32_t rc = platform::StoreReadBinary(name, bytes);
  // A value of another size leaves `target` alone but still returns 0, so the result does not tell
  // whether a font was read.
  if (rc == 0 && bytes.size() == sizeof(LogFont)) {
    LogFont font;
    std::memcpy(&font, bytes.data(), sizeof(LogFont));
    // The stored bytes may fill the whole name, so the terminator is forced.
    font.lfFaceName[sizeof(font.lfFaceName) - 1] = '\0';
    // Held as the batch settings file holds them: heights and widths are
    // pixels, so that turning one round cannot overflow.
    for (const StoredField<LogFont>& entry : kFontFields) font.*entry.field = entry.value.Hold(font.*entry.field);
    target = font;
  }
  return rc;
}

int32_t IsW3dDriverInstalled() {
  std::string text;
  ReadSettingString("W3DDriver", text);
  // The text is compared, not parsed: "00" counts as installed.
  return !text.empty() && text != "0" ? 1 : 0;
}

int ParseInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // The cap is one above INT_MAX so that "-2147483648" still gives INT_MIN; the same digits
    // without the sign are cut to INT_MAX below.
    if (value > INT_MAX) value = INT_MAX + 1LL;  // saturate instead of overflowing
  }
  value = negative ? -value : value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::string LoadResString(int id) { return resources::LookUpString(id); }

namespace {
const char* const kIniSection = "Data";
}

int WriteIniInt(const std::string& path, const std::string& key, int value) {
  // Here 1 means written, while the store's writers above return 0 for success.
  return platform::WriteProfileString(path, kIniSection, key, std::to_string(value)) ? 1 : 0;
}

int ReadIniInt(const std::string& path, const std::string& key) {
  return ParseInt(platform::ReadProfileString(path, kIniSection, key, "0"));
}

int WriteIniString(const std::string& path, const std::string& key, const std::string& text) {
  return platform::WriteProfileString(path, kIniSection, key, text) ? 1 : 0;
}

int ReadIniString(const std::string& path, const std::string& key, std::string& text) {
  text = platform::ReadProfileString(path, kIniSection, key, "");
  return static_cast<int>(text.size());
}

}  // namespace lentiva
