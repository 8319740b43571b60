// Unique scratch file names and whole-file reads.
#include "formats/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "core/temp_folder.h"
#include "formats/open_refusal.h"
#include "platform/file_door.h"

namespace lentiva {

std::string UniqueTempFilePath(const std::string& name) {
  static std::atomic<unsigned> counter{0};
  std::string folder;
  CreateTempFolder(folder);
  if (folder.empty()) return {};
  const size_t dot = name.rfind('.');
  std::string tag(1, '-');
  tag += std::to_string(getpid());
  tag += '-';
  tag += std::to_string(++counter);
  std::string path = folder;
  path.append(name, 0, dot);
  path += tag;
  if (dot != std::string::npos) path.append(name, dot);
  return path;
}

void RemoveTempFile(const std::string& path) {
  // Only ever a scratch file of this run's private folder; one left behind
  // goes with that folder when the program ends.
  if (!path.empty()) (void)platform::RemoveOwnFile(path);
}

namespace {

// The file's first `limit` bytes, when it is a plain file of at most
// `maxSize` bytes starting with `signature` (checked before the rest is read).
bool ReadChecked(const std::string& path, std::string_view signature, uint64_t limit, uint64_t maxSize,
                 std::string& bytes) {
  bytes.clear();
  std::FILE* f = OpenPictureForReading(path);
  if (!f) return false;
  struct stat st {};
  bool ok = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && uint64_t(st.st_size) <= maxSize;
  const uint64_t wanted = ok ? std::min<uint64_t>(limit, uint64_t(st.st_size)) : 0;
  if (ok && !signature.empty()) {
    std::string start(signature.size(), '\0');
    ok = std::fread(start.data(), 1, start.size(), f) == start.size() && start == signature &&
         std::fseek(f, 0, SEEK_SET) == 0;
  }
  if (ok) {
    try {
      bytes.resize(size_t(wanted));
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  // A file that shrank meanwhile gives what it still has.
  if (ok) bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  ok = ok && !std::ferror(f);
  std::fclose(f);
  if (!ok) std::string().swap(bytes);
  return ok;
}

}  // namespace

bool ReadFileStart(const std::string& path, uint64_t limit, std::string& bytes) {
  return ReadChecked(path, {}, limit, UINT64_MAX, bytes);
}

bool ReadWholeFile(const std::string& path, std::string& bytes) {
  return ReadChecked(path, {}, UINT64_MAX, UINT64_MAX, bytes);
}

bool ReadSignedFile(const std::string& path, std::string_view signature, uint64_t maxSize, std::string& bytes) {
  return ReadChecked(path, signature, UINT64_MAX, maxSize, bytes);
}

}  // namespace lentiva
