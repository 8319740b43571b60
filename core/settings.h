// The settings store as the rest of the program uses it: named text values
// (numbers as decimal text, groups of numbers as separated lists) and the
// binary font value, plus the string table and the parameter (INI) files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_layout.h"

namespace lentiva {

// Stores the text under the name. 0, or the store's error code (nothing written).
int32_t WriteSettingString(const std::string& name, const std::string& text);
// Empties `text`, then reads the value. 0 (a missing value leaves the empty
// text), or the store's error code when the store does not exist.
int32_t ReadSettingString(const std::string& name, std::string& text);
// Convenience for the many numeric settings: the value read with atoi.
int ReadSettingInt(const std::string& name);
int32_t WriteSettingInt(const std::string& name, int value);
struct StoredInt;
// A stored number read by its table entry: its default when missing or empty,
// else held to its range or set.
int ReadStoredInt(const StoredInt& value);

// The font of the text tools, stored as 60 bytes under "LOGFONT"/"LOGFONT1".
void WriteSettingFont(const std::string& name, const LogFont& font);
// Reads the value into `font`; a missing value, or one that is not 60 bytes
// long, leaves it as it was.
int32_t ReadSettingFont(const std::string& name, LogFont& font);

// 1 when the page-flipping driver is recorded as installed (the setting
// "W3DDriver" is non-empty and not "0"), else 0.
int32_t IsW3dDriverInstalled();

// atoi as the stored numbers are read: leading blanks and a sign, then digits;
// anything else ends the number; no number gives 0.
int ParseInt(const std::string& text);

// The text of a string-table entry ("" for an id without one).
std::string LoadResString(int id);

// Parameter files: one value of the section "Data".
int WriteIniInt(const std::string& path, const std::string& key, int value);
int ReadIniInt(const std::string& path, const std::string& key);
int WriteIniString(const std::string& path, const std::string& key, const std::string& text);
// The number of characters read into `text` (the empty text when missing).
int ReadIniString(const std::string& path, const std::string& key, std::string& text);

}  // namespace lentiva
