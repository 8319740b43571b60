/*
 * Builds the parameters for Exif, ExifTool and MPO work out of the window's state, the larger sets
 * from the smaller ones, and shows the resulting questions and messages.
 */
#include "shell/state/metadata_params.h"

#include "platform/message_box.h"
#include "shell/state/codec_params.h"
#include "shell/state/run_flags.h"

namespace lentiva {

ExifTemplateParams ExifTemplateParamsOf(const ShellState& s, ProgressStop& progress) {
  return {s.nMpotype, s.n3Dtime, s.mpoExifDateTime, ThreadJpegSampling(), &progress, &UnownedBoxes()};
}

ExifCopyParams ExifCopyParamsOf(const ShellState& s, ProgressStop& progress) {
  return {s.nRethum, ExifTemplateParamsOf(s, progress), ConfirmReplaceBox(s.mainWindow)};
}

ExifCopyParams ExifCopyParamsWithoutClockOf(const ShellState& s, ProgressStop& progress) {
  // The empty braces stand in the clock's place, so mpoExifDateTime is not read while another
  // thread may be changing it.
  return {s.nRethum, {s.nMpotype, s.n3Dtime, {}, ThreadJpegSampling(), &progress, &UnownedBoxes()},
          ConfirmReplaceBox(s.mainWindow)};
}

ExiftoolParams ExiftoolParamsOf(const ShellState& s) { return {s.Exiftool, s.nExifToolBackup}; }

MpoWriteParams MpoWriteParamsOf(ShellState& state, ProgressStop& progress) {
  // The encoder gets the window's sampling but the templates get the calling thread's; the two
  // differ inside a ThreadSamplingScope.
  return {runFlags().mpoRecompress, JpegEncodeParamsOf(state), ExifTemplateParamsOf(state, progress)};
}

MpoWriteParams ThreadMpoWriteParams(ProgressStop& progress) {
  return {runFlags().mpoRecompress, ThreadJpegEncodeParams(), ExifTemplateParamsOf(shell(), progress)};
}

void SetImageListPosition(ShellState& s, ImageListPosition position) {
  s.imageListCount = position.count;
  s.imageListIndex = position.index;
}

ConfirmReplace ConfirmReplaceBox(platform::WindowRef owner) {
  // The owner is captured by value, because the question is asked after this function has
  // returned.
  return [owner](const std::string& target) {
    const StatusMessage question{2512, {}, 0, target, platform::MB_OKCANCEL | platform::MB_ICONQUESTION};
    // Any answer but OK counts as a refusal.
    return ShowMessage(owner, question) == platform::IDOK;
  };
}

Status ShowMetadataStatus(platform::WindowRef owner, Status status) {
  ShowStatus(owner, status);
  return status;
}

}  // namespace lentiva
