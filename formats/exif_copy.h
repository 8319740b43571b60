// Moving Exif blocks between files: copying the Exif of a source file (or of
// a DAS container's source file) into a newly saved JPEG, the ".exf" side
// files (export, backup, removal with backup, import), and writing a new
// orientation into a file.
#pragma once

#include <string>

#include "core/status.h"
#include "formats/das_file.h"
#include "formats/exif_templates.h"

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

// Gives the destination the first APP1 of the source (no source, or a source
// without usable Exif: the program's own template). Unless nRethum is 1 the
// copied thumbnail is made anew from the destination's picture (its messages,
// and the warnings of the file's rewrite, go to the templates' unowned sink as
// they arise). Ok (code 1) when the destination got Exif, failed (code 0)
// when nothing could be copied.
Status CopyExifFromFile(const ExifCopyParams& params, const std::string& destination, const std::string& source,
                        int useRightImage);

// Write the JPEG's first APP1 to its ".exf" file. 1 only when it was written.
int ExportExifToExf(const std::string& jpegPath);
int BackupExifToExf(const std::string& jpegPath);
// Drops the APP1 segments; with backup 1 only after they were saved to the
// ".exf" file. 1 when dropped. The rewrite's warnings go to `unowned` as
// they arise, to be shown without an owner.
int RemoveExif(const std::string& jpegPath, int backup, StatusSink& unowned);
// Puts the ".exf" file's APP1 into a JPEG without Exif: ok, or failed with
// 2704 (the side file as caption) when the side file cannot be read. The
// rewrite's warnings go to `unowned` as they arise.
Status ImportExifFromExf(const std::string& jpegPath, StatusSink& unowned);
// Menu index 0..7 selects the orientation 1, 6, 3, 8, 2, 7, 4, 5, written in
// place. 1 when written into a file with an Exif thumbnail.
int SetExifOrientation(const std::string& jpegPath, int menuIndex);

}  // namespace lentiva
