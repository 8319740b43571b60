// The small preview of the batch wizards: the file under the dialog's cursor
// decoded as little as possible (a JPEG's Exif thumbnail turned upright, a
// reduced decode, a DAS file's thumbnail), in memory, and drawn into a
// 120 x 120 box.
#pragma once

#include <string>

#include "core/packed_dib.h"

namespace lentiva {

// Which endings a wizard previews.
enum class PreviewEndings { All, JpegAndMpo, JpegOnly };

// The preview image of a file, or none (unknown ending, unreadable file).
DibPtr LoadBatchPreview(const std::string& path, PreviewEndings endings = PreviewEndings::All);

struct PreviewPlacement {
  int x = 0, y = 0, width = 0, height = 0;
};
// Where a width x height image is drawn in the 120 x 120 box.
PreviewPlacement PlaceBatchPreview(int width, int height);

}  // namespace lentiva
