#include "formats/save_by_type.h"

#include <filesystem>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "formats/exif_copy.h"
#include "formats/gif_writer.h"
#include "formats/png_file.h"
#include "formats/temp_files.h"
#include "formats/tiff_file.h"

namespace lentiva {

SourceCopyAside::SourceCopyAside(const std::string& source) {
  if (source.empty()) return;
  std::string copy = UniqueTempFilePath("TMP.JPG");
  if (copy.empty()) return;
  std::error_code ec;
  if (!std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
    RemoveTempFile(copy);
    return;
  }
  path_ = std::move(copy);
}

SourceCopyAside::~SourceCopyAside() { RemoveTempFile(path_); }

SaveByTypeResult SaveDibByType(WindowRef owner, const std::string& path, const PackedDib* image,
                               const SaveByTypeOptions& o) {
  if (!image) return SaveByTypeResult::WriteFailed;
  if (o.kind == SaveFileKind::Jpeg) {
    SourceCopyAside exif(o.exifSource);
    if (GetDibBitCount(image) != 24) return SaveByTypeResult::NotTrueColour;
    const int ok = o.targetSizeOn == 1 ? SaveDibAsJpegWithinSize(owner, path, image, o.jpegKind, o.targetSize)
                                       : SaveDibAsJpeg(owner, path, image, o.jpegKind, o.nQuality);
    if (!ok) return SaveByTypeResult::WriteFailed;
    if (!o.exifSource.empty()) CopyExifFromFile(owner, path, exif.path(), o.exifUseRight);
    return SaveByTypeResult::Written;
  }
  DibPtr reduced;
  if (o.kind == SaveFileKind::Gif || o.nGensyoku > 0) {
    reduced = o.reduce ? o.reduce(image) : ReduceDibColors(image);
    if (!reduced) return SaveByTypeResult::ReductionFailed;
    image = reduced.get();
  }
  int ok = 0;
  switch (o.kind) {
    case SaveFileKind::Bmp: ok = SaveDibAsBmp(owner, path, image); break;
    case SaveFileKind::Png: ok = SaveDibAsPng(owner, path, image); break;
    case SaveFileKind::Tiff: ok = SaveDibAsTiff(owner, path, image, o.TiffComp); break;
    default: ok = SaveDibAsGif(owner, path, image); break;
  }
  return ok ? SaveByTypeResult::Written : SaveByTypeResult::WriteFailed;
}

}  // namespace lentiva
