// The conversion of a folder or a selection of pairs, and the edit chain of
// a series (other multi-image jobs). The entries are scheduled first (a pure
// function: pairs, right partners, output names); then N compute threads
// load, correct, compose and encode entries ahead into temporary files in
// the output folder, while the runner's thread, as the sequencer, does in
// list order everything the user and the disk see: log lines, questions and
// boxes, the stop test, the MPO join and each output's rename.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/batch_runner.h"

namespace lentiva {

struct ConvertEntry {
  int index = 0;          // list entry (the log counts from 1)
  std::string leftPath;
  std::string rightPath;  // separate files and DAS: the partner, "" when there is none
  bool separateFiles = false;
  std::string out1, out2;  // targets; for MPO the final name is mpoName
  std::string mpoName;
  std::string caption;  // the path box 2618 names
  // A slide-show list entry: its type (1-4 one stereo file, 11 two files),
  // its offsets for the common area and the position switch, which stays on
  // from the first entry with offsets.
  int listType = 0;
  int offsetX = 0, offsetY = 0;
  bool positionOn = false;
  // The entry's comment: when not empty it takes the place of the loaded
  // file's own, and the PNG and GIF outputs carry it.
  std::string comment;
};

// The right folder's list: the non-empty known image files, at most 5,000, sorted without regard to case.
std::vector<std::string> ListRightFolder(const std::string& folder);

// The entries a job converts, in order. `isFile` tells whether a path names
// an existing regular file (the same-name and swapped-name partners).
std::vector<ConvertEntry> ScheduleConvertEntries(const BatchJob& job, const std::vector<std::string>& rightFolderList,
                                                 const std::function<bool(const std::string&)>& isFile);
struct SlideShowEntry;
// The entries of a slide-show list job, in list order; entries that cannot
// be read are left out. `readEntry` reads entry k of the list; when `stopped`
// says so, scheduling ends with no entries.
std::vector<ConvertEntry> ScheduleListEntries(const BatchJob& job,
                                              const std::function<bool(int, SlideShowEntry&)>& readEntry,
                                              const std::function<bool()>& stopped = {});
// The output target(s) of one entry's base name.
void SetOutputNames(ConvertEntry& e, const BatchOptions& o, const std::string& baseName);

// The conversion worker with `threads` compute threads (0: the worker pool's
// size; cosima and the outside keypoint tools always use one).
void RunConvertWorker(const BatchJob& job, BatchWorkerContext& context, int threads = 0);
// The conversion of the entries of a slide-show list.
void RunListConvertWorker(const BatchJob& job, BatchWorkerContext& context, int threads = 0);
// The edit chain of a series, each image paired with the first.
void RunOtherJobsWorker(const BatchJob& job, BatchWorkerContext& context, int threads = 0);

}  // namespace lentiva
