// Replacing a file without ever losing it: the new content goes to a uniquely
// named temporary file in the target's folder and is renamed over the target
// only when every write, the flush and the close succeeded. An abandoned or
// failed writer removes its temporary file and leaves the target untouched.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace lentiva::platform {

class SafeFileWriter {
 public:
  explicit SafeFileWriter(std::string targetPath);
  ~SafeFileWriter();
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  // Creates the temporary file. False when the folder cannot take it.
  bool Open();
  // Creates the temporary file for another program to write (TempPath());
  // Commit then syncs and renames whatever that program left there.
  bool OpenForChild();
  // Appends bytes; false (and the writer stays failed) on a short write.
  bool Write(const void* data, size_t size);
  // The open stream, for codecs that write through stdio; null before Open.
  std::FILE* Stream() { return file_; }
  // Marks the content as bad, so that Commit fails (for codec errors).
  void Fail() { failed_ = true; }
  // Flushes, syncs and closes, then renames over the target. False on any failure,
  // and the target is then as it was.
  bool Commit();

  const std::string& TargetPath() const { return target_; }
  const std::string& TempPath() const { return temp_; }

 private:
  void Discard();

  std::string target_;
  std::string temp_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool adopted_ = false;
};

}  // namespace lentiva::platform
