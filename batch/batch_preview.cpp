#include "batch/batch_preview.h"

#include <algorithm>
#include <cctype>

#include "core/bmp_file.h"
#include "core/progress.h"
#include "formats/das_file.h"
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
    p.height = int(int64_t(height) * p.width / width);
  }
  p.x = (120 - p.width) / 2;
  p.y = (120 - p.height) / 2;
  return p;
}

DibPtr LoadBatchPreview(const std::string& path, PreviewEndings endings) {
  if (path.size() < 3) return nullptr;
  std::string end = path.substr(path.size() - 3);
  for (char& c : end) c = char(std::toupper(static_cast<unsigned char>(c)));
  const bool jpeg = end == "JPG" || end == "PEG" || end == "JPS";
  if (jpeg || (end == "MPO" && endings != PreviewEndings::JpegOnly)) {
    int w = 0, h = 0;
    return LoadOrientedJpegAsDib(path, &w, &h, 1, NoProgress());
  }
  if (endings != PreviewEndings::All) return nullptr;
  if (end == "BMP" || end == "BMI") return LoadBmpAsDib(path, NoProgress());
  if (end == "TIF" || end == "IFF") {
    DibPtr image = LoadTiffAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
    return image ? std::move(image) : LoadTiffRgbaAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
  }
  if (end == "GIF") return LoadGifAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
  if (end == "PNG") return LoadPngAsDib(path, DecodeOptionsOf(shell(), NoProgress()));
  if (end == "DAS" || end == "IOS") {
    DasContents contents;
    if (!ReadDasContents(path, true, contents) || contents.blocks.empty()) return nullptr;
    const auto [offset, size] = contents.blocks[0];
    if (offset > contents.bytes.size() || size > contents.bytes.size() - offset) return nullptr;
    int w = 0, h = 0;
    return LoadJpegMemoryAsDib(reinterpret_cast<const uint8_t*>(contents.bytes.data()) + offset, size, &w, &h, 1, NoProgress());
  }
  return nullptr;
}

}  // namespace lentiva
