// The metadata, container and list operations' parameters as the window's
// state holds them, and the shell's side of their messages and questions.
#pragma once

#include "core/program_state.h"
#include "formats/exif_copy.h"
#include "formats/exif_templates.h"
#include "formats/exiftool_runner.h"

namespace lentiva {

// The template values, with the calling thread's JPEG sampling (a batch
// thread encodes with its own).
ExifTemplateParams ExifTemplateParamsOf(const ShellState& s);
ExifCopyParams ExifCopyParamsOf(const ShellState& s);
ExiftoolParams ExiftoolParamsOf(const ShellState& s);

}  // namespace lentiva
