// The metadata, container and list operations' parameters as the window's
// state holds them, and the shell's side of their messages and questions.
#pragma once

#include "formats/das_file.h"
#include "formats/exif_copy.h"
#include "formats/exif_templates.h"
#include "formats/exiftool_runner.h"
#include "formats/file_lists.h"
#include "formats/mpo_file.h"
#include "formats/slide_show_list.h"
#include "shell/state/shell_state.h"
#include "shell/state/status_boxes.h"

namespace lentiva {

// The template values, with the calling thread's JPEG sampling (a batch
// thread encodes with its own), reading and encoding reporting to `progress`,
// the file rewrites' warnings shown at once without an owner.
ExifTemplateParams ExifTemplateParamsOf(const ShellState& s, ProgressStop& progress);
// Also asks before a DAS source's original replaces a file, owned by the main window.
ExifCopyParams ExifCopyParamsOf(const ShellState& s, ProgressStop& progress);
// The same without the MPO clock, which an Exif copy never dates by: a batch
// compute thread saves with these while the job's thread steps the clock.
ExifCopyParams ExifCopyParamsWithoutClockOf(const ShellState& s, ProgressStop& progress);
ExiftoolParams ExiftoolParamsOf(const ShellState& s);

// Writing an MPO from eye files: the batch's recompress flag, the encoder's
// and the eye templates' parameters (the templates reporting to `progress`),
// from the window's state or for a batch thread.
MpoWriteParams MpoWriteParamsOf(ShellState& state, ProgressStop& progress);
MpoWriteParams ThreadMpoWriteParams(ProgressStop& progress);

// Keeps a folder list's position as the window's (its title shows it).
void SetImageListPosition(ShellState& s, ImageListPosition position);

// The question 2512 ("replace?", the file as caption, OK or Cancel) owned by `owner`.
ConfirmReplace ConfirmReplaceBox(platform::WindowRef owner);

// Shows the status's messages with `owner` and hands the status on, so that
// the caller reads its result where it used to read the return value.
Status ShowMetadataStatus(platform::WindowRef owner, Status status);

}  // namespace lentiva
