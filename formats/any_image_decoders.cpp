/*
 * Turns a picture file of unknown format into a DIB by offering it to one reader after another
 * until one returns an image. InstallImageFileLoaders registers this search and a shorter one for
 * wall pictures, both fetching their options at each read.
 */
#include "formats/any_image_decoders.h"

#include "core/any_file_loader.h"
#include "core/background_fill.h"
#include "core/bmp_file.h"
#include "core/progress.h"
#include "formats/gif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/png_file.h"
#include "formats/susie_plugin.h"
#include "formats/tiff_file.h"

namespace lentiva {

DibPtr DecodeAnyImageFile(const std::string& path, const DecodeOptions& options) {
  if (path.empty()) return nullptr;
  ScopedCodecState keep;
  ProgressStop& progress = ProgressOf(options);
  int w = 0, h = 0;
  if (DibPtr d = LoadOrientedJpegAsDib(path, &w, &h, 0, progress)) return d;
  if (DibPtr d = LoadBmpAsDib(path, progress)) return d;
  if (DibPtr d = LoadTiffAsDib(path, options)) return d;
  if (DibPtr d = LoadTiffRgbaAsDib(path, options)) return d;
  if (DibPtr d = LoadGifAsDib(path, options)) return d;
  if (DibPtr d = LoadPngAsDib(path, options)) return d;
  // Plug-ins come last, so they see only files that the built-in readers gave no image for.
  const int count = susiePlugins().susieFormatCount();
  for (int k = 0; k < count; ++k)
    if (DibPtr d = LoadImageWithSusiePlugin(path, susiePlugins().susieFormatModule[size_t(k)])) return d;
  return nullptr;
}

void InstallImageFileLoaders(DecodeOptionsSource options) {
  // The source is copied into the loader, so it outlives this call; an empty one means default
  // options.
  SetAnyImageDecoder([options](const std::string& path) {
    DecodeOptions silent = options ? options() : DecodeOptions{};
    silent.progress = &NoProgress();
    return DecodeAnyImageFile(path, silent);
  });
  SetWallPictureLoader([options](const std::string& path, ProgressStop& progress) -> DibPtr {
    ScopedCodecState keep;
    DecodeOptions now = options ? options() : DecodeOptions{};
    // The progress passed with the call replaces the one the options brought.
    now.progress = &progress;
    int w = 0, h = 0;
    if (DibPtr d = LoadJpegAsDib(path, &w, &h, 0, ProgressOf(now))) return d;
    if (DibPtr d = LoadGifAsDib(path, now)) return d;
    return LoadPngAsDib(path, now);
  });
}

}  // namespace lentiva
