// Resident memory of the benchmark process, read from /proc/self/status.
#pragma once

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

namespace lentiva::bench {

// A "Key:" line of /proc/self/status, in kB (0 when missing).
inline long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

// Peak memory of `run`: VmHWM after resetting it ("5" into clear_refs), less
// the resident size before. With `trimFirst` the benchmark's own freed room
// is given back first, so that it does not count as resident before.
inline double PeakBytes(const std::function<void()>& run, bool trimFirst = false) {
  if (trimFirst) malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before = StatusKb("VmRSS:");
  run();
  return double(StatusKb("VmHWM:") - before) * 1024.0;
}

}  // namespace lentiva::bench
