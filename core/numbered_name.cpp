/*
 * Builds file names from a prefix, a number and a suffix. A start text is parsed into a digit
 * count and a counter text, which the caller passes to MakeNumberedName and steps with
 * IncrementDecimalText.
 */
#include "core/numbered_name.h"

#include "core/path_utils.h"

namespace lentiva {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Padded(std::string_view number, int digits) {
  std::string text(number.empty() ? std::string_view("0") : number);
  // Only ever lengthens: 12345 with four digits stays 12345.
  if (int(text.size()) < digits) text.insert(0, size_t(digits) - text.size(), '0');
  return text;
}

}  // namespace

NumberingStart ParseNumberingStart(std::string_view text) {
  NumberingStart start;
  if (text.empty() || text == "*") return start;
  // The whole text sets the width, even past the digits: "12ab" gives 4 digits and the number
  // "12".
  start.digits = int(text.size());
  size_t end = 0;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // Stops one short of the end of the digits, so "000" still leaves "0".
  size_t first = 0;
  while (first + 1 < end && text[first] == '0') ++first;
  if (end > 0) start.number = std::string(text.substr(first, end - first));
  return start;
}

// Carries from the right: "199" becomes "200", and "99" runs out of places and gets a leading 1.
// The text must hold digits only.
void IncrementDecimalText(std::string& number) {
  if (number.empty()) number = "0";
  for (size_t i = number.size(); i-- > 0;) {
    if (number[i] != '9') {
      ++number[i];
      return;
    }
    number[i] = '0';
  }
  number.insert(number.begin(), '1');
}

void MakeNumberedName(std::string& name, std::string_view prefix, int digits, std::string_view suffix,
                      std::string_view number) {
  std::string middle;
  if (digits > 0) {
    middle = Padded(number, digits);
  } else {
    const std::string file = GetFileNamePart(name);
    size_t start = 0;
    while (start < file.size() && !IsDigit(file[start])) ++start;
    size_t end = start;
    while (end < file.size() && IsDigit(file[end])) ++end;
    // The first run wins, so "IMG_0042_3.jpg" keeps "0042" and the counter goes unused.
    middle = end > start ? file.substr(start, end - start) : Padded(number, 4);
  }
  name = std::string(prefix) + middle + std::string(suffix);
}

}  // namespace lentiva
