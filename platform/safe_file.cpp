#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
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

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

// A file descriptor for a fresh temporary file beside the target, with the
// permissions the target has (or a new file would get); -1 on failure.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
  const std::string pattern = TemporaryPatternFor(target);
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return -1;
  tempPath = name.data();
  struct stat st {};
  // A replaced file keeps its permissions; a new one gets the usual ones.
  fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode());
  return fd;
}

}  // namespace

mode_t CurrentUmask() {
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
      unsigned value = 0;
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        std::fclose(status);
        return mode_t(value & 0777);
      }
    }
    std::fclose(status);
  }
  // umask() itself cannot be read without setting it, which would race with
  // writers on other threads; without /proc the common mask stands in.
  return 022;
}

std::string TemporaryPatternFor(const std::string& targetPath) {
  const std::string folder = FolderOf(targetPath);
  std::string name = NameOf(targetPath);
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit < 16 || limit > NAME_MAX) limit = NAME_MAX;
  const size_t room = size_t(limit) - 8;  // the leading dot, ".XXXXXX"
  if (name.size() > room) {
    size_t cut = room;
    // Not in the middle of a UTF-8 character.
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return folder + "/." + name + ".XXXXXX";
}

SafeFileWriter::SafeFileWriter(std::string targetPath) : target_(std::move(targetPath)) {}

SafeFileWriter::~SafeFileWriter() { Discard(); }

bool SafeFileWriter::Open() {
  if (file_ || target_.empty()) return false;
  const int fd = CreateTemporaryBeside(target_, temp_);
  if (fd < 0) return false;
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

PendingFileSet::~PendingFileSet() { Discard(); }

std::string PendingFileSet::Add(const std::string& targetPath) {
  if (targetPath.empty()) return {};
  std::string temp;
  const int fd = CreateTemporaryBeside(targetPath, temp);
  if (fd < 0) return {};
  close(fd);
  files_.emplace_back(temp, targetPath);
  return temp;
}

bool PendingFileSet::Commit() {
  if (files_.empty()) return false;
  // Every file must be there before the first rename: a missing one fails the set.
  for (const auto& [temp, target] : files_) {
    struct stat st {};
    if (stat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Discard();
      return false;
    }
  }
  bool ok = true;
  for (auto& [temp, target] : files_) {
    if (ok && std::rename(temp.c_str(), target.c_str()) == 0) temp.clear();
    else ok = false;
  }
  Discard();
  return ok;
}

void PendingFileSet::Discard() {
  for (const auto& entry : files_)
    if (!entry.first.empty()) unlink(entry.first.c_str());
  files_.clear();
}

}  // namespace lentiva::platform
