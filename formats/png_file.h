// PNG reading and writing on libpng. The reader keeps palette and grey images
// as palette images of 1, 4 or 8 bits, turns colour images into 24 bits,
// composites alpha over the overlay key colour, corrects for the file's gamma
// and leaves transparency, interlacing and the first text chunk in the
// calling thread's codec state. The writer writes a palette or RGB PNG with
// the transparency and interlacing of the last GIF or PNG read on this thread
// and the comment as its title; the file is replaced only when every write
// succeeded.
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "formats/codec_state.h"

namespace lentiva {

// A new 1-, 4-, 8- or 24-bit image, or null (missing, not PNG, damaged).
DibPtr LoadPngAsDib(const std::string& path, const DecodeOptions& options);

// Ok when written. A failed open, write or landing, or a lack of memory,
// fails with "Impossible d'enregistrer l'image" and its cause
// (save_failure.h); a libpng error fails without a message (its text goes to
// stderr). Progress is reported in the writing phase.
Status SaveDibAsPng(const std::string& path, const PackedDib* dib, ProgressStop& progress);

}  // namespace lentiva
