// Giving a JPEG without Exif an Exif block made from a built-in template: the
// program's own, or the left or right eye of one of the two stereo cameras
// whose multi-picture files the MPO writer imitates. A new thumbnail of the
// picture is appended to the template, and the dates, the pixel size, the
// thumbnail length and the segment length are patched in.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/packed_dib.h"
#include "core/progress.h"
#include "core/status.h"

namespace lentiva {

// Where a template's patched fields lie (segment offsets) and its byte order.
struct ExifTemplateFields {
  const char* name;
  bool littleEndian;
  uint32_t dateTime, dateTimeOriginal, dateTimeDigitized;
  uint32_t width, height, thumbnailLength;  // low 16 bits of each LONG
};

// The fields of "EXIFBIN", "EXIF3DSL", "EXIF3DSR", "EXIFFUJIL" or "EXIFFUJIR";
// null for another name.
const ExifTemplateFields* FindExifTemplateFields(const std::string& name);

// The APP1 segment of the template with the thumbnail appended and every
// field patched; `date` holds year, month, day, hour, minute, second. Empty
// when the template is unknown or the thumbnail does not fit the segment.
std::vector<uint8_t> BuildExifSegment(const std::string& templateName, const std::array<int, 6>& date, int width,
                                      int height, std::span<const uint8_t> thumbnail);

// What the template writers read besides the picture.
struct ExifTemplateParams {
  int nMpotype = 0;  // the eyes' camera: 0 FUJIFILM, 1 Nintendo 3DS
  int n3Dtime = 0;   // 1: the Nintendo 3DS eyes are dated by mpoExifDateTime
  // year, month, day, hour, minute, second
  std::array<int, 6> mpoExifDateTime{0, 0, 0, 0, 0, 0};
  int sampling = 0;  // the JPEG sampling; 2 centres the thumbnail on a black 160 x 120 canvas
  ProgressStop* progress = nullptr;  // the reading and the thumbnail's encoding (none: not shown)
  // The warnings of the file's rewrite, as they arise, to be shown without an
  // owner (none: dropped).
  StatusSink* unowned = nullptr;
};

// Advances the hour, minute and second of the clock by one second, stopping
// at 23:59:59.
void StepExifClock(std::array<int, 6>& clock);

// The thumbnail size for a width x height picture: 160 on the longer side,
// never less than 1 on the other.
void ExifThumbnailSize(int width, int height, int* thumbWidth, int* thumbHeight);

// Ok (code 1) when the file got the Exif block; failed (code 0) when it
// already had Exif (left unchanged) or something failed (with a message, the
// path as caption).
Status AddMinimalExif(const ExifTemplateParams& params, const std::string& jpegPath);
// The same block in place of the Exif block the file has (if any), in one
// rewrite: the file is either the old one or the new one.
Status ReplaceWithMinimalExif(const ExifTemplateParams& params, const std::string& jpegPath);
// The left or right eye template chosen by nMpotype.
Status AddLeftEyeExif(const ExifTemplateParams& params, const std::string& jpegPath);
Status AddRightEyeExif(const ExifTemplateParams& params, const std::string& jpegPath);

// The APP1 segment AddLeftEyeExif or AddRightEyeExif inserts, made without a
// file: `reduced` is the reduced picture (LoadJpegAsDib's reduce 1) of the
// width x height eye, `date` the eye's own date. Empty after a message with
// `caption`, given to the sink.
std::vector<uint8_t> EyeExifSegment(const ExifTemplateParams& params, bool left, const PackedDib* reduced, int width,
                                    int height, const std::array<int, 6>& date, const std::string& caption,
                                    StatusSink& sink);

// The block AddMinimalExif inserts, made without a file for a picture about
// to be encoded: `reduced` as for EyeExifSegment, `date` the output's.
std::vector<uint8_t> MinimalExifSegment(const ExifTemplateParams& params, const PackedDib* reduced, int width,
                                        int height, const std::array<int, 6>& date, const std::string& caption,
                                        StatusSink& sink);

// The local-time date of a file's last modification; false when it cannot be read.
bool FileModificationDate(const std::string& path, std::array<int, 6>& date);

}  // namespace lentiva
