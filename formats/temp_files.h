// Names for the scratch files of the container code in this run's temporary
// folder, unique per call so that the batch worker and the user interface
// never write the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lentiva {

// This run's temporary folder + `name` with a unique tag before its
// extension ("TMPL.JPG" -> "TMPL-12-3.JPG"); empty when there is no safe
// temporary folder.
std::string UniqueTempFilePath(const std::string& name);

// Removes the file when the path is not empty.
void RemoveTempFile(const std::string& path);

// Reads the file's first `limit` bytes (all of it when shorter); false when
// it cannot be opened or read, is not a plain file, or memory runs out.
bool ReadFileStart(const std::string& path, uint64_t limit, std::string& bytes);

// Reads a whole file; false as for ReadFileStart.
bool ReadWholeFile(const std::string& path, std::string& bytes);

// Reads a whole file that starts with `signature` and holds at most maxSize
// bytes; both are checked before the rest is read. False as for ReadFileStart.
bool ReadSignedFile(const std::string& path, std::string_view signature, uint64_t maxSize, std::string& bytes);

}  // namespace lentiva
