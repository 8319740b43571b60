// TIFF reading and writing on libtiff. The strip reader keeps palette and grey
// images as palette images and converts RGB, RGB + alpha and CMYK strips to
// 24 bits itself; every other layout is left to the RGBA reader, which lets
// libtiff render the picture. The writer writes uncompressed, PackBits,
// Deflate or LZW strips and replaces the file only when every write succeeded.
#pragma once

#include <cstdint>
#include <string>

#include "core/packed_dib.h"
#include "core/status.h"
#include "core/stored_values.h"
#include "formats/codec_state.h"

namespace lentiva {

// Writer compression argument (the setting TiffComp).
enum TiffCompressionChoice : int { TiffNone = 0, TiffPackBits = 1, TiffDeflate = 2, TiffLzw = 3 };
// The choice as stored, by the save dialogs and in a batch settings file.
inline constexpr StoredInt kTiffCompression{"TiffComp", TiffNone, TiffNone, TiffLzw};

// A new 1-, 4-, 8- or 24-bit image, or null (missing file, unsupported
// compression or layout, read error).
DibPtr LoadTiffAsDib(const std::string& path, const DecodeOptions& options);

// A new 24-bit image rendered by libtiff, or null.
DibPtr LoadTiffRgbaAsDib(const std::string& path, const DecodeOptions& options);

// Ok when written. `compression` is a TiffCompressionChoice. A failed open,
// write or landing, a picture whose file (compressed or not) would pass the
// 4 GB a TIFF holds, or a lack of memory,
// fails with "Impossible d'enregistrer l'image" and its cause
// (save_failure.h); a libtiff error of its own fails without a message.
// Progress is reported in the writing phase.
Status SaveDibAsTiff(const std::string& path, const PackedDib* dib, int compression, ProgressStop& progress);

// The most bytes a TIFF's 32-bit offsets reach (4 GB): a save, compressed or
// not, whose file would pass it fails saying that limit. Tests lower it (0
// puts it back).
void SetTiffFileLimitForTests(uint64_t bytes);

}  // namespace lentiva
