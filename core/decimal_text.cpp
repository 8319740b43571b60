#include "core/decimal_text.h"

#include <climits>

namespace lentiva {

int32_t ParseDecimalHundredths(const std::string& input) {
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

}  // namespace lentiva
