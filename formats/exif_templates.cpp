// The template writers: a fresh thumbnail, the template's patched fields and
// the insertion of the finished APP1 segment into the JPEG.
#include "formats/exif_templates.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/canvas.h"
#include "core/crop_resize.h"
#include "core/save_failure.h"
#include "core/settings.h"
#include "formats/exif_reader.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
#include "formats/jpeg_writer.h"
#include "platform/file_door.h"
#include "platform/message_box.h"
#include "resources/binary_templates.h"

namespace lentiva {
namespace {

// Each row gives the name, the byte order, then the three date offsets, the width, the height and
// the thumbnail length. Offsets count from the segment's first marker byte, and BuildExifSegment
// writes at them directly, so a row must match the bytes of the resource with the same name.
constexpr ExifTemplateFields kTemplates[] = {
    {"EXIFBIN", true, 218, 436, 456, 284, 296, 616},
    {"EXIF3DSL", false, 178, 324, 344, 294, 306, 670},
    {"EXIF3DSR", false, 178, 324, 344, 294, 306, 670},
    {"EXIFFUJIL", true, 256, 764, 784, 572, 584, 1442},
    {"EXIFFUJIR", true, 244, 724, 744, 532, 544, 1454},
};

// Writes 16 bits in the template's byte order: 640 (0x0280) becomes 80 02 when little-endian and
// 02 80 otherwise. The other half of the LONG keeps the template's bytes, so a big-endian offset
// points two bytes into its field.
void PutLow16(uint8_t* p, uint32_t v, bool little) {
  p[little ? 0 : 1] = uint8_t(v);
  p[little ? 1 : 0] = uint8_t(v >> 8);
}

// Collects a JPEG rewritten in memory.
class VectorSink : public SegmentSink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<uint8_t> bytes;
};

StatusMessage Warning(int textId, const std::string& caption) {
  return {textId, {}, 0, caption, platform::MB_OK | platform::MB_ICONWARNING};
}

// The template's APP1 segment with a thumbnail of `reduced` (the reduced
// picture of a width x height image); empty after a message naming `caption`.
std::vector<uint8_t> TemplateExifSegment(const ExifTemplateParams& params, const PackedDib* reduced, int width,
                                         int height, const std::string& templateName, int quality,
                                         std::array<int, 6> date, bool useMpoDate, const std::string& caption,
                                         StatusSink& sink) {
  int tw = 0, th = 0;
  ExifThumbnailSize(width, height, &tw, &th);
  DibPtr thumb = reduced ? ResizeDib(reduced, tw, th, params.progress ? *params.progress : NoProgress()) : nullptr;
  if (thumb && params.sampling == 2) thumb = CenterDibOnCanvas(thumb.get(), 160, 120, 1, 0, params.sampling);
  // Catches a missing reduced picture, a failed resize and a failed canvas alike, so callers may
  // pass null for `reduced`.
  if (!thumb) {
    sink.Add(Warning(2700, caption));
    return {};
  }
  // The size is taken from the bitmap, not from tw and th, since the canvas step may have made it
  // 160 x 120.
  RgbBuffer rgb = CopyDibBitsToRgb(GetDibBits(thumb.get()), GetDibWidth(thumb.get()), GetDibHeight(thumb.get()));
  std::vector<uint8_t> encoded;
  // A colour encoding only reads the sampling.
  int sampling = params.sampling;
  // Receives the walk's output; these bytes, not `encoded`, end up in the segment.
  VectorSink withoutApp0;
  // A thumbnail the encoder did not take says why beside the warning.
  const Status thumbnail =
      rgb ? EncodeRgbAsJpeg(encoded, rgb.get(), GetDibWidth(thumb.get()), GetDibHeight(thumb.get()),
                            JpegSaveKind::Colour, quality, JpegEncodeParams{&sampling},
                            params.progress ? *params.progress : NoProgress())
          : SaveOutOfMemory();
  if (!thumbnail ||
      WalkJpegSegments(encoded.data(), encoded.size(), DropApp0, nullptr, 0, withoutApp0, nullptr) !=
          SegmentsRewritten) {
    StatusMessage warning = Warning(2701, caption);
    warning.text = FailureText(thumbnail);
    sink.Add(warning);
    return {};
  }
  // Both conditions are needed: callers pass useMpoDate only when nMpotype is 1, and n3Dtime then
  // chooses between the given date and the set one.
  if (useMpoDate && params.n3Dtime == 1) date = params.mpoExifDateTime;
  std::vector<uint8_t> segment = BuildExifSegment(templateName, date, width, height, withoutApp0.bytes);
  // AddTemplateExif copies the result into jpegSegmentBuffer and relies on this bound.
  if (segment.empty() || segment.size() > kJpegSegmentBufferSize) {
    sink.Add(Warning(2703, caption));
    return {};
  }
  return segment;
}

// Builds a segment from the file's own date and reduced picture, then inserts it by rewriting the
// file. The date is read first, so the Exif carries the modification time from before the rewrite.
Status AddTemplateExif(const ExifTemplateParams& params, const std::string& path, const std::string& templateName,
                       int quality, bool useMpoDate, bool replace = false) {
  std::array<int, 6> date{};
  if (!FileModificationDate(path, date)) return Status::Failed(0);
  std::vector<uint8_t> oldThumbnail;
  // Without `replace`, any answer but ExifNotFound ends the call, so a file that could not be
  // examined is left alone too.
  if (!replace && ReadJpegExifThumbnail(path, oldThumbnail, nullptr, nullptr) != ExifNotFound)
    return Status::Failed(0);  // has Exif already

  int width = 0, height = 0;
  // A null result is not checked here; TemplateExifSegment turns it into warning 2700.
  DibPtr reduced = LoadJpegAsDib(path, &width, &height, 1, params.progress ? *params.progress : NoProgress());
  CollectingSink messages;
  const std::vector<uint8_t> segment = TemplateExifSegment(params, reduced.get(), width, height, templateName, quality,
                                                           date, useMpoDate, path, messages);
  if (segment.empty()) return Status::Failed(0).Append(messages.ToStatus());
  // The insertion takes its segment from this shared buffer and length, not from an argument. The
  // Exif reader keeps its window in the same buffer, so fill it only after the reading above and
  // directly before the rewrite.
  std::memcpy(jpegSegmentBuffer(), segment.data(), segment.size());
  preparedSegmentLength() = int32_t(segment.size());
  platform::FileStatus why;
  const int result =
      RewriteJpegSegments(path, "", InsertPreparedApp1, params.unowned ? *params.unowned : NoStatusSink(), &why);
  // A rewrite whose only fault is the file times still carries the new Exif.
  // A file the door refused (a symbolic link) or could not write is said in
  // the door's words.
  if (!JpegSegmentsRewritten(result)) {
    if (!why.ok()) return Status::Message({0, why.Text(), 0, path, platform::MB_OK | platform::MB_ICONWARNING}, 0);
    return Status::Message(Warning(2703, path), 0);
  }
  return Status::Ok(1);
}

// Every nMpotype other than 1 selects the EXIFFUJI pair.
const char* EyeTemplate(const ExifTemplateParams& params, bool left) {
  const bool nintendo = params.nMpotype == 1;
  return nintendo ? (left ? "EXIF3DSL" : "EXIF3DSR") : (left ? "EXIFFUJIL" : "EXIFFUJIR");
}

}  // namespace

