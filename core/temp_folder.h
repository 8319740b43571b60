// This run's temporary folder: "lva_tmp" followed by the rotating counter
// `TmpFolderNum` (1, 2, 3, 4, 5, 0 across starts), inside the private per-user
// base, so that a run never works in the folder of the run just before it.
#pragma once

#include <functional>
#include <string>

namespace lentiva {

// At start-up: reads `TmpFolderNum`, adds 1, turns a result below 0 or above 5
// into 0, writes it back, makes the folder name ("lva_tmp" + number) the
// run's and returns it.
std::string AdvanceTempFolderNumber();
// The same, with the write-back of the counter left to the caller: `writeBack`
// gets it, to be run once on any thread (the start runs it beside itself).
std::string AdvanceTempFolderNumber(std::function<void()>& writeBack);

// The run's folder name: set once at start-up, before other threads start
// (and by tests and benchmarks); empty until then.
void SetRunTempFolderName(const std::string& name);
std::string RunTempFolderName();

// Writes the full path of the run's folder, ending with "/", into `path` and
// creates the folder. Returns 1 when it was made, 0 when it already existed.
// When no safe private base exists (or no run name is set) the path is empty
// and the result is 0: the caller must not go on with the feature.
int CreateTempFolder(std::string& path);

// Deletes this run's folder with everything in it, never following links.
void RemoveTempFolder();

}  // namespace lentiva
