// JPEG 2000 reading through OpenJPEG, chosen by the file name's ending
// (J2K codestream or JP2 file). Three components of equal sampling and
// precision give a 24-bit image, anything else an 8-bit grey image of the
// first component. Samples of any precision are scaled to 8 bits.
#pragma once

#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"

namespace lentiva {

// A new 24- or 8-bit image, or null (other ending, JPIP tile stream, missing
// or damaged file). Progress goes to `progress`.
DibPtr LoadJpeg2000AsDib(const std::string& path, ProgressStop& progress);

}  // namespace lentiva
