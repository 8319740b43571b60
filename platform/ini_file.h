// Parameter files in the Windows private-profile (INI) format, read and written
// the way Windows does it, so that files are exchanged with the Windows program:
// section and key names compare without case, blanks around names and values
// and one pair of enclosing quotes are trimmed, LF and CRLF are read, CRLF is
// written, every other line, key and section is kept as it was.
#pragma once

#include <optional>
#include <string>
#include <cstdint>
#include <vector>

#include "platform/file_door.h"

namespace lentiva::platform {

// A settings or alignment value file is a few kilobytes: a larger one is not read.
inline constexpr uint64_t kMaxIniFileBytes = uint64_t(16) << 20;

class IniFile {
 public:
  // Reads the file; a missing or unreadable file, or one over kMaxIniFileBytes,
  // gives an empty document and false.
  bool Load(const std::string& path);
  // Writes the document to a temporary file beside `path` and renames it over
  // `path` only when every byte was written; the old file survives any failure.
  // The door's status: why the file could not be written.
  FileStatus Save(const std::string& path) const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Replaces the key's value, or adds the key at the end of its section, or
  // adds the section at the end of the file.
  void Set(const std::string& section, const std::string& key, const std::string& value);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// One value of one file, as GetPrivateProfileString and WritePrivateProfileString
// (with the door's status: a file there that cannot be read is not replaced).
std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key,
                              const std::string& defaultText);
FileStatus WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value);

// Writes `bytes` to `path` through a temporary file in the same folder, renamed
// over `path` only when every write, the flush and the close succeeded; the
// door's status says why it was not.
FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace lentiva::platform
