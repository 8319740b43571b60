// Helpers for the tests of damaged and oversized input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/test_env.h"

namespace lentiva::test {

// Bytes this process has read from files so far (Linux's /proc/self/io);
// 0 where the kernel does not tell.
inline uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A file that starts with `head` and is `size` bytes long, the rest a hole
// that takes no disk space (a big video or disk image as far as a reader
// that looks at the start can tell).
inline std::string WriteSparseFile(const std::string& path, const std::string& head, uint64_t size) {
  WriteFileBytes(path, head);
  std::filesystem::resize_file(path, size);
  return path;
}

inline constexpr uint64_t kThreeGigabytes = uint64_t(3) << 30;

}  // namespace lentiva::test
