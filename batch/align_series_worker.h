// A series of images (the frames of a sliding camera, say) brought into the
// position of its first image. Pass 1 matches every image against the first
// and records the points tracked through the series; between the passes each
// image gets a position and the rectangle every shifted image covers is
// found; pass 2 shifts, crops, edits and writes each image, the first last,
// and writes the table of points beside the first image's output.
#pragma once

#include <vector>

#include "batch/batch_runner.h"
#include "core/warp_map.h"

namespace lentiva {

// Where each image of the series goes: its horizontal and vertical position,
// the rectangle all shifted images cover, and the number of points found in
// every image.
struct SeriesPlacement {
  std::vector<int> x, y;
  WarpRect common;
  int tracked = 0;
};

// The step between the passes on a table of P point rows and `rowWidth`
// columns (2N + 4) followed by the summary rows; row P + 3 is filled in.
// Images not `usable` (refused in pass 1) count for no rectangle. The
// rectangle starts as the first image's size.
SeriesPlacement PlaceSeries(std::vector<double>& table, int P, int rowWidth, int N, int firstWidth, int firstHeight,
                            const std::vector<char>& usable);

// Folder + prefix + the name without its ending, with the ending of the
// output type (this job writes no MPO or DAS).
std::string SeriesOutputName(const BatchOptions& options, const std::string& name);

// The worker of the job; everything runs on the job's thread, since the
// aligner keeps the series table in that thread's state.
void RunAlignToFirstWorker(const BatchJob& job, BatchWorkerContext& context);

}  // namespace lentiva
