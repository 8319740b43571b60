#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

namespace lentiva::platform {
namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

SafeFileWriter::SafeFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Open() {
  if (file_ || target_.empty()) return false;
  std::string pattern = FolderOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return false;
  temp_ = name.data();
  struct stat st {};
  // A replaced file keeps its permissions; a new one gets the usual ones.
  fchmod(fd, stat(target_.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode());
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  failed_ = false;
  return true;
}

bool SafeFileWriter::OpenForChild() {
  if (!Open()) return false;
  std::fclose(file_);
  file_ = nullptr;
  adopted_ = true;
  return true;
}

bool SafeFileWriter::Write(const void* data, size_t size) {
  if (!file_ || failed_) return false;
  if (size && std::fwrite(data, 1, size, file_) != size) failed_ = true;
  return !failed_;
}

bool SafeFileWriter::Commit() {
  if (!file_ && adopted_ && !temp_.empty()) {
    adopted_ = false;
    int fd = open(temp_.c_str(), O_RDONLY);
    bool ok = !failed_ && fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (ok && std::rename(temp_.c_str(), target_.c_str()) == 0) {
      temp_.clear();
      return true;
    }
    Discard();
    return false;
  }
  if (!file_) return false;
  bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) && fsync(fileno(file_)) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (ok) ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
  if (ok) {
    temp_.clear();
    return true;
  }
  Discard();
  return false;
}

void SafeFileWriter::Discard() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace lentiva::platform
