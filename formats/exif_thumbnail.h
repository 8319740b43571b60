// Replacing the Exif thumbnail of a JPEG with one made from its picture,
// within the room the old thumbnail takes, so that the file keeps its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/progress.h"
#include "core/status.h"
#include "formats/jpeg_writer.h"

namespace lentiva::platform {
struct FileStatus;
}

namespace lentiva {

// code() 0 when the thumbnail was replaced, 1 when it was not (no thumbnail,
// one of 9 bytes or less, or even quality 1 does not fit); the messages are
// those of the thumbnail's save, to be shown without an owner. For a file
// freshly encoded from upright pixels (its Exif copied from another,
// Upright): the orientation becomes 1; a picture whose pixels stay as stored
// (AsStored) keeps its own. The thumbnail is replaced in place, within the
// file's header, so that the file keeps its length (and an MPO its index). A
// symbolic link, or a file the door could not rewrite, is left as it was:
// the door's reason goes to `why` when given, else into the messages.
enum class PixelsAre { Upright, AsStored };
Status RegenerateExifThumbnail(const std::string& jpegPath, const JpegEncodeParams& jpeg, ProgressStop& progress,
                               platform::FileStatus* why = nullptr, PixelsAre pixels = PixelsAre::Upright);
// What RegenerateExifThumbnail does to a file, done to its Exif blocks before
// the picture is encoded: `blocks` holds whole Exif APP1 segments (as copied
// from a source), `reduced` is the picture's ReduceDibAsJpegThumbnail copy and
// width x height its size. The first block's thumbnail is replaced in place,
// within the room the old one takes (the blocks keep their length), and the
// orientation becomes 1. code() 0 when replaced, 1 when not.
// With forMpo, what RegenerateExifThumbnailForMpo does instead (the canvas,
// no JFIF header, the stored orientation kept; its rewrite's warnings go to
// `unowned`).
Status ReplaceExifThumbnailInBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width, int height,
                                    const JpegEncodeParams& jpeg, ProgressStop& progress, bool forMpo = false,
                                    StatusSink& unowned = NoStatusSink());
// The eye's thumbnail of ReplaceExifThumbnailInBlocks' forMpo, for an eye
// whose pixels were encoded upright (its orientation becomes 1): what a
// picture's thumbnail made anew and then an eye's gave, in one go.
Status ReplaceExifThumbnailInUprightEyeBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width,
                                              int height, const JpegEncodeParams& jpeg, ProgressStop& progress,
                                              StatusSink& unowned = NoStatusSink());
// True when the JPEG's bytes (a whole file's) carry an Exif block, as the
// reader of their file finds it.
bool JpegBytesHaveExif(const std::vector<uint8_t>& jpeg);
// What RegenerateExifThumbnail (forMpo: RegenerateExifThumbnailForMpo) does
// to a file, done to the file's bytes in memory before they are written:
// the first Exif block's thumbnail made anew from `reduced` (the picture's
// ReduceDibAsJpegThumbnail copy, width x height its size), in place; the
// bytes keep their length. code() 0 when replaced, 1 when not.
Status ReplaceExifThumbnailInJpeg(std::vector<uint8_t>& jpeg, const PackedDib* reduced, int width, int height,
                                  const JpegEncodeParams& params, ProgressStop& progress, bool forMpo = false,
                                  StatusSink& unowned = NoStatusSink());
// The same with the thumbnail made from the bytes' own picture, decoded
// reduced, as RegenerateExifThumbnail makes it from the file.
Status RegenerateExifThumbnailOfJpeg(std::vector<uint8_t>& jpeg, const JpegEncodeParams& params,
                                     ProgressStop& progress, bool forMpo = false,
                                     StatusSink& unowned = NoStatusSink());
// The same for the eye of a multi-picture file: centred on a 160 x 120 black
// canvas when the sampling is 2, and without its JFIF header. The eye's pixels
// are copied as stored, so it keeps its orientation. The warnings of the
// thumbnail file's rewrite go to `unowned` as they arise.
Status RegenerateExifThumbnailForMpo(const std::string& jpegPath, const JpegEncodeParams& jpeg,
                                     ProgressStop& progress, StatusSink& unowned);

}  // namespace lentiva
