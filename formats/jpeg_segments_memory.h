// The segment edits of RewriteJpegSegments on a whole file held in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/jpeg_segments.h"

namespace lentiva {

// The edits but the export and the import, on bytes that start with their
// SOI; they are replaced by the rewritten file only on success. The same
// results, and the same message for a bad segment, without writing any file.
int RewriteJpegSegmentsInMemory(std::vector<uint8_t>& bytes, int edit, StatusSink& messages);

}  // namespace lentiva
