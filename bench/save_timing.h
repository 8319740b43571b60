// What the save benchmarks measure besides the clock: the processor time of
// the process (every thread) and a written file's size and hash, so that two
// builds are seen to write the same bytes.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "bench/jpeg_floor.h"

namespace lentiva::bench {

inline double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double TimevalSeconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// User + system time of this process, every thread.
inline double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return TimevalSeconds(u.ru_utime) + TimevalSeconds(u.ru_stime);
}

// FNV-1a of the file's bytes (32 bits, exact in a counter).
inline double FileHash(const std::string& path) {
  uint32_t h = 2166136261u;
  for (uint8_t b : ReadAll(path)) h = (h ^ b) * 16777619u;
  return double(h);
}

inline double FileBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : double(size);
}

}  // namespace lentiva::bench
