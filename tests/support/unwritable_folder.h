// A folder nobody may change for the length of a test: mode 0555, and for
// root (whom modes do not stop) the file system's immutable flag as well.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/process.h"

namespace lentiva::test {

class UnwritableFolder {
 public:
  explicit UnwritableFolder(std::string path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0555);
    if (::geteuid() == 0) immutable_ = platform::RunProgram({"chattr", "+i", path_}) == 0;
    ok_ = ::geteuid() != 0 || immutable_;
  }
  ~UnwritableFolder() {
    if (immutable_) platform::RunProgram({"chattr", "-i", path_});
    ::chmod(path_.c_str(), 0755);
  }
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  // False when the folder could not be made unwritable here (root on a file
  // system without the flag): the caller skips.
  bool ok() const { return ok_; }

 private:
  std::string path_;
  bool immutable_ = false, ok_ = false;
};

}  // namespace lentiva::test
