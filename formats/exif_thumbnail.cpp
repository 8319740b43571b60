// Exif thumbnail regeneration.
#include "formats/exif_thumbnail.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/jpeg_header.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
#include "formats/jpeg_segments_memory.h"
#include "formats/jpeg_writer.h"
#include "formats/temp_files.h"
#include "platform/file_door.h"
#include "platform/message_box.h"

namespace lentiva {
namespace {

int64_t FileSize(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

int Regenerate(const std::string& path, bool forMpo, const JpegEncodeParams& jpeg, ProgressStop& progress,
               StatusSink& unowned, Status& saved, platform::FileStatus& why) {
  std::vector<uint8_t> old;
  exifOrientation() = 100;
  if (ReadJpegExifThumbnail(path, old, nullptr, nullptr) != ExifThumbnailWritten || old.size() <= 9) return 1;
  const int stored = exifOrientation();
  const int64_t room = int64_t(old.size());
  int width = 0, height = 0;
  DibPtr reduced = LoadJpegAsDib(path, &width, &height, 1, progress);
  if (!reduced) return 1;
  int tw, th;
  ExifThumbnailSize(width, height, &tw, &th);
  DibPtr thumb = ResizeDib(reduced.get(), tw, th, progress);
  if (thumb && forMpo && jpeg.sampling && *jpeg.sampling == 2)
    thumb = CenterDibOnCanvas(thumb.get(), 160, 120, 1, 0, *jpeg.sampling);
  if (!thumb) return 1;
  const std::string temp = UniqueTempFilePath("MT000.JPG");
  if (temp.empty()) return 1;
  int result = 1;
  saved = SaveDibAsJpegWithinSize(temp, thumb.get(), JpegSaveKind::Colour, room, jpeg, progress);
  if (saved.ok() &&
      (!forMpo || RewriteJpegSegments(temp, "", Normalise, unowned) == SegmentsRewritten)) {
    const int64_t size = FileSize(temp);
    if (size > 0 && size <= room) {
      // An eye copied into a multi-picture file keeps its pixels as they are
      // stored, and with them its orientation; a file whose Exif was copied
      // onto freshly encoded upright pixels is upright.
      exifOrientation() = forMpo && stored >= 1 && stored <= 8 ? stored : 1;
      if (ReadJpegExif(path, temp, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail, &why) == ExifPresent)
        result = 0;
    }
  }
  RemoveTempFile(temp);
  return result;
}

Status RegenerateAndSay(const std::string& path, bool forMpo, const JpegEncodeParams& jpeg, ProgressStop& progress,
                        StatusSink& unowned, platform::FileStatus* why) {
  Status saved;
  platform::FileStatus refused;
  // A link is refused before anything is made for it.
  struct stat named {};
  const int result = lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)
                         ? (refused = platform::FileStatus::Refused(platform::Refusal::Link, path), 1)
                         : Regenerate(path, forMpo, jpeg, progress, unowned, saved, refused);
  Status out = result == 0 ? Status::Ok(0) : Status::Failed(result);
  for (const StatusMessage& m : saved.messages()) out.Add(m);
  if (!refused.ok()) {
    if (why)
      *why = refused;
    else
      out.Add({0, refused.Text(), 0, path, platform::MB_OK | platform::MB_ICONWARNING});
  }
  return out;
}

}  // namespace

Status ReplaceExifThumbnailInBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width, int height,
                                    const JpegEncodeParams& jpeg, ProgressStop& progress, bool forMpo,
                                    StatusSink& unowned) {
  if (!reduced || blocks.empty() || blocks.size() > kMaxJpegHeaderBytes - 4) return Status::Failed(1);
  // The blocks are read as the header of a file, SOI first, image data after.
  const size_t size = blocks.size() + 4;
  uint8_t* buffer = GrowJpegSegmentBuffer(size);
  if (!buffer) return Status::Failed(1);
  buffer[0] = 0xFF, buffer[1] = 0xD8;
  std::memcpy(buffer + 2, blocks.data(), blocks.size());
  buffer[size - 2] = 0xFF, buffer[size - 1] = 0xDA;
  jpegSegmentBufferFill() = int32_t(size);
  exifOrientation() = 100;
  int w = 0, h = 0;
  uint32_t tiff = 0;
  if (ScanJpegMarkers(&w, &h, &tiff) != 1 || tiff == 0) return Status::Failed(1);
  ReadExifIfds(tiff, ExifAccessMode::ExtractThumbnail);
  const int stored = exifOrientation();
  const uint32_t offset = exifThumbnailOffset(), room = exifThumbnailLength();
  if (room <= 9 || offset < 2 || uint64_t(offset) + room > size - 2) return Status::Failed(1);
  int tw, th;
  ExifThumbnailSize(width, height, &tw, &th);
  DibPtr thumb = ResizeDib(reduced, tw, th, progress);
  if (thumb && forMpo && jpeg.sampling && *jpeg.sampling == 2)
    thumb = CenterDibOnCanvas(thumb.get(), 160, 120, 1, 0, *jpeg.sampling);
  std::vector<uint8_t> encoded;
  const JpegEncodeParams own{jpeg.sampling, jpeg.noGhostRgb, nullptr};
  if (!thumb || !EncodeDibAsJpegWithinSize(encoded, thumb.get(), JpegSaveKind::Colour, room, own, progress) ||
      (forMpo && RewriteJpegSegmentsInMemory(encoded, Normalise, unowned) != SegmentsRewritten) || encoded.empty() ||
      encoded.size() > room)
    return Status::Failed(1);
  // Freshly encoded upright pixels: the copied orientation becomes 1; an
  // eye's pixels are copied as stored, and keep theirs.
  buffer = jpegSegmentBuffer();
  exifOrientation() = forMpo && stored >= 1 && stored <= 8 ? stored : 1;
  ReadExifIfds(tiff, ExifAccessMode::ReplaceThumbnail);
  std::memcpy(buffer + offset, encoded.data(), encoded.size());
  std::memcpy(blocks.data(), buffer + 2, blocks.size());
  return Status::Ok(0);
}

Status RegenerateExifThumbnail(const std::string& jpegPath, const JpegEncodeParams& jpeg, ProgressStop& progress,
                               platform::FileStatus* why) {
  return RegenerateAndSay(jpegPath, false, jpeg, progress, NoStatusSink(), why);
}
Status RegenerateExifThumbnailForMpo(const std::string& jpegPath, const JpegEncodeParams& jpeg,
                                     ProgressStop& progress, StatusSink& unowned) {
  return RegenerateAndSay(jpegPath, true, jpeg, progress, unowned, nullptr);
}

}  // namespace lentiva
