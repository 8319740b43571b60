// This run's temporary folder: "lva_tmp" followed by the rotating counter
// `TmpFolderNum` (1, 2, 3, 4, 5, 0 across starts), inside the private per-user
// base, so that a run never works in the folder of the run just before it.
// A run holds its folder for its whole life (a lock on a file inside it): a
// folder another live run holds is never taken, emptied or removed.
#pragma once

#include <string>

namespace lentiva {

// At start-up: reads `TmpFolderNum`, adds 1, turns a result below 0 or above 5
// into 0, and takes that folder, or the next one of the rotation that no other
// live run holds; writes the number taken back at once, makes the folder name
// ("lva_tmp" + number) the run's and returns it. A folder that no live run
// holds is emptied as it is taken.
std::string AdvanceTempFolderNumber();

// The run's folder name: set once at start-up, before other threads start
// (and by tests and benchmarks); empty until then.
void SetRunTempFolderName(const std::string& name);
std::string RunTempFolderName();

// Writes the full path of the run's folder, ending with "/", into `path` and
// creates the folder (and holds it for the run). Returns 1 when it was made
// now, 0 when this run had it already. When no safe private base exists, no
// run name is set, or another live run holds that folder, the path is empty
// and the result is 0: the caller must not go on with the feature.
int CreateTempFolder(std::string& path);

// Deletes this run's folder with everything in it, never following links,
// and lets it go; a folder this run does not hold is left alone.
void RemoveTempFolder();

}  // namespace lentiva
