// Decimal numbers typed by the user, read in hundredths ("12.5" gives 1250).
#pragma once

#include <cstdint>
#include <string>

namespace lentiva {

// The value of the text times 100; decimals beyond the second are dropped,
// characters other than digits, "." and a leading "-" are ignored.
int32_t ParseDecimalHundredths(const std::string& text);

// The batch dialogs' reading: blanks are skipped anywhere; the integer part
// (before the first ".") and the first two fraction digits are each read as a
// number up to their first non-digit, so "1a5" gives 100 (not 1500) and
// "1.999" gives 199. A leading "-" makes the whole value negative ("-0.5" is
// -50). Values beyond the int range are clamped.
int32_t ParseHundredths(const std::string& text);

}  // namespace lentiva
