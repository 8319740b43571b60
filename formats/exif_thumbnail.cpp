// Exif thumbnail regeneration.
#include "formats/exif_thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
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

int Regenerate(const std::string& path, bool forMpo, bool asStored, const JpegEncodeParams& jpeg,
               ProgressStop& progress, StatusSink& unowned, Status& saved, platform::FileStatus& why) {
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
      // An eye copied into a multi-picture file, or a picture whose pixels
      // are not rewritten, keeps its pixels as they are stored, and with them
      // its orientation; a file whose Exif was copied onto freshly encoded
      // upright pixels is upright.
      exifOrientation() = (forMpo || asStored) && stored >= 1 && stored <= 8 ? stored : 1;
      if (ReadJpegExif(path, temp, nullptr, nullptr, ExifAccessMode::ReplaceThumbnail, &why) == ExifPresent)
        result = 0;
    }
  }
  RemoveTempFile(temp);
  return result;
}

Status RegenerateAndSay(const std::string& path, bool forMpo, bool asStored, const JpegEncodeParams& jpeg,
                        ProgressStop& progress, StatusSink& unowned, platform::FileStatus* why) {
  Status saved;
  platform::FileStatus refused;
  // A link is refused before anything is made for it.
  struct stat named {};
  const int result = lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode)
                         ? (refused = platform::FileStatus::Refused(platform::Refusal::Link, path), 1)
                         : Regenerate(path, forMpo, asStored, jpeg, progress, unowned, saved, refused);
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

namespace {

// Where a JPEG's header ends in its bytes, as a reader of its file reads it:
// the offset of the marker that starts its image data (or where the
// segments stop making sense), at most kMaxJpegHeaderBytes.
size_t HeaderBytesOf(const uint8_t* data, size_t size) {
  const size_t limit = std::min(size, kMaxJpegHeaderBytes);
  if (limit < 2 || data[0] != 0xFF || data[1] != 0xD8) return std::min<size_t>(limit, 65535);
  size_t p = 2;
  while (p + 2 <= limit && data[p] == 0xFF) {
    const uint8_t m = data[p + 1];
    if (m == 0xDA || m == 0xD9) break;
    if (m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      p += m == 0xFF ? 1 : 2;
      continue;
    }
    if (p + 4 > limit) break;
    const size_t next = p + 2 + ((size_t(data[p + 2]) << 8) | data[p + 3]);
    if (next > limit) break;
    p = next;
  }
  return std::min(limit, p + 4);
}

// The bytes as the Exif reader's window, as if read from their file.
bool LoadWindowFrom(const uint8_t* data, size_t size) {
  jpegSegmentBufferFill() = 0;
  const size_t fill = HeaderBytesOf(data, size);
  uint8_t* buffer = GrowJpegSegmentBuffer(fill);
  if (!buffer) return false;
  if (fill) std::memcpy(buffer, data, fill);
  jpegSegmentBufferFill() = int32_t(fill);
  return true;
}

enum class NewThumbnail {
  Picture,         // of a picture encoded upright: orientation 1
  MpoEye,          // of an eye copied as stored: its orientation kept
  UprightMpoEye,   // of an eye encoded upright: the eye's thumbnail, orientation 1
};

// The thumbnail of the Exif found in the reader's window (`size` bytes, a
// JPEG's header from its SOI) replaced in place, within its room, by one made
// from `reduced`; the window's bytes keep their length. code() 0 when
// replaced, 1 when not.
Status ReplaceInWindow(size_t size, const PackedDib* reduced, int width, int height, const JpegEncodeParams& jpeg,
                       ProgressStop& progress, NewThumbnail kind, StatusSink& unowned) {
  exifOrientation() = 100;
  int w = 0, h = 0;
  uint32_t tiff = 0;
  if (!reduced || ScanJpegMarkers(&w, &h, &tiff) != 1 || tiff == 0) return Status::Failed(1);
  ReadExifIfds(tiff, ExifAccessMode::ExtractThumbnail);
  const int stored = exifOrientation();
  const uint32_t offset = exifThumbnailOffset(), room = exifThumbnailLength();
  if (room <= 9 || offset < 2 || uint64_t(offset) + room > size) return Status::Failed(1);
  const bool forMpo = kind != NewThumbnail::Picture;
  int tw, th;
  ExifThumbnailSize(width, height, &tw, &th);
  DibPtr thumb = ResizeDib(reduced, tw, th, progress);
  if (thumb && forMpo && jpeg.sampling && *jpeg.sampling == 2)
    thumb = CenterDibOnCanvas(thumb.get(), 160, 120, 1, 0, *jpeg.sampling);
  std::vector<uint8_t> encoded;
  const JpegEncodeParams own{jpeg.sampling, jpeg.noGhostRgb, nullptr};
  if (!thumb) return Status::Failed(1);
  // An encoding that failed says why, as the thumbnail's save to a file does.
  if (Status made = EncodeDibAsJpegWithinSize(encoded, thumb.get(), JpegSaveKind::Colour, room, own, progress); !made)
    return Status::Failed(1).Append(made);
  if ((forMpo && RewriteJpegSegmentsInMemory(encoded, Normalise, unowned) != SegmentsRewritten) || encoded.empty() ||
      encoded.size() > room)
    return Status::Failed(1);
  // Freshly encoded upright pixels: the copied orientation becomes 1; an
  // eye's pixels copied as stored keep theirs.
  uint8_t* buffer = jpegSegmentBuffer();
  exifOrientation() = kind == NewThumbnail::MpoEye && stored >= 1 && stored <= 8 ? stored : 1;
  ReadExifIfds(tiff, ExifAccessMode::ReplaceThumbnail);
  std::memcpy(buffer + offset, encoded.data(), encoded.size());
  return Status::Ok(0);
}

Status ReplaceInBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width, int height,
                       const JpegEncodeParams& jpeg, ProgressStop& progress, NewThumbnail kind, StatusSink& unowned) {
  if (!reduced || blocks.empty() || blocks.size() > kMaxJpegHeaderBytes - 4) return Status::Failed(1);
  // The blocks are read as the header of a file, SOI first, image data after.
  const size_t size = blocks.size() + 4;
  uint8_t* buffer = GrowJpegSegmentBuffer(size);
  if (!buffer) return Status::Failed(1);
  buffer[0] = 0xFF, buffer[1] = 0xD8;
  std::memcpy(buffer + 2, blocks.data(), blocks.size());
  buffer[size - 2] = 0xFF, buffer[size - 1] = 0xDA;
  jpegSegmentBufferFill() = int32_t(size);
  Status made = ReplaceInWindow(size - 2, reduced, width, height, jpeg, progress, kind, unowned);
  if (made.code() == 0) std::memcpy(blocks.data(), jpegSegmentBuffer() + 2, blocks.size());
  return made;
}

}  // namespace

Status ReplaceExifThumbnailInBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width, int height,
                                    const JpegEncodeParams& jpeg, ProgressStop& progress, bool forMpo,
                                    StatusSink& unowned) {
  return ReplaceInBlocks(blocks, reduced, width, height, jpeg, progress,
                         forMpo ? NewThumbnail::MpoEye : NewThumbnail::Picture, unowned);
}

Status ReplaceExifThumbnailInUprightEyeBlocks(std::vector<uint8_t>& blocks, const PackedDib* reduced, int width,
                                              int height, const JpegEncodeParams& jpeg, ProgressStop& progress,
                                              StatusSink& unowned) {
  return ReplaceInBlocks(blocks, reduced, width, height, jpeg, progress, NewThumbnail::UprightMpoEye, unowned);
}

bool JpegBytesHaveExif(const std::vector<uint8_t>& jpeg) {
  if (!LoadWindowFrom(jpeg.data(), jpeg.size())) return false;
  int w = 0, h = 0;
  uint32_t tiff = 0;
  return ScanJpegMarkers(&w, &h, &tiff) == 1 && tiff != 0;
}

Status ReplaceExifThumbnailInJpeg(std::vector<uint8_t>& jpeg, const PackedDib* reduced, int width, int height,
                                  const JpegEncodeParams& params, ProgressStop& progress, bool forMpo,
                                  StatusSink& unowned) {
  if (!reduced || !LoadWindowFrom(jpeg.data(), jpeg.size())) return Status::Failed(1);
  const size_t fill = size_t(jpegSegmentBufferFill());
  Status made = ReplaceInWindow(fill, reduced, width, height, params, progress,
                                forMpo ? NewThumbnail::MpoEye : NewThumbnail::Picture, unowned);
  if (made.code() == 0) std::memcpy(jpeg.data(), jpegSegmentBuffer(), fill);
  return made;
}

Status RegenerateExifThumbnailOfJpeg(std::vector<uint8_t>& jpeg, const JpegEncodeParams& params,
                                     ProgressStop& progress, bool forMpo, StatusSink& unowned) {
  int width = 0, height = 0;
  DibPtr reduced = LoadJpegMemoryAsDib(jpeg.data(), jpeg.size(), &width, &height, 1, progress);
  if (!reduced) return Status::Failed(1);
  return ReplaceExifThumbnailInJpeg(jpeg, reduced.get(), width, height, params, progress, forMpo, unowned);
}

Status RegenerateExifThumbnail(const std::string& jpegPath, const JpegEncodeParams& jpeg, ProgressStop& progress,
                               platform::FileStatus* why, PixelsAre pixels) {
  return RegenerateAndSay(jpegPath, false, pixels == PixelsAre::AsStored, jpeg, progress, NoStatusSink(), why);
}
Status RegenerateExifThumbnailForMpo(const std::string& jpegPath, const JpegEncodeParams& jpeg,
                                     ProgressStop& progress, StatusSink& unowned) {
  return RegenerateAndSay(jpegPath, true, false, jpeg, progress, unowned, nullptr);
}

}  // namespace lentiva
