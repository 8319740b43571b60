// Exif thumbnail regeneration.
#include "formats/exif_thumbnail.h"

#include <sys/stat.h>

#include <vector>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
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

Status RegenerateExifThumbnail(const std::string& jpegPath, const JpegEncodeParams& jpeg, ProgressStop& progress,
                               platform::FileStatus* why) {
  return RegenerateAndSay(jpegPath, false, jpeg, progress, NoStatusSink(), why);
}
Status RegenerateExifThumbnailForMpo(const std::string& jpegPath, const JpegEncodeParams& jpeg,
                                     ProgressStop& progress, StatusSink& unowned) {
  return RegenerateAndSay(jpegPath, true, jpeg, progress, unowned, nullptr);
}

}  // namespace lentiva
