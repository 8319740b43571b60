// Writing one image by file type, as the save commands and the batch chain
// both do it: palette types reduce their colours first (GIF always, BMP, PNG
// and TIFF when nGensyoku asks for it), JPEG types encode the image's own
// rows at a quality or within a size, and may take the Exif of a source
// file. The source is copied aside before anything is written, so that an
// output written over its own source still finds the source's Exif.
#pragma once

#include <functional>
#include <string>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"
#include "formats/exif_copy.h"
#include "formats/format_registry.h"
#include "formats/jpeg_writer.h"

namespace lentiva {

struct SaveByTypeOptions {
  // The writer is the codec of the format's pictures (its row's `pictures`):
  // JPEG, BMP, PNG, TIFF or GIF; any other codec writes nothing.
  FormatCodec kind = FormatCodec::Jpeg;
  int nGensyoku = 0;  // palette reduction of BMP, PNG and TIFF when above 0
  int TiffComp = 0;
  JpegSaveKind jpegKind = JpegSaveKind::Colour;
  int nQuality = 70;
  int targetSizeOn = 0;
  int targetSize = 0;
  // The Exif of this file (of its right image with exifUseRight 1) is copied
  // into a JPEG output when not empty.
  std::string exifSource;
  int exifUseRight = 0;
  // Reduces the colours; when empty, ReduceDibColors to nGensyoku with the
  // save's progress (the save commands show the reduction's progress in the
  // frame's title, the batch where the window's reduction would show it).
  std::function<DibPtr(const PackedDib*)> reduce;
};

enum class SaveByTypeResult { Written, ReductionFailed, NotTrueColour, WriteFailed };

// Writes `image` to `path` (itself written through a temporary file by the
// writers). The status's code is the SaveByTypeResult; it holds the writer's
// messages (a failure's cause among them), then those of the Exif copy. The Exif block and its new thumbnail are made
// from the source and the image before the encoding, which writes them: the
// file is written once. The Exif copy's result is not tested; its templates
// read the sampling as the JPEG save leaves it.
Status SaveDibByType(const std::string& path, const PackedDib* image, const SaveByTypeOptions& options,
                     const JpegEncodeParams& jpeg, const ExifCopyParams& exif, ProgressStop& progress);

}  // namespace lentiva
