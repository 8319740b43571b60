// The logo decoration: a small picture (a logo file or the program's own
// built-in logo) copied onto a copy of an image, optionally inside a coloured
// band, with one logo colour left out as transparent.
#pragma once

#include <cstdint>
#include <string>

#include "core/packed_dib.h"
#include "core/stored_values.h"

namespace lentiva {

// The band and the transparent colour of the logo. DecorationSettings holds
// it for the window ("logoset") and the batch options for a job; the fields
// are named as their stored values.
struct LogoStyle {
  int UseLogoZone = 1;
  int LogoZoneHeight = 0;
  uint32_t LogoZoneColor = 0;
  int logoZoneOnImage = 0;
  int UseLogoTransparencyColor = 0;
  uint32_t LogoTransparencyColor = 0xFFFFFF;
};

// The logo's stored values in their order in the "logoset" record; the batch
// settings file stores them under these keys (all but logoZoneOnImage, which
// is the window's). The band's switch is 0/1 and its height pixels.
inline constexpr StoredField<LogoStyle> kLogoFields[] = {
    {{"UseLogoZone", 1, 0, 1}, &LogoStyle::UseLogoZone},
    {{"LogoZoneHeight", 0, 0, kMaxDibSide}, &LogoStyle::LogoZoneHeight},
    {{"LogoZoneColor", 0}, nullptr, &LogoStyle::LogoZoneColor},
    {{"UseLogoTransparencyColor", 0, 0, 1}, &LogoStyle::UseLogoTransparencyColor},
    {{"LogoTransparencyColor", 0xFFFFFF}, nullptr, &LogoStyle::LogoTransparencyColor},
    // A value past 1 is off; below 0 it is held to a side as the record's
    // other numbers are.
    {{"logoZoneOnImage", 0, -kMaxDibSide, 1, 0}, &LogoStyle::logoZoneOnImage},
};

inline constexpr int kBuiltInLogoWidth = 302;
inline constexpr int kBuiltInLogoHeight = 38;

// The built-in logo: a 16-colour image of 302 x 38 (a new copy each call).
DibPtr BuiltInLogo();
// The logo a file name stands for, 24-bit: the built-in logo for an empty
// name; null when a named file cannot be read (a named logo never silently
// becomes the built-in one).
DibPtr LoadLogoImage(const std::string& logoFile);

// The top-left corner of a w x h logo in a W x R result (y from the top).
void LogoCorner(int position, int W, int R, int w, int h, int X, int Y, int D, int l, int& x0, int& y0);

// A new 24-bit image with the logo in the style given; null when the logo
// cannot be loaded or memory runs out.
DibPtr AddLogo(const PackedDib* image, const LogoStyle& style, int position, int xOffset, int yOffset, int depth,
               const std::string& logoFile);
// The window of at most maxWidth x maxHeight of that result, 1:1.
DibPtr RenderLogoPreview(const PackedDib* image, const LogoStyle& style, int maxWidth, int maxHeight, int position,
                         int xOffset, int yOffset, int depth, const std::string& logoFile);

}  // namespace lentiva
