// Unique scratch file names and whole-file reads.
#include "formats/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "core/temp_folder.h"

namespace lentiva {

std::string UniqueTempFilePath(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::string folder;
  CreateTempFolder(folder);
  if (folder.empty()) return {};
  const size_t dot = name.rfind('.');
  const std::string tag = "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  if (dot == std::string::npos) return folder + name + tag;
  return folder + name.substr(0, dot) + tag + name.substr(dot);
}

void RemoveTempFile(const std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes.clear();
  char piece[32768];
  size_t got;
  while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) bytes.append(piece, got);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace lentiva
