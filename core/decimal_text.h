// Decimal numbers typed by the user, read in hundredths ("12.5" gives 1250).
#pragma once

#include <cstdint>
#include <string>

namespace lentiva {

// The value of the text times 100; decimals beyond the second are dropped,
// characters other than digits, "." and a leading "-" are ignored.
int32_t ParseDecimalHundredths(const std::string& text);

}  // namespace lentiva
