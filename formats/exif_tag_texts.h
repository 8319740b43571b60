// The English vocabulary of the file-properties list: the names of the Exif,
// Interop and GPS tags, the texts of enumerated values, the formats of the
// exposure, aperture, distance and GPS rationals, and the Canon camera
// settings. The texts are kept as the list has always shown them, odd
// spellings and trailing blanks included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lentiva {

struct ExifTagName {
  uint16_t tag;
  const char* name;
};

// A table searched from its start. It ends by its count, since tag 0 is a
// real GPS tag.
struct ExifTagTable {
  const ExifTagName* entries;
  size_t count;
};

ExifTagTable exifTagNames();
ExifTagTable interopTagNames();
ExifTagTable gpsTagNames();

// The name of the first entry with the tag, or "unknown".
const char* FindExifTagName(ExifTagTable table, uint16_t tag);

// The text of an enumerated SHORT value outside the maker note ("unknown"
// for a value not listed), or null when the tag has no value texts.
const char* ShortValueText(uint16_t tag, uint32_t value);
// SubjectLocation by its count; "unknown" for counts other than 2 to 4.
std::string SubjectLocationText(uint32_t count, const uint16_t* values);

// A RATIONAL value text by tag (not the GPS position and time tags); a zero
// divisor, or a computed value the text cannot show (infinite, negative, past
// 32 bits), gives "unknown".
std::string RationalText(uint16_t tag, int32_t numerator, int32_t denominator);
// The three rationals of GPSLatitude or GPSLongitude as "D deg M ' S.ss \"",
// and their magnitude in units of 1e-7 degree. False ("unknown") when a
// denominator is 0 or the magnitude lies past 32 bits.
bool GpsCoordinateText(const int32_t* parts, std::string& text, int32_t& magnitude);
// GPSTimeStamp as "H : M : S (UTC)"; "unknown" when a denominator is 0.
std::string GpsTimeText(const int32_t* parts);

struct CanonSetting;
// The listed element of the Canon camera settings array, or null.
const CanonSetting* FindCanonCameraSetting(int index);
const char* CanonSettingItem(const CanonSetting& setting);
std::string CanonSettingText(const CanonSetting& setting, uint16_t value);
// The white balance of the Canon shot information (element 7).
const char* CanonWhiteBalanceText(uint16_t value);

}  // namespace lentiva
