/*
 * Prepares an image for the chosen codec, hands it to that codec's writer and folds the outcome
 * into one status. JPEG has a path of its own that returns early: the Exif bytes are built in
 * memory and travel with the encoder parameters into a single write. The other codecs share a path
 * on which the image may first be replaced by a colour-reduced copy. On both paths the Result
 * helpers turn the outcome into the status the caller gets.
 */
#include "formats/save_by_type.h"

#include <filesystem>

#include "core/bmp_file.h"
#include "core/color_reduction.h"
#include "formats/exif_copy.h"
#include "formats/gif_writer.h"
#include "formats/png_file.h"
#include "formats/temp_files.h"
#include "formats/tiff_file.h"
#include "platform/file_door.h"

namespace lentiva {

namespace {
// Written is the enum's first value, so success carries code 0; ReductionFailed, NotTrueColour and
// WriteFailed carry 1, 2 and 3 in a failed status.
Status Result(SaveByTypeResult result) {
  return result == SaveByTypeResult::Written ? Status::Ok(int(result)) : Status::Failed(int(result));
}
// The writer's messages, with the save's result as the code.
Status Result(Status written) {
  Status result = Result(written ? SaveByTypeResult::Written : SaveByTypeResult::WriteFailed);
  for (const StatusMessage& m : written.messages()) result.Add(m);
  return result;
}
}  // namespace

Status SaveDibByType(const std::string& path, const PackedDib* image, const SaveByTypeOptions& o,
                     const JpegEncodeParams& jpeg, const ExifCopyParams& exifCopy, ProgressStop& progress) {
  if (!image) return Result(SaveByTypeResult::WriteFailed);
  if (o.kind == FormatCodec::Jpeg) {
    if (GetDibBitCount(image) != 24) return Result(SaveByTypeResult::NotTrueColour);
    // The Exif block and its new thumbnail are made from the source and the
    // picture before the picture is encoded, which writes them: one write.
    std::vector<uint8_t> exif;
    Status copied;
    if (!o.exifSource.empty()) {
      ExifCopyParams copy = exifCopy;
      // The sampling the caller's variable holds once the picture is encoded.
      copy.templates.sampling = SamplingAfterEncoding(o.jpegKind, jpeg);
      const DibPtr reduced = ExifThumbnailSourceOf(image, o.jpegKind == JpegSaveKind::Grey);
      copied = MakeExifForOutput(copy, o.exifSource, o.exifUseRight, reduced.get(), GetDibWidth(image),
                                 GetDibHeight(image), path, exif);
    }
    // The copy keeps a pointer to the local exif vector, so that vector has to outlive the encode
    // call. Without a source file it points to an empty vector.
    JpegEncodeParams withExif = jpeg;
    withExif.leadingSegments = &exif;
    Status written = o.targetSizeOn == 1
                         ? SaveDibAsJpegWithinSize(path, image, o.jpegKind, o.targetSize, withExif, progress)
                         : SaveDibAsJpeg(path, image, o.jpegKind, o.nQuality, withExif, progress);
    if (!written) return Result(written);
    Status result = Result(SaveByTypeResult::Written);
    for (const StatusMessage& m : copied.messages()) result.Add(m);
    return result;
  }
  // Declared outside the block because image points into it after a reduction: it has to live
  // until the writer returns.
  DibPtr reduced;
  if (o.kind == FormatCodec::Gif || o.nGensyoku > 0) {
    reduced = o.reduce ? o.reduce(image) : ReduceDibColors(image, ReductionParams{o.nGensyoku}, progress);
    if (!reduced) return Result(SaveByTypeResult::ReductionFailed);
    image = reduced.get();
  }
  switch (o.kind) {
    case FormatCodec::Bmp: return Result(SaveDibAsBmp(path, image, progress));
    case FormatCodec::Png: return Result(SaveDibAsPng(path, image, progress));
    case FormatCodec::Tiff: return Result(SaveDibAsTiff(path, image, o.TiffComp, progress));
    case FormatCodec::Gif: return Result(SaveDibAsGif(path, image, progress));
    default: return Result(SaveByTypeResult::WriteFailed);
  }
}

}  // namespace lentiva