const ExifTemplateFields* FindExifTemplateFields(const std::string& name) {
  for (const ExifTemplateFields& t : kTemplates)
    if (name == t.name) return &t;
  return nullptr;
}

// 4000 x 3000 gives 160 x 120, and a square gives 160 x 160 through the second branch. 10000 x 50
// would round down to a height of 0 and is raised to 1. Smaller pictures are scaled up, and 64-bit
// products keep large sides from overflowing.
void ExifThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight) {
  const int64_t w = std::max(width, 1), h = std::max(height, 1);
  if (h < w) {
    *thumbWidth = 160;
    *thumbHeight = int(std::max<int64_t>(1, h * 160 / w));
  } else {
    *thumbWidth = int(std::max<int64_t>(1, w * 160 / h));
    *thumbHeight = 160;
  }
}

std::vector<uint8_t> BuildExifSegment(const std::string& templateName, const std::array<int, 6>& date, int width,
                                      int height, std::span<const uint8_t> thumbnail) {
  const ExifTemplateFields* fields = FindExifTemplateFields(templateName);
  std::span<const uint8_t> base = resources::LoadBinaryResource(templateName);
  // The length field holds at most 65535 and leaves out the two marker bytes, hence 65537 for the
  // whole segment.
  if (!fields || base.empty() || base.size() + thumbnail.size() > 65537) return {};
  std::vector<uint8_t> segment(base.begin(), base.end());
  segment.insert(segment.end(), thumbnail.begin(), thumbnail.end());
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", date[0], date[1], date[2], date[3], date[4],
                date[5]);
  // Copies the 19 characters of "YYYY:MM:DD HH:MM:SS" without the terminator, so the template's
  // byte after each date stays.
  for (uint32_t at : {fields->dateTime, fields->dateTimeOriginal, fields->dateTimeDigitized})
    std::memcpy(&segment[at], text, 19);
  PutLow16(&segment[fields->width], uint32_t(width), fields->littleEndian);
  PutLow16(&segment[fields->height], uint32_t(height), fields->littleEndian);
  PutLow16(&segment[fields->thumbnailLength], uint32_t(thumbnail.size()), fields->littleEndian);
  // The segment length is big-endian whatever the template's byte order: 20000 bytes in all give
  // 19998, stored as 4E 1E.
  const size_t length = segment.size() - 2;
  segment[2] = uint8_t(length >> 8);
  segment[3] = uint8_t(length);
  return segment;
}

