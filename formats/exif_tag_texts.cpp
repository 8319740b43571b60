// The tag names and value texts of the file-properties list.
#include "formats/exif_tag_texts.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>

namespace lentiva {
namespace {

// One number and the text shown for it. A null text marks an unused entry: zero cannot do so,
// because 0 is a real value in many lists.
struct ValueText {
  uint32_t value;
  const char* text;
};

// Value lists end at the first empty entry.
struct ShortValueTable {
  // Tags with at most twelve texts fit here. Light source (0x9208) and flash (0x9209) have longer
  // lists, so they stand in arrays of their own and ShortValueText asks for them first.
  uint16_t tag;
  // Entries not given are zero-filled, so their text is null and ends the list. The row of tag
  // 0x0103 uses all twelve, so there the end of the array stops the search. A longer row needs a
  // larger array here, or it will not compile.
  ValueText values[12];
};

}  // namespace

// One element of the Canon camera settings: either a number shown through `format`, or a code
// looked up in `values`. It stands outside the unnamed namespace because the functions at the end,
// which other files can call, take and return it.
struct CanonSetting {
  // The element's position in the settings array, compared with the index asked for. It is not the
  // row's place in the table below, which has gaps.
  int index;
  const char* item;
  const char* format;  // a number format, when the element has no value texts
  // Divides the raw value before `format` prints it. It is read only with a format and must not be
  // 0; rows with value texts carry 1.
  int divisor;
  // Read only when `format` is null. The "Easy shooting mode" row fills all twelve entries.
  ValueText values[12];
};

namespace {

// Searched from the top by FindExifTagName, so the first entry of a tag wins and the numeric order
// only helps the reader. A tag missing here is shown as "unknown".
constexpr ExifTagName kExifTagNames[] = {
    {0x00fe, "New Subfile Type"},
    {0x00ff, "Subfile Type"},
    {0x0100, "Thumbnail ImageWidth"},
    {0x0101, "Thumbnail ImageLength"},
    {0x0102, "BitsPerSample "},
    {0x0103, "Compression "},
    {0x0106, "PhotometricInterpretation"},
    {0x0107, "Threshholding"},
    {0x0108, "Cell Width"},
    {0x0109, "Cell Length"},
    {0x010a, "Fill Order"},
    {0x010d, "Document Name"},
    {0x010e, "ImageDescription"},
    {0x010f, "Maker"},
    {0x0110, "Model "},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation "},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteConunts"},
    {0x0118, "Min Sample Value"},
    {0x0119, "Max Sample Value"},
    {0x011a, "XResolution"},
    {0x011b, "YResolution"},
    {0x011c, "PlanarConfiguration"},
    {0x011d, "Page Name"},
    {0x011e, "X Potision"},
    {0x011f, "Y Potision"},
    {0x0120, "Free Offsets"},
    {0x0121, "Free Byte Counts"},
    {0x0122, "Gray Response Unit"},
    {0x0123, "Gray Response Curve"},
    {0x0124, "T4 Options"},
    {0x0125, "T6 Options"},
    {0x0128, "ResolutionUnit"},
    {0x0129, "page numbers"},
    {0x012c, "color curve accuracy"},
    {0x012d, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "Last Modified DateTime"},
    {0x013b, "Artist"},
    {0x013c, "Host Computer"},
    {0x013d, "Predictor"},
    {0x013e, "WhitePoint"},
    {0x013f, "PrimaryChromaticities"},
    {0x0140, "Color Map"},
    {0x0141, "Halftone Hints"},
    {0x0142, "Tile Width"},
    {0x0143, "Tile Length"},
    {0x0144, "Tile Offsets"},
    {0x0145, "Tile Byte Counts"},
    {0x0146, "lines w wrong pixel count"},
    {0x0147, "regenerated line info"},
    {0x0148, "max consecutive bad lines"},
    {0x014a, "Sub IFDs"},
    {0x014c, "Ink Set"},
    {0x014d, "Ink Names"},
    {0x014e, "Number of Inks"},
    {0x0150, "Dot Range"},
    {0x0151, "Target Printer"},
    {0x0152, "Extra Samples"},
    {0x0153, "Sample Format"},
    {0x0154, "S Min Sample Value"},
    {0x0155, "S Max Sample Value"},
    {0x0156, "Transfer Range"},
    {0x015b, "JPEG Tables"},
    {0x0200, "Jpeg Proc"},
    {0x0201, "JpegIFOffset"},
    {0x0202, "JpegIFByteCount"},
    {0x0203, "JPEG Restart Interval"},
    {0x0205, "JPEG Lossless Predictors"},
    {0x0206, "JPEG Point Transforms"},
    {0x0207, "JPEG Q Tables"},
    {0x0208, "JPEG DC Tables"},
    {0x0209, "JPEG AC Tables"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x80e3, "Use ExtraSamples"},
    {0x80e4, "Use SampleFormat"},
    {0x80e5, "z depth of image"},
    {0x80e6, "z depth/data tile"},
    {0x828d, "CFA Repeat Pattern Dim"},
    {0x828e, "CFA Pattern"},
    {0x828f, "Battery Level"},
    {0x8298, "Copyright"},
    {0x829a, "ExposureTime"},
    {0x829d, "FNumber"},
    {0x83bb, "IPTC/NAA"},
    {0x8649, "PHOTOSHOP TAG"},
    {0x8769, "ExifOffset"},
    {0x8773, "Inter Color Profile"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPS Info"},
    {0x8827, "ISOSpeedRatings"},
    {0x8828, "OECF"},
    {0x8829, "Interlace"},
    {0x882a, "Time Zone Offset"},
    {0x882b, "Self Timer Mode"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920a, "FocalLength"},
    {0x920d, "Noise"},
    {0x9211, "Image Number"},
    {0x9212, "Security Classification"},
    {0x9213, "Image History"},
    {0x9214, "SubjectLocation"},
    {0x9216, "TIFF/EP Standard ID"},
    {0x927c, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubsecTime"},
    {0x9291, "SubsecTimeOriginal"},
    {0x9292, "SubsecTimeDigitized"},
    {0xa000, "FlashPixVersion"},
    {0xa001, "ColorSpace"},
    {0xa002, "ExifImageWidth"},
    {0xa003, "ExifImageHeight"},
    {0xa004, "RelatedSoundFile"},
    {0xa005, "ExifInteroperabilityOffset"},
    {0xa20b, "FlashEnergy"},
    {0xa20c, "SpatialFrequencyResponse"},
    {0xa20e, "FocalPlaneXResolution"},
    {0xa20f, "FocalPlaneYResolution"},
    {0xa210, "FocalPlaneResolutionUnit"},
    {0xa214, "SubjectLocation "},
    {0xa215, "ExposureIndex"},
    {0xa217, "SensingMethod"},
    {0xa300, "FileSource"},
    {0xa301, "SceneType"},
    {0xa302, "CFAPattern"},
    {0xa401, "CustomRendered"},
    {0xa402, "ExposureMode"},
    {0xa403, "WhiteBalance"},
    {0xa404, "DigitalZoomRatio"},
    {0xa405, "FocalLengthIn35mmFilm"},
    {0xa406, "SceneCaptureType"},
    {0xa407, "GainControl"},
    {0xa408, "Contrast"},
    {0xa409, "Saturation"},
    {0xa40a, "Sharpness"},
    {0xa40b, "DeviceSettingDescription"},
    {0xa40c, "SubjectDistanceRange"},
    {0xa420, "ImageUniqueID"},
};
// These entries give the same text as a tag that is not found, so the list looks the same with or
// without them. The table lets the tags go through the same lookup as the others.
constexpr ExifTagName kInteropTagNames[] = {
    {0x0001, "unknown"},
    {0x0002, "unknown"},
};
// The GPS block numbers its tags from 0, and 0x0001 and 0x0002 also occur in the interoperability
// table, so each block needs its own table. Entries named just "GPS" show that the tag belongs
// here without saying more.
constexpr ExifTagName kGpsTagNames[] = {
    {0x0000, "GPSVersion"},
    {0x0001, "GPSLatitudeRef"},
    {0x0002, "GPSLatitude"},
    {0x0003, "GPSLongitudeRef"},
    {0x0004, "GPSLongitude"},
    {0x0005, "GPSAltitudeRef"},
    {0x0006, "GPSAltitude"},
    {0x0007, "GPSTimeStamp"},
    {0x0008, "GPSSatellites"},
    {0x0009, "GPSStatus"},
    {0x000a, "GPSMeasureMode"},
    {0x000b, "GPSDOP"},
    {0x000c, "GPSSpeedRef"},
    {0x000d, "GPSSpeed"},
    {0x000e, "GPSTrackRef"},
    {0x000f, "GPSTrack"},
    {0x0010, "GPSImgDirectionRef"},
    {0x0011, "GPSImgDirection"},
    {0x0012, "GPSMapDatum"},
    {0x0013, "GPSDestLatitudeRef"},
    {0x0014, "GPSDestLatitude"},
    {0x0015, "GPSDestLongitudeRef"},
    {0x0016, "GPSDestLongitude"},
    {0x0017, "GPSDestBearingRef"},
    {0x0018, "GPSDestBearing"},
    {0x0019, "GPSDestDistanceRef"},
    {0x001a, "GPSDestDistance"},
    {0x001b, "GPS"},
    {0x001c, "GPS"},
    {0x001d, "GPSDate"},
    {0x001e, "GPS"},
};

// A tag with a row here gets "unknown" for a value the row lacks; a tag without one gets null from
// ShortValueText. Adding a row therefore also changes what callers receive for the tag's unlisted
// values.
constexpr ShortValueTable kShortValueTables[] = {
    {0x0103, {{1, "uncompressed"}, {2, "Huffman RLE compression"}, {3, "G3 fax"}, {4, "G4 fax"}, {5, "LZW compression"}, {6, "JPEG compression"}, {7, "JPEG compression"}, {32773, "PACKBITS compression"}, {32809, "ThunderScan compression"}, {32946, "ZIP compression"}, {34676, "SGI Log Luminance RLE"}, {34677, "SGI Log 24-bit packed"}}},
    {0x0112, {{1, "0th row is top, 0th column is left side."}, {2, "0th row is top, 0th column is right side."}, {3, "0th row is bottom, 0th column is right side."}, {4, "0th row is bottom, 0th column is left side."}, {5, "0th row is left side, 0th column is top."}, {6, "0th row is right side, 0th column is top."}, {7, "0th row is right side, 0th column is bottom."}, {8, "0th row is left side, 0th column is bottom."}}},
    {0x0128, {{2, "inches"}, {3, "centimeters"}}},
    {0xa210, {{2, "inches"}, {3, "centimeters"}}},
    {0x0213, {{1, "centered"}, {2, "co-sited"}}},
    {0x8822, {{1, "Manual"}, {2, "Normal program"}, {3, "Aperture priority"}, {4, "Shutter priority"}, {5, "Creative program (biased toward depth of field)"}, {6, "Action program (biased toward fast shutter speed)"}, {7, "Portrait mode (for closeup photos with the background out of focus)"}, {8, "Landscape mode (for landscape photos with the background in focus)"}}},
    {0x9207, {{1, "Average"}, {2, "CenterWeightedAverage"}, {3, "Spot"}, {4, "MultiSpot"}, {5, "Pattern"}, {6, "Partial"}}},
    {0xa001, {{1, "sRGB"}}},
    {0xa217, {{1, "Not defined"}, {2, "One-chip color area sensor"}, {3, "Two-chip color area sensor"}, {4, "Three-chip color area sensor"}, {5, "Color sequential area sensor"}, {6, "Mono linear sensor"}, {7, "Trilinear sensor"}, {8, "Color sequential linear sensor"}}},
    {0xa401, {{0, "Normal process"}, {1, "Custom process"}}},
    {0xa402, {{0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}}},
    {0xa403, {{0, "Auto white balance"}, {1, "Manual white balance"}}},
    {0xa406, {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}}},
    {0xa407, {{0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}, {4, "High gain down"}}},
    {0xa408, {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
    {0xa40a, {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}}},
    {0xa409, {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}}},
    {0xa40c, {{1, "Macro"}, {2, "Close view"}, {3, "Distant view"}}},
};
// The numbers have gaps (4 is followed by 9, 24 by 255), so the value is searched for and never
// used as an index.
constexpr ValueText kLightSource[] = {{0, "unknown"}, {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten (incandescent light)"}, {4, "Flash"}, {9, "Fine weather"}, {10, "Cloudy weather"}, {11, "Shade"}, {12, "Daylight fluorescent (D 5700 - 7100K)"}, {13, "Day white fluorescent (N 4600 - 5400K)"}, {14, "Cool white fluorescent (W 3900 - 4500K)"}, {15, "White fluorescent (WW 3200 - 3700K)"}, {17, "Standard light A"}, {18, "Standard light B"}, {19, "Standard light C"}, {20, "D55"}, {21, "D65"}, {22, "D75"}, {23, "D50"}, {24, "ISO studio tungsten"}, {255, "other light source"}};
// The value is a set of bits, but whole values are compared. 0x4D, for example, is 0x40 (red-eye
// reduction), 0x08 (compulsory), 0x04 (return light not detected) and 0x01 (fired). A combination
// that is not listed, such as 0x08 alone, becomes "unknown".
constexpr ValueText kFlash[] = {
    {0x00, "Flash did not fire."},
    {0x01, "Flash fired."},
    {0x05, "Strobe return light not detected."},
    {0x07, "Strobe return light detected."},
    {0x09, "Flash fired, compulsory flash mode"},
    {0x0D, "Flash fired, compulsory flash mode, return light not detected"},
    {0x0F, "Flash fired, compulsory flash mode, return light detected"},
    {0x10, "Flash did not fire, compulsory flash mode"},
    {0x18, "Flash did not fire, auto mode"},
    {0x19, "Flash fired, auto mode"},
    {0x1D, "Flash fired, auto mode, return light not detected"},
    {0x1F, "Flash fired, auto mode, return light detected"},
    {0x20, "No flash function"},
    {0x41, "Flash fired, red-eye reduction mode"},
    {0x45, "Flash fired, red-eye reduction mode, return light not detected"},
    {0x47, "Flash fired, red-eye reduction mode, return light detected"},
    {0x49, "Flash fired, compulsory flash mode, red-eye reduction mode"},
    {0x4D, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {0x4F, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {0x59, "Flash fired, auto mode, red-eye reduction mode"},
    {0x5D, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
    {0x5F, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
};
// Each row has either a format and no texts, or texts and a null format. Values arrive as unsigned
// 16-bit numbers, so a stored -1 is listed as 0xFFFF, as in the "low" entries of contrast,
// saturation and sharpness.
constexpr CanonSetting kCanonCameraSettings[] = {
    {1, "Macro mode", nullptr, 1, {{1, "macro"}, {2, "normal"}}},
    {2, "length of self-timer", "%d second", 10, {}},
    {4, "Flash mode", nullptr, 1, {{0, "flash not fired"}, {1, "auto"}, {2, "on"}, {3, "red-eye reduction"}, {4, "slow synchro"}, {5, "auto + red-eye reduction"}, {6, "on + red-eye reduction"}, {16, "external flash"}}},
    {5, "Continuous drive mode", nullptr, 1, {{0, "single or timer"}, {1, "continuous"}}},
    {7, "Focus Mode", nullptr, 1, {{0, "One-Shot"}, {1, "AI Servo"}, {2, "AI Focus"}, {3, "MF"}, {4, "Single Focus"}, {5, "Continuous Focus"}, {6, "MF"}}},
    {10, "Image size", nullptr, 1, {{0, "large"}, {1, "medium"}, {2, "small"}}},
    {11, "Easy shooting mode", nullptr, 1, {{0, "Full Auto"}, {1, "Manual"}, {2, "Landscape"}, {3, "Fast Shutter"}, {4, "Slow Shutter"}, {5, "Night"}, {6, "B&W"}, {7, "Sepia"}, {8, "Portrait"}, {9, "Sports"}, {10, "Macro / Close-Up"}, {11, "Pan Focus"}}},
    {13, "Contrast", nullptr, 1, {{0xFFFF, "low"}, {0, "normal"}, {1, "high"}}},
    {14, "Saturation", nullptr, 1, {{0xFFFF, "low"}, {0, "normal"}, {1, "high"}}},
    {15, "Sharpness", nullptr, 1, {{0xFFFF, "low"}, {0, "normal"}, {1, "high"}}},
    {16, "ISOSpeedRatings", nullptr, 1, {{0, "use ISOSpeedRatings EXIF tag instead"}, {15, "auto"}, {16, "50"}, {17, "100"}, {18, "200"}, {19, "400"}}},
    {17, "Metering mode", nullptr, 1, {{0, "Auto"}, {3, "Evaluative"}, {4, "Partial"}, {5, "Center-weighted"}}},
    {19, "AF point selected ", nullptr, 1, {{0x3000, "none (MF)"}, {0x3001, "auto-selected"}, {0x3002, "right"}, {0x3003, "center"}, {0x3004, "left"}}},
    {20, "Exposure mode", nullptr, 1, {{0, "Easy shooting"}, {1, "Program"}, {2, "Tv-priority"}, {3, "Av-priority"}, {4, "Manual"}, {5, "A-DEP"}}},
    {23, "long focal length of lens", "%d mm", 1, {}},
    {24, "short focal length of lens", "%d mm", 1, {}},
    {32, "Focus mode", nullptr, 1, {{0, "Single AF"}, {1, "Continuous AF"}}},
};

// Has no empty entry at its end; FindValue stops at the array's bound, which it knows from the
// type.
constexpr ValueText kCanonWhiteBalance[] = {{0, "auto"},     {1, "Sunny"}, {2, "Cloudy"}, {3, "Tungsten"},
                                            {4, "Flourescent"}, {5, "Flash"}, {6, "Custom"}};

template <size_t N>
const char* FindValue(const ValueText (&list)[N], uint32_t value) {
  // The text is tested before the value. Without that stop, looking up 0 in a list that has no 0,
  // such as orientation, would match the zero-filled rest and return a null pointer instead of
  // "unknown".
  for (const ValueText& v : list) {
    if (!v.text) break;
    if (v.value == value) return v.text;
  }
  // The result is thus never null and can go straight into a string.
  return "unknown";
}

// The arguments must match the format's conversions in number and type, and the compiler cannot
// check that here. The formats come from literals and the settings table in this file, never from
// the picture's data.
std::string Format(const char* format, auto... values) {
  char text[256];
  // A text longer than 255 characters is cut, not written past the buffer.
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// A computed value shown as a whole number: cut toward zero, or nothing when a
// crafted file's numbers make it infinite, not a number, negative or past
// what the text can hold.
std::optional<unsigned> ShownWhole(double value) {
  // Written as a negated range so that a NaN, for which every comparison is false, is turned away
  // too. The upper bound is 2 to the power of 32: 4294967295.9 still cuts to the largest unsigned
  // value, while converting anything from the bound up would be undefined.
  if (!(value >= 0.0 && value < 4294967296.0)) return std::nullopt;
  return static_cast<unsigned>(value);
}

}  // namespace

// The three getters hand out static tables, which last as long as the program, so a caller may
// keep the result and the names found in it.
ExifTagTable exifTagNames() { return {kExifTagNames, std::size(kExifTagNames)}; }
ExifTagTable interopTagNames() { return {kInteropTagNames, std::size(kInteropTagNames)}; }
ExifTagTable gpsTagNames() { return {kGpsTagNames, std::size(kGpsTagNames)}; }

// The caller must pass the table of the block in which the tag was found, since the same number
// means different things in different blocks: 0x0001 is GPSLatitudeRef in one and an
// interoperability tag in another.
const char* FindExifTagName(ExifTagTable table, uint16_t tag) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.entries[i].tag == tag) return table.entries[i].name;
  return "unknown";
}

// Null means that the tag has no list of texts, and "unknown" that it has one without this value:
// tag 0x0128 gives "inches" for 2 and "unknown" for 1, tag 0x0100 gives null. Callers must check
// for null before using the result as a string.
const char* ShortValueText(uint16_t tag, uint32_t value) {
  if (tag == 0x9208) return FindValue(kLightSource, value);
  if (tag == 0x9209) return FindValue(kFlash, value);
  for (const ShortValueTable& table : kShortValueTables)
    if (table.tag == tag) return FindValue(table.values, value);
  return nullptr;
}

// `v` must hold at least `count` values when count is 2, 3 or 4, which stand for a point, a circle
// and a rectangle. For any other count it is not read, so an odd count from a file does no harm.
std::string SubjectLocationText(uint32_t count, const uint16_t* v) {
  switch (count) {
    case 2:
      return Format("X coordinate(%d),Y coordinate(%d)", v[0], v[1]);
    case 3:
      return Format("Center X coordinate(%d),Center Y coordinate(%d),Diameter(%d)", v[0], v[1], v[2]);
    case 4:
      return Format("Center X coordinate(%d),Center Y coordinate(%d),Width of the area(%d),Height of the area(%d)", v[0],
                    v[1], v[2], v[3]);
    default:
      return "unknown";
  }
}

// Turns a fraction into the text its tag calls for. Both parts come signed, also for tags whose
// fraction is unsigned. Most cases compute a double and pass it through `whole`, so results that
// are negative or too large end as "unknown" instead of a wrong number.
std::string RationalText(uint16_t tag, int32_t numerator, int32_t denominator) {
  // The 0 only avoids a division by zero here; the cases that use `ratio` test the denominator
  // themselves and return before reading it.
  const double ratio = denominator != 0 ? static_cast<double>(numerator) / denominator : 0;
  // "unknown" for a value the text cannot show.
  auto whole = [](double value, auto shown) -> std::string {
    // Checks the range first, so the `shown` functions below receive only a valid unsigned number.
    const std::optional<unsigned> n = ShownWhole(value);
    return n ? shown(*n) : std::string("unknown");
  };
  auto seconds = [](unsigned n) { return Format("%u/%u seconds", 1u, n); };
  // Takes the f-number in tenths: 28 becomes "F2.8".
  auto fNumber = [](unsigned n) { return Format("F%u.%u", n / 10, n % 10); };
  switch (tag) {
    case 0x829a:  // ExposureTime, shown as 1/x
      if (numerator == 0) return "unknown";
      // Turns the fraction over to get the x of 1/x: 10/1250 gives 1250 / 10 = 125, shown as
      // "1/125 seconds". The division is done in 64 bits because the smallest 32-bit number
      // divided by -1 does not fit in 32.
      return whole(static_cast<double>(static_cast<long long>(denominator) / numerator), seconds);
    case 0x9201:
      if (denominator == 0) return "unknown";
      // The stored value is a power of two of the speed: 7/1 gives 128, shown as "1/128 seconds".
      // A huge exponent makes pow infinite, which `whole` shows as "unknown".
      return whole(std::pow(2.0, ratio), seconds);
    case 0x829d:
    case 0x9205:
      if (denominator == 0) return "unknown";
      // Starts from the double 10.0, so the product cannot overflow as integers could: 28/10 gives
      // 28 tenths, shown as "F2.8".
      return whole(10.0 / denominator * numerator, fNumber);
    case 0x9202:
      if (denominator == 0) return "unknown";
      // The stored value is an exponent of the square root of 2: 5/1 gives 5.657, times 10 and cut
      // to 56, shown as "F5.6".
      return whole(std::pow(std::sqrt(2.0), ratio) * 10, fNumber);
    case 0x9203:
    case 0x9204: {
      if (denominator == 0) return "unknown";
      // Hundredths of an EV, cut toward zero; 64 bits hold the numerator times 100.
      const long long v = static_cast<long long>(numerator) * 100 / denominator;
      // The minus sign is part of the format because the whole part alone can lose it: -1/3 gives
      // v = -33, and -33 / 100 is 0. Negating both parts yields "EV-0.33".
      return v < 0 ? Format("EV-%lld.%02lld", -v / 100, -v % 100) : Format("EV%lld.%02lld", v / 100, v % 100);
    }
    case 0x9206:
    case 0x920a:
      if (denominator == 0) return "unknown";
      // Thousandths keep three decimals without printing a double: a distance of 5/2 gives 2500,
      // shown as "2.500 (m)", and a focal length of 50/1 gives "50.000 (mm)".
      return whole(ratio * 1000, [tag](unsigned n) {
        return Format(tag == 0x9206 ? "%u.%03u (m)" : "%u.%03u (mm)", n / 1000, n % 1000);
      });
    default:
      // Other tags show the fraction as stored, so a zero denominator needs no test. The casts
      // bring back unsigned parts above 2147483647, which arrive here as negative numbers.
      return Format("%u/%u", static_cast<unsigned>(numerator), static_cast<unsigned>(denominator));
  }
}

// `p` holds six numbers: numerator and denominator of the degrees, the minutes and the seconds. On
// failure `text` is "unknown" and `magnitude` keeps its old value, so callers must look at the
// result before using it. The hemisphere is not known here; it stands in separate reference tags.
bool GpsCoordinateText(const int32_t* p, std::string& text, int32_t& magnitude) {
  if (p[1] == 0 || p[3] == 0 || p[5] == 0) {
    text = "unknown";
    return false;
  }
  // 64 bits throughout, since the smallest 32-bit number divided by -1 would overflow 32.
  const long long degrees = static_cast<long long>(p[0]) / p[1];
  const long long minutes = static_cast<long long>(p[2]) / p[3];
  const long long hundredths = static_cast<long long>(p[4]) * 100 / p[5];
  // The position in ten-millionths of a degree: a minute is 10000000 / 60 = 166666.667 of them, a
  // second 2777.778. 48/1, 51/1 and 2960/100 give 480000000 + 8500000 + 82222 = 488582222, with
  // the text 48 deg 51 ' 29.60 ".
  const double value = static_cast<double>(static_cast<long long>(p[0]) * 10000000 / p[1]) +
                       static_cast<double>(p[2]) * 166666.667 / p[3] + static_cast<double>(p[4]) * 2777.777777778 / p[5];
  // No place on earth is this far: the numbers are no coordinate.
  if (!(value > double(INT32_MIN) - 1.0 && value < double(INT32_MAX) + 1.0)) {
    text = "unknown";
    return false;
  }
  text = Format("%lld deg %lld ' %lld.%02lld \"", degrees, minutes, hundredths / 100, hundredths % 100);
  magnitude = static_cast<int32_t>(value);
  return true;
}

// `p` is laid out as in GpsCoordinateText: hours, minutes and seconds as three fractions. Each is
// cut to a whole number, so seconds of 4575/100 appear as 45.
std::string GpsTimeText(const int32_t* p) {
  if (p[1] == 0 || p[3] == 0 || p[5] == 0) return "unknown";
  auto part = [](int32_t n, int32_t d) { return static_cast<long long>(n) / d; };
  return Format("%lld : %lld : %lld (UTC)", part(p[0], p[1]), part(p[2], p[3]), part(p[4], p[5]));
}

// Null for an index without a row, such as 3. CanonSettingItem and CanonSettingText take a
// reference, so the caller must test the pointer before passing it on.
const CanonSetting* FindCanonCameraSetting(int index) {
  for (const CanonSetting& setting : kCanonCameraSettings)
    if (setting.index == index) return &setting;
  return nullptr;
}

const char* CanonSettingItem(const CanonSetting& setting) { return setting.item; }

// A format takes precedence over the texts. The self-timer row divides by 10, so 100 becomes "10
// second"; a row without a format gives the text of the value, or "unknown".
std::string CanonSettingText(const CanonSetting& setting, uint16_t value) {
  if (setting.format) return Format(setting.format, static_cast<int>(value) / setting.divisor);
  return FindValue(setting.values, value);
}

const char* CanonWhiteBalanceText(uint16_t value) { return FindValue(kCanonWhiteBalance, value); }

}  // namespace lentiva
