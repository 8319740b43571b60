// Exif copy, side files and orientation.
#include "formats/exif_copy.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "core/path_utils.h"
#include "core/settings.h"
#include "formats/das_file.h"
#include "formats/exif_reader.h"
#include "formats/exif_templates.h"
#include "formats/exif_thumbnail.h"
#include "formats/jpeg_header.h"
#include "formats/jpeg_reader.h"
#include "formats/jpeg_segments.h"
#include "formats/temp_files.h"
#include "platform/message_box.h"
#include "platform/safe_file.h"

namespace lentiva {
namespace {

// Carries Exif blocks between JPEG files, ".exf" side files and the originals inside DAS
// containers, and sets a JPEG's orientation tag. Blocks are read as raw bytes and handled
// unparsed; the segment rewriter puts them into a picture or drops them, going through a scratch
// file when the source is another picture. A source without usable Exif leads to a minimal block
// built from the templates, while a DAS source whose originals cannot be extracted is a failure.
// Failures come back in the Status, whereas messages about a thumbnail go to the caller's
// `unowned` sink and leave the result a success.
StatusMessage Warning(int textId, const std::string& text, const std::string& caption) {
  return {textId, text, 0, caption, platform::MB_OK | platform::MB_ICONWARNING};
}

// Why a side file was not written: the door's word for a file it keeps, the
// "cannot create" message otherwise.
Status SideFileFailed(const platform::FileStatus& why, const std::string& exf) {
  // Here the existing file was kept on purpose, so the reason stands alone, without the "cannot
  // create" text.
  if (why.refusal == platform::Refusal::TargetExists) return Status::Message(Warning(0, why.Text(), exf), 0);
  return Status::Message(Warning(2646, why.Text(), exf), 0);  // with the door's reason
}

// A rewrite whose writes failed (a full disk) says the door's reason; the
// other failures were said as they arose.
Status RewriteFailed(const platform::FileStatus& why, const std::string& jpegPath) {
  // No reason recorded means no write failed, so the failure is returned without a message and
  // nothing is reported twice.
  if (why.ok()) return Status::Failed(0);
  return Status::Message(Warning(0, why.Text(), jpegPath), 0);
}

// lstat looks at the link itself where stat would follow it. A path that cannot be examined counts
// as no link.
bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Accepts the extension with or without its dot. Only the file's side is lowered, so `extension`
// must be given in lower case.
bool HasExtension(const std::string& path, const char* extension) {
  std::string ext = GetFileExtension(path);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == extension || ext == std::string(".") + extension;
}

}  // namespace

// A dot before the last slash belongs to a folder: "/a.b/photo" becomes "/a.b/photo.exf", while
// "/x/p.1.jpg" becomes "/x/p.1.exf". "a.jpg" and "a.jpeg" both lead to "a.exf", the clash that
// ExfOwners finds.
std::string ExfPathFor(const std::string& jpegPath) {
  const size_t slash = jpegPath.find_last_of('/');
  const size_t dot = jpegPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return jpegPath + ".exf";
  return jpegPath.substr(0, dot) + ".exf";
}

// Gives for each picture the index of the first one that uses the same side file; a picture whose
// entry is its own index owns it. For a.jpg, a.jpeg and b.jpg in one folder the result is 0, 0, 2,
// or 0, 0, 0 when b.exf is a link to a.exf.
std::vector<size_t> ExfOwners(const std::vector<std::string>& jpegPaths) {
  // Keyed by the resolved name and, for a side file that exists, by the file
  // itself, so that neither two spellings nor a link lead two pictures to one.
  std::map<std::string, size_t> byName;
  std::map<std::pair<dev_t, ino_t>, size_t> byFile;
  std::vector<size_t> owners(jpegPaths.size());
  for (size_t i = 0; i < jpegPaths.size(); ++i) {
    const std::string exf = ExfPathFor(jpegPaths[i]);
    // emplace leaves an entry that is already there alone, so a repeated name yields the index of
    // the picture that came first.
    size_t owner = byName.emplace(platform::ResolvedPath(exf), i).first->second;
    struct stat st {};
    // stat follows links, so a link and its target give the same device and inode. A side file
    // that does not exist yet can be matched by name only.
    if (stat(exf.c_str(), &st) == 0) {
      const auto [at, added] = byFile.emplace(std::make_pair(st.st_dev, st.st_ino), owner);
      if (!added) owner = std::min(owner, at->second);
    }
    owners[i] = owner;
  }
  return owners;
}

Status MakeExifBlocks(const ExifCopyParams& params, const std::string& source, int useRightImage,
                      const PackedDib* reduced, int width, int height, const std::string& caption,
                      std::vector<uint8_t>& segments, bool forMpoEye, bool& eyeThumbnailMade);

// Joins the Exif blocks in file order, each copied whole from the header bytes. An unreadable file
// and one without Exif both give an empty result, so callers cannot tell them apart.
std::vector<uint8_t> ReadExifBlocks(const std::string& jpegPath, bool firstOnly) {
  std::vector<uint8_t> head;
  uint64_t fileSize = 0;
  JpegHeader header;
  if (!ReadJpegHeaderBytes(jpegPath, head, &fileSize) ||
      ReadJpegHeader(head.data(), head.size(), fileSize, header) != JpegHeaderRead)
    return {};
  std::vector<uint8_t> blocks;
  for (const JpegBlock& b : header.blocks) {
    if (b.role != JpegBlockRole::Exif) continue;
    blocks.insert(blocks.end(), head.begin() + ptrdiff_t(b.offset), head.begin() + ptrdiff_t(b.offset + b.size));
    if (firstOnly) break;
  }
  return blocks;
}

namespace {

// The file whose Exif a copy takes: the source itself, or a DAS file's left
// or right original, extracted to scratch files that go with this object.
// `path` is empty when the originals cannot be had.
struct ExifSourceFile {
  // For a DAS source both originals are extracted (mode 2, full target paths) and one is chosen:
  // the right one when useRightImage is exactly 1, else the left. `path` names a scratch file that
  // lasts as long as this object, so callers keep the object until they have finished reading.
  ExifSourceFile(const std::string& source, int useRightImage, const ConfirmReplace& confirmReplace) {
    if (!HasExtension(source, "das")) {
      path = source;
      return;
    }
    left = UniqueTempFilePath("AE000L.TMP");
    right = UniqueTempFilePath("AE000R.TMP");
    // Anything but 1 means that not both eyes were written, and `path` stays empty even if one of
    // them was.
    if (!left.empty() && !right.empty() && ExtractDasOriginals(source, left, right, 2, confirmReplace) == 1)
      path = useRightImage == 1 ? right : left;
  }
  ~ExifSourceFile() {
    RemoveTempFile(left);
    RemoveTempFile(right);
  }
  // A copy would remove the scratch files while the other object still uses them.
  ExifSourceFile(const ExifSourceFile&) = delete;
  ExifSourceFile& operator=(const ExifSourceFile&) = delete;
  std::string path, left, right;
};

// True when the file's Exif is one a copy may take (a thumbnail, if any, of a readable size).
bool HasUsableExif(const std::string& path) {
  std::vector<uint8_t> thumbnail;
  const int exif = ReadJpegExifThumbnail(path, thumbnail, nullptr, nullptr);
  return exif == ExifPresent || (exif == ExifThumbnailWritten && thumbnail.size() >= 10);
}

}  // namespace

std::vector<uint8_t> ReadExifApp1(const std::string& jpegPath) { return ReadExifBlocks(jpegPath, true); }
std::vector<uint8_t> ReadExifApp1Blocks(const std::string& jpegPath) { return ReadExifBlocks(jpegPath, false); }

// Replaces the destination's Exif in place: the source's blocks go to a scratch file, which the
// segment rewriter imports like a side file. An empty source, one without usable Exif or a scratch
// file that cannot be written ends in a minimal block instead.
Status CopyExifFromFile(const ExifCopyParams& params, const std::string& destination, const std::string& source,
                        int useRightImage) {
  if (source.empty()) return AddMinimalExif(params.templates, destination);
  ExifSourceFile file(source, useRightImage, params.confirmReplace);
  // Without a DAS file's originals nothing can be copied; say so.
  if (file.path.empty()) return Status::Failed(0);
  const std::string& from = file.path;
  if (!HasUsableExif(from)) return AddMinimalExif(params.templates, destination);

  const std::string exported = UniqueTempFilePath("AE000.TMP");
  // The source's Exif as it is: every Exif block it has.
  const std::vector<uint8_t> block = ReadExifApp1Blocks(from);
  if (exported.empty() || block.empty() ||
      !platform::WriteWholeFile(exported, block.data(), block.size(), platform::Existing::IfWrittenHere)) {
    RemoveTempFile(exported);
    return AddMinimalExif(params.templates, destination);
  }
  StatusSink& unowned = params.templates.unowned ? *params.templates.unowned : NoStatusSink();
  platform::FileStatus why;
  const bool imported = JpegSegmentsRewritten(RewriteJpegSegments(destination, exported, ImportApp1, unowned, &why));
  // Removed before the result is looked at, so the failing path leaves no scratch file either.
  RemoveTempFile(exported);
  if (!imported) return RewriteFailed(why, destination);
  // 1 keeps the thumbnail that came with the source's Exif. Any other value makes a new one from
  // the destination, which must therefore already hold its new blocks.
  if (params.nRethum != 1) {
    // A colour encoding only reads the sampling.
    int sampling = params.templates.sampling;
    ProgressStop& progress = params.templates.progress ? *params.templates.progress : NoProgress();
    const Status thumbnail = RegenerateExifThumbnail(destination, JpegEncodeParams{&sampling}, progress);
    // A thumbnail that could not be made does not undo the copy: its messages are passed on and
    // the result is still 1.
    for (const StatusMessage& m : thumbnail.messages()) unowned.Add(m);
  }
  return Status::Ok(1);
}

// The in-memory counterpart of CopyExifFromFile, for a picture not yet written. It adds one step
// for an MPO eye, whose blocks must have gone through an eye's thumbnail replacement.
Status MakeExifForOutput(const ExifCopyParams& params, const std::string& source, int useRightImage,
                         const PackedDib* reduced, int width, int height, const std::string& caption,
                         std::vector<uint8_t>& segments, bool forMpoEye) {
  bool eyeThumbnailMade = false;
  const Status made =
      MakeExifBlocks(params, source, useRightImage, reduced, width, height, caption, segments, forMpoEye, eyeThumbnailMade);
  // Two routes leave the eye's thumbnail unmade: the minimal block, and nRethum 1, which keeps the
  // source's. Both are caught here, and the flag keeps the third route from encoding it twice.
  if (forMpoEye && !segments.empty() && !eyeThumbnailMade) {
    int sampling = params.templates.sampling;
    ProgressStop& progress = params.templates.progress ? *params.templates.progress : NoProgress();
    StatusSink& unowned = params.templates.unowned ? *params.templates.unowned : NoStatusSink();
    const Status again = ReplaceExifThumbnailInBlocks(segments, reduced, width, height, JpegEncodeParams{&sampling},
                                                      progress, true, unowned);
    for (const StatusMessage& m : again.messages()) unowned.Add(m);
  }
  // The first step decides the result; trouble in the second reaches only the sink.
  return made;
}

// Fills `segments` only on success; it is cleared first, so after a failure it is empty.
// eyeThumbnailMade tells MakeExifForOutput whether the eye's thumbnail was already dealt with.
Status MakeExifBlocks(const ExifCopyParams& params, const std::string& source, int useRightImage,
                      const PackedDib* reduced, int width, int height, const std::string& caption,
                      std::vector<uint8_t>& segments, bool forMpoEye, bool& eyeThumbnailMade) {
  segments.clear();
  eyeThumbnailMade = false;
  auto minimal = [&] {
    std::array<int, 6> date{};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return Status::Failed(0);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 become year 2000, month 1.
    date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    CollectingSink messages;
    segments = MinimalExifSegment(params.templates, reduced, width, height, date, caption, messages);
    return segments.empty() ? Status::Failed(0).Append(messages.ToStatus()) : Status::Ok(1);
  };
  if (source.empty()) return minimal();
  ExifSourceFile file(source, useRightImage, params.confirmReplace);
  if (file.path.empty()) return Status::Failed(0);
  const std::string& from = file.path;
  if (!HasUsableExif(from)) return minimal();
  // The source's Exif as it is: every Exif block it has.
  std::vector<uint8_t> blocks = ReadExifApp1Blocks(from);
  if (blocks.empty()) return minimal();
  // The limit applies to all blocks together, and is checked before any thumbnail is replaced.
  if (blocks.size() > kMaxExifSideFileBytes) return Status::Failed(0);
  if (params.nRethum != 1) {
    // A colour encoding only reads the sampling.
    int sampling = params.templates.sampling;
    ProgressStop& progress = params.templates.progress ? *params.templates.progress : NoProgress();
    StatusSink& unowned = params.templates.unowned ? *params.templates.unowned : NoStatusSink();
    // An eye's thumbnail is made once, as the eye's, for its upright pixels.
    const Status made =
        forMpoEye ? ReplaceExifThumbnailInUprightEyeBlocks(blocks, reduced, width, height, JpegEncodeParams{&sampling},
                                                           progress, unowned)
                  : ReplaceExifThumbnailInBlocks(blocks, reduced, width, height, JpegEncodeParams{&sampling}, progress);
    for (const StatusMessage& m : made.messages()) unowned.Add(m);
    // Set whether or not the replacement succeeded, so a failed one is reported once and not tried
    // again by the caller.
    eyeThumbnailMade = forMpoEye;
  }
  segments = std::move(blocks);
  return Status::Ok(1);
}

// Yields the reduced picture from which an Exif thumbnail is encoded. Null is passed on when the
// reduction gives nothing.
DibPtr ExifThumbnailSourceOf(const PackedDib* picture, bool grey) {
  DibPtr reduced = ReduceDibAsJpegThumbnail(picture);
  if (!reduced || !grey) return reduced;
  // As the grey file decodes: the encoder's grey of each pixel.
  const int w = GetDibWidth(reduced.get()), h = GetDibHeight(reduced.get());
  for (int y = 0; y < h; ++y) {
    // The row is looked up anew for each y because DIB rows are padded to four bytes; the step of
    // 3 relies on 24-bit pixels.
    uint8_t* p = DibRow(reduced.get(), y);
    for (int x = 0; x < w; ++x, p += 3) {
      // Bytes are stored blue, green, red. The weights add up to 1000, so white stays 255, while
      // pure red gives 255 * 299 / 1000 = 76.
      const uint8_t g = uint8_t((p[2] * 299 + p[1] * 587 + p[0] * 114) / 1000);
      p[0] = p[1] = p[2] = g;
    }
  }
  return reduced;
}

// The side file gets the blocks byte for byte, in the form ImportExifFromExf reads back. Without
// Exif nothing is written, so an existing side file is not emptied; what else happens to one is up
// to exf.existing.
Status BackupExifToExf(const std::string& jpegPath, const ExfTarget& exf) {
  const std::vector<uint8_t> block = ReadExifApp1Blocks(jpegPath);
  if (block.empty()) return Status::Failed(0);
  const platform::FileStatus written = platform::WriteWholeFile(exf.path, block.data(), block.size(), exf.existing);
  return written ? Status::Ok(1) : SideFileFailed(written, exf.path);
}

Status ExportExifToExf(const std::string& jpegPath, const ExfTarget& exf) { return BackupExifToExf(jpegPath, exf); }

// Returns a failure without a message when there is no Exif to remove, and then creates no backup.
Status RemoveExif(const std::string& jpegPath, const ExfTarget* backup, StatusSink& unowned) {
  // The backup holds every Exif block the removal removes.
  const std::vector<uint8_t> block = ReadExifApp1Blocks(jpegPath);
  if (block.empty()) return Status::Failed(0);
  platform::FileStatus why;
  // A link is refused before its backup is written.
  if (IsSymbolicLink(jpegPath))
    return RewriteFailed(platform::FileStatus::Refused(platform::Refusal::Link, jpegPath), jpegPath);
  if (!backup) {
    if (JpegSegmentsRewritten(RewriteJpegSegments(jpegPath, "", DropApp1, unowned, &why))) return Status::Ok(1);
    return RewriteFailed(why, jpegPath);
  }
  // The backup is the set's first file: it lands before the picture loses
  // its Exif, and a picture whose backup failed is not touched.
  platform::PendingFileSet set;
  // Add returns the name to write under for now; the backup gets its own name with Commit,
  // together with the rewritten picture.
  const std::string pending = set.Add(backup->path, backup->existing);
  if (pending.empty()) return SideFileFailed(set.Status(), backup->path);
  if (const platform::FileStatus written =
          platform::WriteWholeFile(pending, block.data(), block.size(), platform::Existing::IfWrittenHere);
      !written)
    return SideFileFailed(written, backup->path);
  // Joins the same set as the backup, so a failure here returns before Commit has put either file
  // in place.
  if (!JpegSegmentsRewritten(RewriteJpegSegmentsInto(set, jpegPath, "", DropApp1, unowned, &why)))
    return RewriteFailed(why, jpegPath);
  if (!set.Commit()) return Status::Message(Warning(0, set.Status().Text(), jpegPath), 0);
  return Status::Ok(1);
}

// Goes ahead only when the picture is found to have no Exif. Any other answer, including a file
// that cannot be read, is refused, so an import does not add a second Exif block beside an
// existing one.
Status ImportExifFromExf(const std::string& jpegPath, StatusSink& unowned) {
  std::vector<uint8_t> thumbnail;
  if (ReadJpegExifThumbnail(jpegPath, thumbnail, nullptr, nullptr) != ExifNotFound) return Status::Failed(0);
  const std::string exf = ExfPathFor(jpegPath);
  platform::FileStatus why;
  const int result = RewriteJpegSegments(jpegPath, exf, ImportApp1, unowned, &why);
  if (JpegSegmentsRewritten(result)) return Status::Ok(1);
  if (result == SegmentsCannotOpenOutput)
    return Status::Message({2704, {}, 0, exf, platform::MB_OK | platform::MB_ICONWARNING}, 0);
  return RewriteFailed(why, jpegPath);
}

// Turns a menu position into an Exif orientation value and has the reader write it into the
// existing tag. Returns 1 only when it was written; `outcome` and `why` may both be null.
int SetExifOrientation(const std::string& jpegPath, int menuIndex, OrientationResult* outcome,
                       platform::FileStatus* why) {
  // Indexed by menu position: entry 1 is orientation 6, entry 3 is orientation 8. Each value from
  // 1 to 8 occurs once, so reordering the menu means reordering this table.
  static const int kOrientations[8] = {1, 6, 3, 8, 2, 7, 4, 5};
  OrientationResult own = OrientationResult::NotWritten;
  OrientationResult& said = outcome ? *outcome : own;
  said = OrientationResult::NotWritten;
  if (menuIndex < 0 || menuIndex > 7) return 0;
  // The value is not among the arguments of ReadJpegExif but is left in this shared variable, so
  // it has to be set before the call.
  exifOrientation() = kOrientations[menuIndex];
  // The reader wants a path for the thumbnail it takes out; that file is not needed and is removed
  // unread.
  const std::string thumbnail = UniqueTempFilePath("SO000.TMP");
  if (thumbnail.empty()) return 0;
  platform::FileStatus status;
  const int result = ReadJpegExif(jpegPath, thumbnail, nullptr, nullptr, ExifAccessMode::WriteOrientation, &status);
  RemoveTempFile(thumbnail);
  // The tag was written whether or not the file has a thumbnail to take out.
  switch (result) {
    case ExifThumbnailWritten:
    case ExifPresent: said = OrientationResult::Written; return 1;
    case ExifNotFound: said = OrientationResult::NoExif; break;
    case ExifNothingWritten: said = OrientationResult::NoOrientationTag; break;
    case ExifOrientationUnwritable: said = OrientationResult::Unwritable; break;
    case ExifCannotOpen:
      said = OrientationResult::CannotOpen;
      // `why` is filled in only here and in the default case. When the reader gave no reason a
      // general one stands in, so that the caller has a text to show.
      if (why) *why = status.ok() ? platform::FileStatus::SystemError(ENOENT, jpegPath) : status;
      break;
    default:
      said = OrientationResult::NotWritten;
      if (why) *why = status.ok() ? platform::FileStatus::SystemError(EIO, jpegPath) : status;
      break;
  }
  return 0;
}

// Outcomes that are about the Exif data have a sentence of their own. The two that come from file
// access use the reason in `why`, or a general sentence when there is none; Written gives an empty
// text.
std::string OrientationResultText(OrientationResult result, const std::string& jpegPath,
                                  const platform::FileStatus& why) {
  const std::string name = "« " + jpegPath + " »";
  switch (result) {
    case OrientationResult::Written: return {};
    case OrientationResult::NoExif: return name + " n'a pas d'informations Exif : le fichier n'a pas été modifié.";
    case OrientationResult::NoOrientationTag:
      return name + " : ses informations Exif n'ont pas d'indicateur d'orientation ; le fichier n'a pas été modifié.";
    case OrientationResult::Unwritable:
      return name + " : son indicateur d'orientation ne peut pas être écrit ; le fichier n'a pas été modifié.";
    case OrientationResult::CannotOpen:
    case OrientationResult::NotWritten: break;
  }
  if (!why.ok()) return why.Text();
  return name + " : le fichier n'a pas été modifié.";
}

}  // namespace lentiva