// stat follows a symbolic link, so the date is that of its target. On failure `date` is left as it
// was.
bool FileModificationDate(const std::string& path, std::array<int, 6>& date) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  std::tm local{};
  const time_t t = st.st_mtime;
  if (!localtime_r(&t, &local)) return false;
  date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  return true;
}

// 09:59:59 becomes 10:00:00. Stopping at 23:59:59 means the year, month and day never have to
// change.
void StepExifClock(std::array<int, 6>& t) {
  int seconds = t[3] * 3600 + t[4] * 60 + t[5];
  if (seconds >= 23 * 3600 + 59 * 60 + 59) return;
  ++seconds;
  t[3] = seconds / 3600;
  t[4] = seconds / 60 % 60;
  t[5] = seconds % 60;
}

Status AddMinimalExif(const ExifTemplateParams& params, const std::string& jpegPath) {
  return AddTemplateExif(params, jpegPath, "EXIFBIN", 70, false);
}

// Passing `replace` skips the check for existing Exif that would otherwise end the call.
Status ReplaceWithMinimalExif(const ExifTemplateParams& params, const std::string& jpegPath) {
  return AddTemplateExif(params, jpegPath, "EXIFBIN", 70, false, true);
}

Status AddLeftEyeExif(const ExifTemplateParams& params, const std::string& jpegPath) {
  return AddTemplateExif(params, jpegPath, EyeTemplate(params, true), 60, params.nMpotype == 1);
}

Status AddRightEyeExif(const ExifTemplateParams& params, const std::string& jpegPath) {
  return AddTemplateExif(params, jpegPath, EyeTemplate(params, false), 60, params.nMpotype == 1);
}

std::vector<uint8_t> MinimalExifSegment(const ExifTemplateParams& params, const PackedDib* reduced, int width,
                                        int height, const std::array<int, 6>& date, const std::string& caption,
                                        StatusSink& sink) {
  return TemplateExifSegment(params, reduced, width, height, "EXIFBIN", 70, date, false, caption, sink);
}

// Uses the same template choice, quality 60 and date rule as the file-based eye functions, so keep
// them in step.
std::vector<uint8_t> EyeExifSegment(const ExifTemplateParams& params, bool left, const PackedDib* reduced, int width,
                                    int height, const std::array<int, 6>& date, const std::string& caption,
                                    StatusSink& sink) {
  return TemplateExifSegment(params, reduced, width, height, EyeTemplate(params, left), 60, date,
                             params.nMpotype == 1, caption, sink);
}

}  // namespace lentiva
