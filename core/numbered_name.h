// The numbered names of the rename dialogs: "Stereo" + "0012" + "_B.JPG", or
// the old name's own digits. The counter is kept as decimal text, so a long
// start number (up to the edit's 20 characters) never overflows.
#pragma once

#include <string>
#include <string_view>

namespace lentiva {

// The digit count and first number of a start text: its length and its value
// ("0001" gives 4 and "1"); "*" and "" give 0 and "0" (keep the old digits).
// Leading digits count as the value; a text without any counts as 0.
struct NumberingStart {
  int digits = 0;
  std::string number = "0";  // decimal, no leading zeros
};
NumberingStart ParseNumberingStart(std::string_view text);

// Adds 1 to a decimal number text.
void IncrementDecimalText(std::string& number);

// digits > 0: prefix + number with leading zeros to at least `digits` +
// suffix. digits 0: prefix + the first run of decimal digits of the name's
// file-name part (extension included), or the number with at least 4 digits
// when it has none, + suffix. The result replaces `name` and holds no folder.
void MakeNumberedName(std::string& name, std::string_view prefix, int digits, std::string_view suffix,
                      std::string_view number);

}  // namespace lentiva
