// PATH replaced for the length of a test, so that the outside programs looked
// up on it (jpegtran) are missing, or are the test's stand-in scripts.
#pragma once

#include <cstdlib>
#include <string>

namespace lentiva::test {

class ScopedPath {
 public:
  explicit ScopedPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() {
    if (had_) ::setenv("PATH", saved_.c_str(), 1);
    else ::unsetenv("PATH");
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

 private:
  std::string saved_;
  bool had_ = false;
};

}  // namespace lentiva::test
