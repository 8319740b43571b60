/*
 * Picks a reader by the file's ending and the set of endings the wizard allows, decodes the
 * picture into memory, and works out where it sits in a 120 x 120 box. The two functions do not
 * depend on each other; a null image or an all-zero placement means there is nothing to draw.
 */
#include "batch/batch_preview.h"

#include <algorithm>

#include "core/bmp_file.h"
#include "core/progress.h"
#include "formats/das_file.h"
#include "formats/format_registry.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/png_file.h"
#include "formats/tiff_file.h"
#include "shell/state/codec_params.h"

namespace lentiva {

PreviewPlacement PlaceBatchPreview(int width, int height) {
  PreviewPlacement p;
  if (width <= 0 || height <= 0) return p;
  if (height >= width) {
    p.height = std::min(height, 120);
    p.width = int(int64_t(width) * p.height / height);
  } else {
    p.width = std::min(width, 120);
    // A 4000 x 3000 picture gets width 120 and height 3000 * 120 / 4000 = 90, then y = 15 to
    // centre it. The product is taken in 64 bits so that large sides cannot overflow.
    p.height = int(int64_t(height) * p.width / width);
  }
  p.x = (120 - p.width) / 2;
  p.y = (120 - p.height) / 2;
  return p;
}

DibPtr LoadBatchPreview(const std::string& path, PreviewEndings endings) {
  // The previews go by the last three letters ("x.mpeg" is a JPEG).
  const FormatRow* row = FormatOfLastThreeLetters(path);
  if (!row) return nullptr;
  const FormatCodec reader = row->reader;
  if (reader == FormatCodec::Jpeg || (reader == FormatCodec::Mpo && endings != PreviewEndings::JpegOnly)) {
    int w = 0, h = 0;
    return LoadOrientedJpegAsDib(path, &w, &h, 1, NoProgress());
  }
  if (endings != PreviewEndings::All) return nullptr;
  switch (reader) {
    case FormatCodec::Bmp: return LoadBmpAsDib(path, NoProgress());
    case FormatCodec::Tiff: {
      DibPtr image = LoadTiffAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
      // The RGBA reader is tried only when the first one gives no image.
      return image ? std::move(image) : LoadTiffRgbaAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
    }
    case FormatCodec::Gif: return LoadGifAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
    case FormatCodec::Png: return LoadPngAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
    case FormatCodec::Das: {
      DasContents contents;
      if (!ReadDasContents(path, true, contents) || contents.blocks.empty()) return nullptr;
      const auto [offset, size] = contents.blocks[0];
      // The offset is tested first, so the subtraction cannot wrap; a sum of offset and size could
      // overflow and pass the test.
      if (offset > contents.bytes.size() || size > contents.bytes.size() - offset) return nullptr;
      int w = 0, h = 0;
      return LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(contents.bytes.data()) + offset, size, &w, &h, 1,
                                 NoProgress());
    }
    default: return nullptr;  // the STJ and JPEG 2000 files have no preview here
  }
}

}  // namespace lentiva
