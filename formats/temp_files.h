// Names for the scratch files of the container code in this run's temporary
// folder, unique per call so that the batch worker and the user interface
// never write the same file.
#pragma once

#include <string>

namespace lentiva {

// This run's temporary folder + `name` with a unique tag before its
// extension ("TMPL.JPG" -> "TMPL-12-3.JPG"); empty when there is no safe
// temporary folder.
std::string UniqueTempFilePath(const std::string& name);

// Removes the file when the path is not empty.
void RemoveTempFile(const std::string& path);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace lentiva
