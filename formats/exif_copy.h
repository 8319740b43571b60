// Moving Exif blocks between files: copying the Exif of a source file (or of
// a DAS container's source file) into a newly saved JPEG, the ".exf" side
// files (export, backup, removal with backup, import), and writing a new
// orientation into a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/status.h"
#include "formats/das_file.h"
#include "formats/exif_templates.h"
#include "platform/file_door.h"

namespace lentiva {

// The side file of an image: the path cut at the last dot of its file name,
// with ".exf" appended (the whole path + ".exf" when the name has no dot).
std::string ExfPathFor(const std::string& jpegPath);

// What the Exif copy reads besides the files.
struct ExifCopyParams {
  int nRethum = 0;               // 1: the copied thumbnail is kept as it was
  ExifTemplateParams templates{};  // for the program's own template
  // Asked before a DAS source's original replaces a file of that name (none:
  // nothing is replaced).
  ConfirmReplace confirmReplace;
};

// Gives the destination the Exif block of the source (no source, or a source
// without usable Exif: the program's own template). Unless nRethum is 1 the
// copied thumbnail is made anew from the destination's picture (its messages,
// and the warnings of the file's rewrite, go to the templates' unowned sink as
// they arise). Ok (code 1) when the destination got Exif, failed (code 0)
// when nothing could be copied.
Status CopyExifFromFile(const ExifCopyParams& params, const std::string& destination, const std::string& source,
                        int useRightImage);

// CopyExifFromFile's block(s) made before the picture is encoded, for the
// encoder to write (JpegEncodeParams::leadingSegments), so that the output is
// written once: `reduced` is the picture's ReduceDibAsJpegThumbnail copy and
// width x height its size; the template's date is now. The same results as
// CopyExifFromFile (with `caption`, the output's path, in the messages); on
// a failure `segments` is empty and the picture goes without Exif.
// With forMpoEye, the block of an eye of a multi-picture file made from its
// own file (WriteMpoFile): its thumbnail then made again as
// RegenerateExifThumbnailForMpo makes it, the copied one too.
Status MakeExifForOutput(const ExifCopyParams& params, const std::string& source, int useRightImage,
                         const PackedDib* reduced, int width, int height, const std::string& caption,
                         std::vector<uint8_t>& segments, bool forMpoEye = false);
// The reduced copy MakeExifForOutput takes, of a 24-bit picture about to be
// encoded as `grey` or colour (null when it cannot be made).
DibPtr ExifThumbnailSourceOf(const PackedDib* picture, bool grey);

// Where a command puts a picture's Exif side file, and what may stand there:
// a side file is a file the user keeps, so one that stands there is replaced
// only after the user was asked and agreed (Agreed).
struct ExfTarget {
  std::string path;
  platform::Existing existing = platform::Existing::Refuse;
};

// For each picture of one command, the index of the first picture of the list
// whose side file is the same file as its own (under any spelling or link),
// its own index when none before it: x.jpg and x.jps share x.exf, which only
// the first may have.
std::vector<size_t> ExfOwners(const std::vector<std::string>& jpegPaths);

// The first Exif APP1 segment of the JPEG file (marker through last byte);
// empty when it has none or its header cannot be read.
std::vector<uint8_t> ReadExifApp1(const std::string& jpegPath);
// Every Exif APP1 segment of the file's header, one after the other: what a
// side file holds, and what a removal removes.
std::vector<uint8_t> ReadExifApp1Blocks(const std::string& jpegPath);

// Writes the JPEG's Exif blocks (every one it has) to its side file. Ok (code 1) when written;
// failed (code 0) without Exif, or with a message (the side file as caption)
// when the side file cannot be written.
Status ExportExifToExf(const std::string& jpegPath, const ExfTarget& exf);
Status BackupExifToExf(const std::string& jpegPath, const ExfTarget& exf);
// Drops every Exif block, keeping every other segment (and a multi-picture
// file's MP index true). A symbolic link is refused in the door's words
// (platform::Refusal::Link), before any backup is written. With a backup, the side
// file and the picture land as one set, the side file first, so that the
// picture keeps its Exif unless the backup is there: a backup that cannot be
// written fails the removal with a message (the side file as caption). Ok
// (code 1) when dropped. The rewrite's warnings go to `unowned` as they
// arise, to be shown without an owner.
Status RemoveExif(const std::string& jpegPath, const ExfTarget* backup, StatusSink& unowned);
// Puts the ".exf" file's Exif blocks into a JPEG without Exif (first after its
// SOI, an MPO's index kept true): ok, or failed with
// 2704 (the side file as caption) when the side file cannot be read. The
// rewrite's warnings go to `unowned` as they arise.
Status ImportExifFromExf(const std::string& jpegPath, StatusSink& unowned);
// What became of an orientation write.
enum class OrientationResult : int {
  Written,           // the orientation tag holds the new value
  NoExif,            // the file has no Exif block (or is no JPEG)
  NoOrientationTag,  // its Exif has no orientation tag
  Unwritable,        // its orientation tag holds no single value that can be changed
  CannotOpen,        // the file cannot be read (`why` says why)
  NotWritten,        // the file could not be rewritten (`why`: a symbolic link, no permission, a full disk)
};
// Menu index 0..7 selects the orientation 1, 6, 3, 8, 2, 7, 4, 5, written in
// place. 1 when the tag was written (with or without an Exif thumbnail), else
// 0; `outcome` and `why` (each may be null) say what became of the file.
int SetExifOrientation(const std::string& jpegPath, int menuIndex, OrientationResult* outcome = nullptr,
                       platform::FileStatus* why = nullptr);
// The text that tells an unchanged picture's cause ("" for Written).
std::string OrientationResultText(OrientationResult result, const std::string& jpegPath,
                                  const platform::FileStatus& why);

}  // namespace lentiva
