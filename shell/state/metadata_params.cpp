#include "shell/state/metadata_params.h"

namespace lentiva {

ExifTemplateParams ExifTemplateParamsOf(const ShellState& s) {
  return {s.nMpotype, s.n3Dtime, s.mpoExifDateTime, jpegSampling()};
}

ExifCopyParams ExifCopyParamsOf(const ShellState& s) { return {s.nRethum, ExifTemplateParamsOf(s)}; }

ExiftoolParams ExiftoolParamsOf(const ShellState& s) { return {s.Exiftool, s.nExifToolBackup}; }

}  // namespace lentiva
