// Exif copy, side files and orientation.
#include "formats/exif_copy.h"

#include <vector>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_segments.h"
#include "formats/temp_files.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

class DiscardSink : public SegmentSink {
 public:
  bool Write(const uint8_t*, size_t) override { return true; }
};

// The file has an Exif block (with or without thumbnail).
bool HasExif(const std::string& path) {
  std::vector<uint8_t> thumbnail;
  return ReadJpegExifThumbnail(path, thumbnail, nullptr, nullptr) <= ExifPresent;
}

// Writes the first APP1 of `source` to `target` without touching the source.
bool ExportFirstApp1(const std::string& source, const std::string& target) {
  std::string data;
  if (!ReadWholeFile(source, data) || data.size() < 4) return false;
  DiscardSink sink;
  std::vector<uint8_t> exported;
  if (WalkJpegSegments(reinterpret_cast<const uint8_t*>(data.data()), data.size(), ExportApp1, nullptr, 0, sink,
                       &exported) != SegmentsRewritten ||
      exported.empty())
    return false;
  platform::SafeFileWriter out(target, platform::Existing::Agreed);
  return out.Open() && out.Write(exported.data(), exported.size()) && out.Commit();
}

bool HasExtension(const std::string& path, const char* extension) {
  std::string ext = GetFileExtension(path);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension || ext == std::string(".") + extension;
}

}  // namespace

std::string ExfPathFor(const std::string& jpegPath) {
  const size_t slash = jpegPath.find_last_of('/');
  const size_t dot = jpegPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return jpegPath + ".exf";
  return jpegPath.substr(0, dot) + ".exf";
}

Status CopyExifFromFile(const ExifCopyParams& params, const std::string& destination, const std::string& source,
                        int useRightImage) {
  if (source.empty()) return AddMinimalExif(params.templates, destination);
  std::string from = source;
  std::string left, right;
  auto finish = [&](Status result) {
    RemoveTempFile(left);
    RemoveTempFile(right);
    return result;
  };
  if (HasExtension(source, "das")) {
    left = UniqueTempFilePath("AE000L.TMP");
    right = UniqueTempFilePath("AE000R.TMP");
    // Without its source files nothing can be copied; say so.
    if (left.empty() || right.empty() || ExtractDasOriginals(source, left, right, 2, params.confirmReplace) != 1)
      return finish(Status::Failed(0));
    from = useRightImage == 1 ? right : left;
  }
  std::vector<uint8_t> thumbnail;
  const int exif = ReadJpegExifThumbnail(from, thumbnail, nullptr, nullptr);
  const bool usable = exif == ExifPresent || (exif == ExifThumbnailWritten && thumbnail.size() >= 10);
  if (!usable) return finish(AddMinimalExif(params.templates, destination));

  const std::string exported = UniqueTempFilePath("AE000.TMP");
  if (exported.empty() || !ExportFirstApp1(from, exported)) {
    RemoveTempFile(exported);
    return finish(AddMinimalExif(params.templates, destination));
  }
  StatusSink& unowned = params.templates.unowned ? *params.templates.unowned : NoStatusSink();
  const bool imported = JpegSegmentsRewritten(RewriteJpegSegments(destination, exported, ImportApp1, unowned));
  RemoveTempFile(exported);
  if (!imported) return finish(Status::Failed(0));
  if (params.nRethum != 1) {
    // A colour encoding only reads the sampling.
    int sampling = params.templates.sampling;
    ProgressStop& progress = params.templates.progress ? *params.templates.progress : NoProgress();
    const Status thumbnail = RegenerateExifThumbnail(destination, JpegEncodeParams{&sampling}, progress);
    for (const StatusMessage& m : thumbnail.messages()) unowned.Add(m);
  }
  return finish(Status::Ok(1));
}

int BackupExifToExf(const std::string& jpegPath) {
  if (!HasExif(jpegPath)) return 0;
  return ExportFirstApp1(jpegPath, ExfPathFor(jpegPath)) ? 1 : 0;
}

int ExportExifToExf(const std::string& jpegPath) { return BackupExifToExf(jpegPath); }

int RemoveExif(const std::string& jpegPath, int backup, StatusSink& unowned) {
  if (!HasExif(jpegPath)) return 0;
  // Never drop what could not be saved first.
  if (backup == 1 && BackupExifToExf(jpegPath) != 1) return 0;
  return JpegSegmentsRewritten(RewriteJpegSegments(jpegPath, "", DropApp1, unowned)) ? 1 : 0;
}

Status ImportExifFromExf(const std::string& jpegPath, StatusSink& unowned) {
  std::vector<uint8_t> thumbnail;
  if (ReadJpegExifThumbnail(jpegPath, thumbnail, nullptr, nullptr) != ExifNotFound) return Status::Failed(0);
  const std::string exf = ExfPathFor(jpegPath);
  const int result = RewriteJpegSegments(jpegPath, exf, ImportApp1, unowned);
  if (JpegSegmentsRewritten(result)) return Status::Ok(1);
  if (result == SegmentsCannotOpenOutput)
    return Status::Message({2704, {}, 0, exf, platform::MB_OK | platform::MB_ICONWARNING}, 0);
  return Status::Failed(0);
}

int SetExifOrientation(const std::string& jpegPath, int menuIndex) {
  static const int kOrientations[8] = {1, 6, 3, 8, 2, 7, 4, 5};
  if (menuIndex < 0 || menuIndex > 7) return 0;
  exifOrientation() = kOrientations[menuIndex];
  const std::string thumbnail = UniqueTempFilePath("SO000.TMP");
  if (thumbnail.empty()) return 0;
  const int result = ReadJpegExif(jpegPath, thumbnail, nullptr, nullptr, ExifAccessMode::WriteOrientation);
  RemoveTempFile(thumbnail);
  return result == ExifThumbnailWritten ? 1 : 0;
}

}  // namespace lentiva
