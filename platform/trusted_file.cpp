#include "platform/trusted_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

namespace lentiva::platform {
namespace {

bool OwnedByUserOrRoot(const struct stat& st) { return st.st_uid == geteuid() || st.st_uid == 0; }

// A descriptor closed when it goes out of scope, unless released.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

int OpenChecked(const std::string& path, bool linkFollowed) {
  if (path.size() < 2 || path[0] != '/' || path.back() == '/') return -1;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash), name = path.substr(slash + 1);
  if (name == "." || name == "..") return -1;
  Fd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  struct stat st;
  if (dir.fd < 0 || fstat(dir.fd, &st) != 0 || !OwnedByUserOrRoot(st)) return -1;
  // Others who may write the folder could replace the file, unless the
  // sticky bit keeps them to their own files (the file is checked below).
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) return -1;
  Fd file{::openat(dir.fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) {
    if (errno != ELOOP || linkFollowed) return -1;
    // A link: the file it reaches (no link in its path) is judged instead.
    char target[PATH_MAX];
    if (!realpath(path.c_str(), target)) return -1;
    return OpenChecked(target, true);
  }
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByUserOrRoot(st)) return -1;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return -1;
  return file.Release();
}

// The libraries loaded here, each with the descriptor it was loaded by. The
// loader knows a library by the name it was opened under: a descriptor kept
// open keeps its "/proc/self/fd/N" from naming a later file.
struct Loaded {
  void* library;
  int fd;
  int count;
};
std::mutex loadedMutex;
std::vector<Loaded>& LoadedLibraries() {
  static auto* loaded = new std::vector<Loaded>;  // outlives every static that unloads at exit
  return *loaded;
}

Loaded* Find(void* library) {
  for (Loaded& l : LoadedLibraries())
    if (l.library == library) return &l;
  return nullptr;
}

std::string FdName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

int OpenTrustedCodeFile(const std::string& path) { return OpenChecked(path, false); }

void* LoadTrustedLibrary(const std::string& path) {
  Fd file{OpenTrustedCodeFile(path)};
  if (file.fd < 0) return nullptr;
  std::lock_guard<std::mutex> lock(loadedMutex);
  // A library that stayed in memory after its last unload (a unique symbol,
  // say) still answers to the name it had: such a name is not taken.
  bool nameFree = false;
  for (int attempt = 0; attempt < 8 && !nameFree; ++attempt) {
    void* resident = dlopen(FdName(file.fd).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!resident || Find(resident)) {
      if (resident) dlclose(resident);
      nameFree = true;
      break;
    }
    Fd other{fcntl(file.fd, F_DUPFD_CLOEXEC, file.fd + 1)};
    void* again = other.fd < 0 ? nullptr : dlopen(FdName(other.fd).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    dlclose(resident);
    if (again) dlclose(again);
    if (other.fd < 0) return nullptr;
    std::swap(file.fd, other.fd);
    // The same answer under another name: this very file is in memory.
    if (again == resident) nameFree = true;
  }
  // Every name tried still names another library: loading would hand that one back.
  if (!nameFree) return nullptr;
  void* library = dlopen(FdName(file.fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  if (Loaded* l = Find(library)) {
    ++l->count;  // the same file again: its first descriptor names it
  } else {
    LoadedLibraries().push_back({library, file.Release(), 1});
  }
  return library;
}

void UnloadTrustedLibrary(void* library) {
  if (!library) return;
  std::lock_guard<std::mutex> lock(loadedMutex);
  dlclose(library);
  std::vector<Loaded>& loaded = LoadedLibraries();
  for (size_t k = 0; k < loaded.size(); ++k) {
    if (loaded[k].library != library || --loaded[k].count > 0) continue;
    ::close(loaded[k].fd);
    loaded.erase(loaded.begin() + long(k));
    return;
  }
}

}  // namespace lentiva::platform
