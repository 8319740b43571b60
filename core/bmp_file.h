// BMP files: writing a PackedDib as it is and reading any common BMP into a
// 24-bit PackedDib (palette, 16- and 32-bit, top-down and core-header files).
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"

namespace lentiva {

// Ok when the whole file was written. The file is replaced only when every
// write succeeded; a failed save leaves the old file as it was. When the file
// cannot be created the status holds string 2503 with the door's reason (the
// path as caption); a failed write or landing, or a picture past the format's
// 4 GB, "Impossible d'enregistrer l'image" with its cause (save_failure.h).
// Progress is reported in the writing phase.
Status SaveDibAsBmp(const std::string& path, const PackedDib* dib, ProgressStop& progress);

// The image, 24-bit whenever the conversion succeeds; null for anything that is
// not a well-formed BMP (sizes, offsets and lengths are checked against the file).
// Progress of the reading is reported as it goes.
DibPtr LoadBmpAsDib(const std::string& path, ProgressStop& progress);

// The same from bytes in memory (the file's bytes from its "BM" on).
DibPtr DecodeBmp(const uint8_t* data, size_t size);

}  // namespace lentiva
