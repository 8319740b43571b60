/*
 * Turns decimal text into whole hundredths using integers only, limited to INT_MAX in either
 * direction. The first parser skips characters it does not know, while the second drops blanks and
 * ends the whole part at the first other character.
 */
#include "core/decimal_text.h"

#include <climits>

namespace lentiva {

int32_t ParseDecimalHundredths(const std::string& input) {
  // The added zeros supply missing decimals: "1.5" becomes "1.500" and yields 150, "12" yields
  // 1200, and empty text yields 0.
  const std::string text = input + "00";
  std::string digits;
  size_t integerDigits = std::string::npos;  // digits before the last "." so far
  bool negative = false;
  for (char c : text) {
    if (integerDigits != std::string::npos && digits.size() >= integerDigits + 2) break;
    if (c == '.') {
      integerDigits = digits.size();
    } else if (c == '-' && digits.empty()) {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      // Only zeros before the point are dropped; "0.05" keeps the zero after it and gives 5.
      if (c == '0' && digits.empty() && integerDigits == std::string::npos) continue;
      digits += c;
    }
  }
  long long value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    if (value > INT_MAX) {
      value = INT_MAX;
      break;
    }
  }
  return static_cast<int32_t>(negative ? -value : value);
}

int32_t ParseHundredths(const std::string& input) {
  std::string integer, fraction;
  bool inFraction = false;
  for (char c : input) {
    if (c == ' ' || c == '\t') continue;
    if (c == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    (inFraction ? fraction : integer) += c;
  }
  const bool negative = !integer.empty() && integer[0] == '-';
  size_t i = negative || (!integer.empty() && integer[0] == '+') ? 1 : 0;
  long long whole = 0;
  for (; i < integer.size() && integer[i] >= '0' && integer[i] <= '9'; ++i) {
    whole = whole * 10 + (integer[i] - '0');
    // Stopping here keeps whole * 100 within long long; the limit below then applies.
    if (whole > INT_MAX) break;
  }
  fraction = (fraction + "00").substr(0, 2);
  long long part = 0;
  for (size_t k = 0; k < fraction.size() && fraction[k] >= '0' && fraction[k] <= '9'; ++k)
    part = part * 10 + (fraction[k] - '0');
  long long value = whole * 100 + part;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace lentiva
