// The series jobs on single photographs: automatic rotation (each image
// aligned to its neighbour, the rotations, sizes and perspectives summed
// along the chain from the middle image, or spread between the kept first
// and last image) and the X/Y adjustment with crop (each image moved so that
// its marked point falls on the first image's, then cropped).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "batch/batch_runner.h"
#include "core/packed_dib.h"
#include "stereo/alignment_values.h"

namespace lentiva {

// One run of the automatic alignment of `image` (the file at `path`)
// against `reference`.
struct SeriesAlignRequest {
  std::string path;
  const PackedDib* reference = nullptr;
  const PackedDib* image = nullptr;
  int autoAlignMode = 1;  // 1 for the first attempt, looser after
};

struct SeriesHooks {
  // Writes the values found into `values` (which holds zeros for the ten
  // values it finds) and returns the number of matched points. Empty: the
  // program's automatic alignment.
  std::function<int(const SeriesAlignRequest&, AlignmentValues& values)> align;
  // Hears the batch values each written image is corrected with.
  std::function<void(int image, const BatchAlignmentValues&)> corrected;
};

// The middle-reference order: step k corrects `image` aligned to
// `reference`; the middle image (n / 2) is its own reference and is not aligned.
struct AutoRotateStep {
  int image = 0, reference = 0;
};
std::vector<AutoRotateStep> AutoRotateSteps(int count);

// The ten values of the averaging records: sizes, rotations, vertical and
// horizontal perspectives of each eye, offset x and y.
using AutoRotateRecord = std::array<int, 10>;
// What image k of `count` is corrected with: record k less the last record's
// share k / (count - 1), truncated toward zero; nothing is spread over fewer
// than two images.
AutoRotateRecord SpreadDrift(const std::vector<AutoRotateRecord>& records, int k);

// The automatic rotation job: the averaging worker when the job's
// autoRotateKeepLast is 1, else the middle-reference one.
void RunAutoRotateWorker(const BatchJob& job, BatchWorkerContext& context, const SeriesHooks& hooks = {});
// The X/Y adjustment and crop job with the job's points and crop rectangle.
void RunAdjustXYCropWorker(const BatchJob& job, BatchWorkerContext& context);

// The shift of entry u: (x(u) - x(0), y(0) - y(u)), each only where both
// coordinates are at least 1.
struct SeriesShift {
  int dx = 0, dy = 0;
};
SeriesShift AdjustShiftOf(const std::vector<std::array<int, 2>>& points, int u);

}  // namespace lentiva
