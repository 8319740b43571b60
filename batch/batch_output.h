// The output of the batch chain: the presentation of the output format
// composed from the corrected pair, its borders, the 960 x 640 layout, and
// the save by file type of one image (the series jobs use it alone).
#pragma once

#include <string>
#include <vector>

#include "batch/batch_chain.h"
#include "core/status.h"
#include "formats/exif_copy.h"
#include "formats/save_by_type.h"

namespace lentiva {

// The display mode composed for each of the 28 output formats (format 1,
// separate files, composes side by side and cuts out each eye).
int ComposedModeOfOutputType(int outputFileType);
// The border of a composed mode: 0 side by side, 1 above/below, 2 single, 3 the triple border.
int BorderKindOfMode(int mode, bool separateFiles);

// Shared settings the output reads, taken once when the job starts.
struct BatchOutputSettings {
  int nMpotype = 0, n3dsresize = 0;
  // The Exif copy's (without the MPO clock): its progress and sampling are
  // each save's own (ExifCopyParamsFor).
  ExifCopyParams exif;
};
BatchOutputSettings CaptureOutputSettings();
// The Exif copy of a save on the calling thread, reporting to `progress`:
// the job's copy, or the window's when null (on the job's own thread).
ExifCopyParams ExifCopyParamsFor(const ExifCopyParams* copy, ProgressStop& progress);

// What the save of one eye or image is given.
struct ImageSaveRequest {
  std::string path;        // where the bytes go (a temporary file of the target)
  std::string exifSource;  // the source whose Exif a JPEG gets, "" none
  int exifUseRight = 0;
  bool jpegFullChroma = false;
  bool fitFor3ds = false;  // MPO for the handheld: 640 x 480 first
  int n3dswaku = 0;        // and the frame of that fitting
  ProgressStop* progress = &NoProgress();  // where the write shows its progress
  // The job's copies its compute threads save with; null on the job's own
  // thread, which reads the window's.
  const ExifCopyParams* exif = nullptr;
  const BatchWindowCopies* window = nullptr;
  // Where the border and the writer put their messages, for the job to say,
  // naming `shown` (the output) in place of `path`; null shows them at once
  // without an owner.
  StatusSink* said = nullptr;
  std::string shown;
};
// Borders are added and colours reduced as the type needs, then written; false on a failed write.
bool SaveBatchImage(DibPtr image, const BatchOptions& o, int borderKind, const ImageSaveRequest& request);

// The composed output (whole = -1, left half 0, right half 1 for separate
// files), with its borders and the 960 x 640 layout of format 27; null when
// the pair cannot be composed.
DibPtr ComposeBatchOutput(const BatchPair& p, const BatchOptions& o, int half);

// The outcome of composing and saving one pair into write1 (and write2 for
// separate files and MPO eyes).
enum class BatchSaveResult { Written, Failed };
struct BatchSaveFailure {
  std::string caption;  // the output path the message names
  // What the writers said (why the save failed, or a warning of one that
  // worked), naming the outputs rather than their temporary files: the job
  // logs it, so that no box comes from the entry's computation.
  std::vector<StatusMessage> said;
};
// A message of a batch save as a line of the job's log.
std::string BatchMessageLine(const StatusMessage& message);
BatchSaveResult ComposeAndSave(const BatchPair& p, const BatchOptions& o, const BatchOutputSettings& shared,
                               const std::string& write1, const std::string& write2, const std::string& shown1,
                               const std::string& shown2, BatchSaveFailure& failure);

}  // namespace lentiva
