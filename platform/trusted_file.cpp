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

// The libraries loaded here, each with the number of times it was taken.
struct Loaded {
  void* library;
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

// The loader knows a library by every name it was opened under, also after
// its last unload when it stays in memory (a unique symbol, say), and a
// "/proc/self/fd/N" names whatever that descriptor holds now. Each load is
// given a spelling of the descriptor's name no earlier load had (empty
// components and "." spell the load's number), so the loader never takes a
// name for another file; only the very file already in memory is handed back.
std::string UniqueFdName(int fd) {
  static uint64_t loads = 0;  // under loadedMutex
  const uint64_t n = loads++;
  std::string name = "/proc/self/fd/";
  for (int bit = 63; bit >= 0; --bit) name += (n >> bit) & 1 ? "./" : "/";
  return name + std::to_string(fd);
}

}  // namespace

int OpenTrustedCodeFile(const std::string& path) { return OpenChecked(path, false); }

void* LoadTrustedLibrary(const std::string& path) {
  Fd file{OpenTrustedCodeFile(path)};
  if (file.fd < 0) return nullptr;
  std::lock_guard<std::mutex> lock(loadedMutex);
  void* library = dlopen(UniqueFdName(file.fd).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  if (Loaded* l = Find(library)) {
    ++l->count;  // the same file again
  } else {
    LoadedLibraries().push_back({library, 1});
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
    loaded.erase(loaded.begin() + long(k));
    return;
  }
}

}  // namespace lentiva::platform
