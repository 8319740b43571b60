// Pixel patterns of displays that show both eyes at once: row and column
// interlace, the Sharp 3D LCD sub-pixel pattern, the DLP checkerboard, and
// the front and back panel images of an iZ3D monitor.
#pragma once

#include <cstdint>
#include <vector>

#include "core/packed_dib.h"
#include "stereo/display_mode.h"

namespace lentiva {

// New W x H images of the common area, or none (missing eye, eyes of
// different sizes, empty common area, out of memory).
DibPtr ComposeRowInterlace(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeColumnInterlace(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
DibPtr ComposeSharpLcdImage(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);
// Also none for eyes of 15 bits per pixel or fewer.
DibPtr ComposeCheckerboard(const PackedDib* left, const PackedDib* right, OverlapOrigins origins);

// The iZ3D calibration table: 256 rows of 1536 bytes. Row 255 - b belongs to
// the right-eye value b; in it byte 3a + k is the front-panel value for the
// left-eye value a in channel k (0 blue, 1 green, 2 red), byte 768 + 3a + k
// the back-panel weight.
inline constexpr int kIz3dRowBytes = 1536;
inline constexpr int kIz3dTableSize = 256 * kIz3dRowBytes;

// A copy of the calibration table, or empty when it cannot be had.
std::vector<uint8_t> LoadIz3dTable();
// Entry j = round((T[j] / 255)^2.2 x 32640), halves up; empty when the table
// cannot be had.
std::vector<uint16_t> LoadIz3dLinearTable();
// The table the program ships: the model of a two-panel display whose back
// panel carries the mean brightness of the two eyes in linear light and whose
// front panel carries the left eye's share of it, both encoded with gamma 2.2.
const std::vector<uint8_t>& BuiltInIz3dTable();
// Replaces the calibration table the loaders read (null: the built-in one;
// a pointer to an empty vector: no table can be had). For tests.
void SetIz3dTableSource(const std::vector<uint8_t>* table);

// The calibration table and its linear form as the iZ3D mode loaded them (not
// owned); null or not of kIz3dTableSize entries where the mode has not.
struct Iz3dTableRefs {
  const std::vector<uint8_t>* table = nullptr;
  const std::vector<uint16_t>* linear = nullptr;
};

// The front and back panel images of two eyes of the same size (24-bit, of the
// left image's size), or none. They use the loaded tables, loading their own
// copies where the mode has not loaded them.
DibPtr ComposeIz3dFrontImage(const PackedDib* left, const PackedDib* right, const Iz3dTableRefs& tables);
DibPtr ComposeIz3dBackImage(const PackedDib* left, const PackedDib* right, const Iz3dTableRefs& tables);
// A side-by-side image turned into front panel (left half) and back panel
// (right half) of the same size.
DibPtr ConvertToIz3dSideBySide(const PackedDib* sideBySide, const Iz3dTableRefs& tables);

}  // namespace lentiva
