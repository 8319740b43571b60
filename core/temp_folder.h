// This run's temporary folder: "lva_tmp" followed by the rotating counter
// `TmpFolderNum` (1, 2, 3, 4, 5, 0 across starts), inside the private per-user
// base, so that a run never works in the folder of the run just before it.
#pragma once

#include <functional>
#include <string>

namespace lentiva {

// At start-up: reads `TmpFolderNum`, adds 1, turns a result below 0 or above 5
// into 0, writes it back and returns the folder name ("lva_tmp" + number).
std::string AdvanceTempFolderNumber();
// The same, with the write-back of the counter left to the caller: `writeBack`
// gets it, to be run once on any thread (the start runs it beside itself).
std::string AdvanceTempFolderNumber(std::function<void()>& writeBack);

// Writes the folder's full path, ending with "/", into `path` and creates the
// folder. Returns 1 when it was made, 0 when it already existed. When no safe
// private base exists the path is empty and the result is 0: the caller must
// not go on with the feature.
int CreateTempFolder(std::string& path);

// Deletes this run's folder with everything in it, never following links.
void RemoveTempFolder();

}  // namespace lentiva
