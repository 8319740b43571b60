// Batch settings files (".mcv", exchanged with the Windows program) and the
// job file of a split run ("multi.2nd"): INI files with the one section
// "Data", keys in a fixed order, conditional groups written and read only
// when their switch says so, keys this save skips kept as they were.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "platform/file_door.h"

namespace lentiva {

// The list part of "multi.2nd".
struct MultiLotList {
  std::string processFolder;  // szProcessFolder: the files' folder, or the list's path (nIAll 2)
  int nIAll = 0;
  std::vector<std::string> files;
};

inline constexpr int kMaxBatchFiles = 5000;

// Writes the options into the file in one atomic save (the file's other keys
// and lines stay). The door's status: why the file could not be written.
platform::FileStatus SaveBatchSettings(const std::string& path, const BatchOptions& options);
// Reads the file into the options when its MultiConvFile is 1; false (and
// nothing changed) otherwise. ValueAlignOn is cleared when AutoAlignment is on.
bool LoadBatchSettings(const std::string& path, BatchOptions& options);

// The settings followed by the list; the door's status, as for SaveBatchSettings.
platform::FileStatus SaveMultiLotFile(const std::string& path, const BatchOptions& options, const MultiLotList& list);
// The list of a job file: nProcess limited to 0..5000, each name reduced to
// its final component. False when the file could not be read.
bool LoadMultiLotList(const std::string& path, MultiLotList& list);

// The texts of a file as stored: UTF-8 as it is, anything else taken as CP-1252.
std::string FileTextToUtf8(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);

}  // namespace lentiva
